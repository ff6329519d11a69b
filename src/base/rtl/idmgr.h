// Id managers: small integer ids for objects, so that records handed to other parts of
// the program (drivers, queues) can name an object without holding its address.
// Slot 0 holds null from construction, so no valid id is 0; a freed id is handed out
// again before new ones, the most recently freed first. Every operation takes the
// manager's own lock: any thread may add, remove and look up.
#pragma once
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/os/win32/oscritsect.h"

template <class T>
class TIdMgr {
public:
    TIdMgr () : m_refArray(64), m_freeArray(64) { m_refArray.Add(nullptr); }
    TIdMgr (const TIdMgr &) = delete;
    TIdMgr & operator= (const TIdMgr &) = delete;

    unsigned Add (T * object);
    void     Remove (unsigned id);          // the id must name an object
    T *      Get (unsigned id);             // 0 reads null; a freed id asserts
    bool     IsValid (unsigned id);         // whether the id names an object

private:
    class CLock {
    public:
        explicit CLock (CCritSect * critSect) : m_critSect(critSect) { critSect->Enter(); }
        ~CLock () { m_critSect->Leave(); }
    private:
        CCritSect * m_critSect;
    };

    TArray<T *>      m_refArray;            // indexed by id
    TArray<unsigned> m_freeArray;           // freed ids, the latest last
    CCritSect        m_critSect;
};

template <class T>
unsigned TIdMgr<T>::Add (T * object) {
    ASSERT(object);
    CLock lock(&m_critSect);
    if (m_freeArray.Count()) {
        const unsigned id = m_freeArray.Last();
        m_freeArray.Pop();
        m_refArray[id] = object;
        return id;
    }
    return m_refArray.Add(object);
}

template <class T>
void TIdMgr<T>::Remove (unsigned index) {
    CLock lock(&m_critSect);
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    m_freeArray.Add(index);
}

template <class T>
T * TIdMgr<T>::Get (unsigned index) {
    CLock lock(&m_critSect);
    ASSERT(index < m_refArray.Count());
    ASSERT(!index || m_refArray[index]);
    return m_refArray[index];
}

template <class T>
bool TIdMgr<T>::IsValid (unsigned id) {
    CLock lock(&m_critSect);
    return id < m_refArray.Count() && m_refArray[id];
}
