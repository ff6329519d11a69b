// A recursive lock over one system critical section. Each module that shares state
// between threads keeps one static CCritSect; no order between modules is imposed.
#pragma once

class CCritSect {
public:
    CCritSect ();
    ~CCritSect ();
    CCritSect (const CCritSect &) = delete;
    CCritSect & operator= (const CCritSect &) = delete;

    void Enter ();   // the holder may enter again; each Enter is matched by one Leave
    void Leave ();

private:
    // Storage for the system's CRITICAL_SECTION, kept out of this header.
    alignas(void *) unsigned char m_storage[sizeof(void *) == 8 ? 40 : 24];
};
