// A call-recording fake of the DirectSound interfaces the DirectSound device uses, put
// behind "DirectSoundCreate8" with SndDsSetCreateProc: the object, primary and secondary
// buffers with their 3-D buffer, listener and property-set interfaces. The methods the
// device calls do real work (buffers keep their bytes, 3-D settings wait for the commit
// when deferred, property writes are kept); the rest answer E_NOTIMPL.
//
// Every call is logged as "<object>.<method> <arguments>" (objects: "DS", "B1", "B2"...,
// their interfaces "B1.Listener", "B3.3d", "B3.Props"). A rule makes calls whose line
// begins with its prefix fail with a result, or raise an exception, for a number of
// calls. COM counts are real: interfaces of one buffer share its count, a buffer whose
// count reaches 0 is destroyed (later calls fail the test), and Leaks() names objects
// still held.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#undef PlaySound   // mmsystem.h's, not the device operation
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "engine/sound/snddevice.h"

namespace dsfake {

// Needed early because CBuffer holds a reference to CWorld while CWorld's inline bodies use
// CBuffer. The buffer methods that reach into the world are therefore defined after both classes.
class CWorld;
class CBuffer;

// A 3-D value set deferred or at once: "now" is what the card uses.
struct Setting {
    // Six floats fit the largest setting, an orientation of two vectors. A distance or factor uses
    // element 0 and a position uses elements 0 to 2.
    float now[6] = {};
    float later[6] = {};
    // True while "later" holds values that no commit has taken yet.
    bool  due = false;

    // count is in floats and must not exceed 6. A deferred SetPosition of 1, 2, 3 fills
    // later[0..2] and leaves "now" as it was until Apply; with any other apply value the floats go
    // straight into "now".
    void Set (const float values[], unsigned count, DWORD apply) {
        memcpy(apply == DS3D_DEFERRED ? later : now, values, count * sizeof(float));
        if (apply == DS3D_DEFERRED)
            due = true;
    }
    // Copies all six floats whatever count was set. That is harmless because each setting is
    // written with the same count every time, so its unused tail is zero in both arrays.
    void Apply () {
        if (due)
            memcpy(now, later, sizeof(now));
        // Without this a second commit would copy the old deferred values again, over anything set
        // at once in the meantime.
        due = false;
    }
};

// One property write that got through: a call failed by a rule or refused by "supports" leaves no
// entry. "buffer" is the id from the buffer's name, and "data" is a copy, so it stays readable
// after the caller's memory is gone.
struct PropertyWrite {
    unsigned             buffer;
    GUID                 set;
    ULONG                id;
    std::vector<uint8_t> data;
};

// Turns an interface id into the word used in log lines and rule prefixes. Ids not listed, the
// direct sound object's own among them, are logged as "other".
inline const char * IidName (REFIID iid) {
    if (iid == IID_IUnknown)               return "IUnknown";
    if (iid == IID_IDirectSoundBuffer)     return "IDirectSoundBuffer";
    if (iid == IID_IDirectSoundBuffer8)    return "IDirectSoundBuffer8";
    if (iid == IID_IDirectSound3DBuffer)   return "IDirectSound3DBuffer";
    if (iid == IID_IDirectSound3DListener) return "IDirectSound3DListener";
    if (iid == IID_IKsPropertySet)         return "IKsPropertySet";
    return "other";
}

// Prints the first three GUID fields, 18 characters. Data4 is left out, so sets that differ only
// there look alike in the log; PropertyWrite keeps the whole GUID.
inline std::string GuidText (REFGUID g) {
    char text[40];
    snprintf(text, sizeof(text), "%08lX-%04X-%04X", (unsigned long)g.Data1, g.Data2, g.Data3);
    return text;
}

// The property-set interface of a hardware buffer.
class CProps : public IKsPropertySet {
public:
    // The owner is not counted. This object is a member of its CBuffer, so the pointer is valid as
    // long as the object itself is.
    explicit CProps (CBuffer * owner) : m_owner(owner) {}
    HRESULT WINAPI QueryInterface (REFIID iid, void ** out) override;
    ULONG WINAPI AddRef () override;
    ULONG WINAPI Release () override;
    HRESULT WINAPI Get (REFGUID, ULONG, void *, ULONG, void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT WINAPI Set (REFGUID set, ULONG id, void * instance, ULONG instanceBytes, void * data, ULONG bytes) override;
    HRESULT WINAPI QuerySupport (REFGUID set, ULONG id, ULONG * support) override;
private:
    CBuffer * m_owner;
};

// The 3-D interface of a secondary buffer made with DSBCAPS_CTRL3D.
class C3dBuffer : public IDirectSound3DBuffer {
public:
    explicit C3dBuffer (CBuffer * owner) : m_owner(owner) {}
    HRESULT WINAPI QueryInterface (REFIID iid, void ** out) override;
    ULONG WINAPI AddRef () override;
    ULONG WINAPI Release () override;
    HRESULT WINAPI GetAllParameters (DS3DBUFFER *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetConeAngles (DWORD *, DWORD *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetConeOrientation (D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetConeOutsideVolume (LONG *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMaxDistance (D3DVALUE *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMinDistance (D3DVALUE *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetMode (DWORD *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPosition (D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetVelocity (D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI SetAllParameters (const DS3DBUFFER *, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetConeAngles (DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetConeOrientation (D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetConeOutsideVolume (LONG, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetMaxDistance (D3DVALUE distance, DWORD apply) override;
    HRESULT WINAPI SetMinDistance (D3DVALUE distance, DWORD apply) override;
    HRESULT WINAPI SetMode (DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPosition (D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT WINAPI SetVelocity (D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
private:
    CBuffer * m_owner;
};

// The listener of a primary buffer made with DSBCAPS_CTRL3D.
class CListener : public IDirectSound3DListener {
public:
    explicit CListener (CBuffer * owner) : m_owner(owner) {}
    HRESULT WINAPI QueryInterface (REFIID iid, void ** out) override;
    ULONG WINAPI AddRef () override;
    ULONG WINAPI Release () override;
    HRESULT WINAPI GetAllParameters (DS3DLISTENER *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetDistanceFactor (D3DVALUE *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetDopplerFactor (D3DVALUE *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetOrientation (D3DVECTOR *, D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPosition (D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetRolloffFactor (D3DVALUE *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetVelocity (D3DVECTOR *) override { return E_NOTIMPL; }
    HRESULT WINAPI SetAllParameters (const DS3DLISTENER *, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetDistanceFactor (D3DVALUE factor, DWORD apply) override;
    HRESULT WINAPI SetDopplerFactor (D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetOrientation (D3DVALUE fx, D3DVALUE fy, D3DVALUE fz, D3DVALUE tx, D3DVALUE ty, D3DVALUE tz,
                                   DWORD apply) override;
    HRESULT WINAPI SetPosition (D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT WINAPI SetRolloffFactor (D3DVALUE factor, DWORD apply) override;
    HRESULT WINAPI SetVelocity (D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI CommitDeferredSettings () override;
private:
    CBuffer * m_owner;
};

// A primary or secondary buffer; IDirectSoundBuffer8 begins with the methods of
// IDirectSoundBuffer, so one object serves as both.
class CBuffer : public IDirectSoundBuffer8 {
public:
    // The world owns the buffer through its "buffers" list, so the reference is good for the
    // buffer's whole life.
    CWorld &     world;
    // Counts from 1 and equals the index in CWorld::buffers plus 1. Released buffers stay in the
    // list, so an id is not used again.
    unsigned     id;
    // The flags asked for, plus DSBCAPS_LOCSOFTWARE when a secondary buffer was asked for with no
    // location. Duplicates copy the result.
    DWORD        flags;
    // The dwSize of the descriptor that made the buffer, which tells whether the full or the older
    // layout was used.
    DWORD        descSize;
    GUID         algorithm = GUID_NULL;
    WAVEFORMATEX format = {};
    std::shared_ptr<std::vector<uint8_t>> data;   // shared by duplicates
    // The id of the original, or 0 for a buffer that is not a duplicate; 0 is free for this
    // because ids start at 1.
    unsigned     duplicateOf = 0;
    // Starts at 1: the reference handed to whoever created the buffer.
    LONG         refs = 1;
    // Successful Lock calls not yet matched by a successful Unlock. Release expects 0 here when
    // the last reference goes.
    int          locks = 0;
    LONG         volume = 0;
    LONG         pan = 0;
    DWORD        frequency = 0;
    DWORD        playFlags = 0;
    bool         playing = false;
    bool         formatSet = false;
    // What the last successful SetFormat passed; it means something only once formatSet is true.
    WAVEFORMATEX primaryFormat = {};
    // A setting added here or in the next line must also join the list in CWorld::CommitAll, or
    // its deferred values would never take effect.
    Setting      position, minDistance, maxDistance;                        // 3-D buffer
    Setting      listenerPosition, orientation, rolloff, distanceFactor;   // listener
    // The three interface objects live inside the buffer and only store the pointer given here, so
    // it does no harm that the buffer is still being constructed.
    C3dBuffer    m_3d{ this };
    CListener    m_listener{ this };
    CProps       m_props{ this };

    CBuffer (CWorld & w, unsigned i, DWORD f, DWORD size) : world(w), id(i), flags(f), descSize(size) {}
    virtual ~CBuffer () {}
    bool Primary () const  { return (flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool Hardware () const { return (flags & DSBCAPS_LOCHARDWARE) != 0; }
    std::string Name () const { return "B" + std::to_string(id); }
    bool Alive ();
    HRESULT Call (const char method[], const char format[] = "", ...);

    HRESULT WINAPI QueryInterface (REFIID iid, void ** out) override;
    ULONG WINAPI AddRef () override;
    ULONG WINAPI Release () override;
    HRESULT WINAPI GetCaps (DSBCAPS * caps) override;
    HRESULT WINAPI GetCurrentPosition (DWORD * play, DWORD * write) override;
    HRESULT WINAPI GetFormat (WAVEFORMATEX * out, DWORD bytes, DWORD * written) override;
    HRESULT WINAPI GetVolume (LONG *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPan (LONG *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetFrequency (DWORD *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetStatus (DWORD * status) override;
    HRESULT WINAPI Initialize (IDirectSound *, const DSBUFFERDESC *) override { return E_NOTIMPL; }
    HRESULT WINAPI Lock (DWORD offset, DWORD bytes, void ** p1, DWORD * b1, void ** p2, DWORD * b2, DWORD lockFlags) override;
    HRESULT WINAPI Play (DWORD, DWORD, DWORD playFlags) override;
    HRESULT WINAPI SetCurrentPosition (DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI SetFormat (const WAVEFORMATEX * format) override;
    HRESULT WINAPI SetVolume (LONG level) override;
    HRESULT WINAPI SetPan (LONG value) override;
    HRESULT WINAPI SetFrequency (DWORD rate) override;
    HRESULT WINAPI Stop () override;
    HRESULT WINAPI Unlock (void * p1, DWORD b1, void * p2, DWORD b2) override;
    HRESULT WINAPI Restore () override;
    HRESULT WINAPI SetFX (DWORD, DSEFFECTDESC *, DWORD *) override { return E_NOTIMPL; }
    HRESULT WINAPI AcquireResources (DWORD, DWORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT WINAPI GetObjectInPath (REFGUID, DWORD, REFGUID, void **) override { return E_NOTIMPL; }
};

// The direct sound object and everything it made. Constructing it puts it behind the
// device's entry point; destroying it restores the library's.
class CWorld : public IDirectSound8 {
public:
    // Rules are tried in the order they were added. One whose "times" has run down to 0 stays in
    // the list but is passed over.
    struct Rule {
        // Compared as plain leading text, so "B1" also matches calls on B10; write "B1." to mean
        // that buffer alone.
        std::string prefix;
        HRESULT     result;
        int         times;     // calls left; -1 for all
        DWORD       raise;     // an exception code raised in place of the result, or 0
    };

    // Settable before Init.
    int   hardwareVoices = 64;           // live hardware buffers the card holds
    bool  refuseFullDescriptor = false;  // only the older descriptor (20 bytes in 32-bit) works
    DWORD speakerConfig = DSSPEAKER_STEREO;
    // Asked by both Props.Set and Props.QuerySupport, so a property refused here is refused in
    // both. The default accepts every property.
    std::function<bool (REFGUID set, ULONG id)> supports = [] (REFGUID, ULONG) { return true; };

    // What happened.
    std::vector<std::unique_ptr<CBuffer>> buffers;
    std::vector<PropertyWrite> writes;
    // Starts at 0 because the test owns this object; the first reference is the one Create hands
    // out. Release does not delete the object.
    LONG     refs = 0;
    // 0 until SetCooperativeLevel succeeds, which is below DSSCL_PRIORITY and so makes SetFormat
    // fail.
    DWORD    cooperativeLevel = 0;
    unsigned commits = 0;

    // s_world is set before the hook goes in because Create reads it. There is a single pointer,
    // so one world may exist at a time.
    CWorld ()  { s_world = this; SndDsSetCreateProc(Create); }
    // The reverse order of the constructor: the hook is removed while s_world still points to this
    // object.
    ~CWorld () { SndDsSetCreateProc(nullptr); s_world = nullptr; }

    // The first matching rule with calls left decides alone. A rule with S_OK can therefore hold
    // back a later one: Fail(p, S_OK, 2) followed by Fail(p, E_FAIL) lets two calls pass and fails
    // the third.
    void Fail (const std::string & prefix, HRESULT result, int times = 1) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_rules.push_back({ prefix, result, times, 0 });
    }
    // The code must not be 0, which Call takes as "no exception". E_FAIL is what the call returns
    // if a handler lets execution continue after the raise.
    void Raise (const std::string & prefix, DWORD code, int times = 1) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_rules.push_back({ prefix, E_FAIL, times, code });
    }
    // Empties the log only; rules and the calls they have left stay as they are.
    void ClearCalls () {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.clear();
    }
    // Calls whose line begins with prefix.
    std::vector<std::string> Matching (const std::string & prefix) {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> found;
        for (const std::string & call : m_calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        // Copies of the lines in call order, so the result does not change when more calls are
        // logged.
        return found;
    }
    unsigned Count (const std::string & prefix) { return (unsigned)Matching(prefix).size(); }

    // Compares addresses, so the pointer must be the buffer interface itself; a pointer to its
    // 3-D, listener or property interface is not found. A miss fails the test and gives null.
    CBuffer * Of (const void * object) {
        for (auto & b : buffers)
            if ((const void *)static_cast<IDirectSoundBuffer8 *>(b.get()) == object)
                return b.get();
        ADD_FAILURE() << "not a buffer of the fake";
        return nullptr;
    }
    CBuffer * Of (SndDeviceSound * sound) { return Of((const void *)SndDsGetBuffer(sound)); }
    // The primary buffer held now.
    CBuffer * Primary () {
        // Searches from the newest and skips released ones, since a primary buffer that was
        // released and made again leaves its predecessor in the list.
        for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
            if ((*it)->Primary() && (*it)->refs)
                return it->get();
        return nullptr;
    }
    // The newest buffer of any kind, primary, secondary or duplicate, even if it has been
    // released; null before the first one is made.
    CBuffer * Last () { return buffers.empty() ? nullptr : buffers.back().get(); }
    // The name the next buffer made will have.
    std::string NextName () const { return "B" + std::to_string(buffers.size() + 1); }
    // Objects still referenced: the device holds none once shut.
    std::string Leaks () {
        // Each name is followed by a space, as in "DS B2 "; the text is empty when nothing is
        // held.
        std::string held = refs ? "DS " : "";
        for (auto & b : buffers)
            if (b->refs)
                held += b->Name() + " ";
        return held;
    }

    // Logs the call and answers what a matching rule says (S_OK without one). An exception
    // is raised after the lock, with nothing on the frames it abandons but plain arrays.
    HRESULT Call (const char line[]) {
        DWORD raise = 0;
        HRESULT result = S_OK;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Logged before the rules are looked at, so calls that fail or raise are in the log
            // too.
            m_calls.push_back(line);
            for (Rule & rule : m_rules) {
                if (!rule.times || strncmp(line, rule.prefix.c_str(), rule.prefix.size()) != 0)
                    continue;
                // A negative count is not touched, so a rule made with -1 never runs out.
                if (rule.times > 0)
                    --rule.times;
                raise = rule.raise;
                result = rule.result;
                // Stops at the first match, so one call uses up one count of one rule even when
                // several prefixes fit.
                break;
            }
        }
        if (raise)
            RaiseException(raise, 0, 0, nullptr);
        return result;
    }
    // A line longer than 255 characters is cut off by vsnprintf, which still ends it with a zero.
    HRESULT Callf (const char format[], ...) {
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        return Call(text);
    }
    // One commit covers all buffers, the listener's settings and the 3-D buffers' alike. Settings
    // with nothing deferred keep their "now" values.
    void CommitAll () {
        ++commits;
        for (auto & b : buffers)
            for (Setting * s : { &b->position, &b->minDistance, &b->maxDistance, &b->listenerPosition,
                                 &b->orientation, &b->rolloff, &b->distanceFactor })
                s->Apply();
    }

    // IDirectSound8
    HRESULT WINAPI QueryInterface (REFIID iid, void ** out) override {
        *out = nullptr;
        // S_OK is 0, so the condition holds for any other result and the rule's answer goes
        // straight back. The other methods use the same pattern, which puts the log line and the
        // rules ahead of their own checks.
        if (HRESULT hr = Callf("DS.QueryInterface %s", IidName(iid)))
            return hr;
        if (iid != IID_IUnknown && iid != IID_IDirectSound && iid != IID_IDirectSound8)
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG WINAPI AddRef () override { return (ULONG)++refs; }
    ULONG WINAPI Release () override {
        // An extra release fails the test but does not stop it.
        EXPECT_GT(refs, 0) << "DS released once too often";
        // Logs the count that will remain, so "DS.Release 0" is the last release. The result of a
        // matching rule is dropped here, as a release cannot fail, but a Raise rule still works
        // and leaves the count as it was.
        Callf("DS.Release %ld", refs - 1);
        return (ULONG)--refs;
    }
    HRESULT WINAPI CreateSoundBuffer (const DSBUFFERDESC * desc, IDirectSoundBuffer ** out, IUnknown * outer) override {
        *out = nullptr;
        EXPECT_EQ(nullptr, outer);
        // Logs size, flags in hex and byte count. In 32-bit a plain primary buffer with the full
        // descriptor reads "DS.CreateSoundBuffer 36 0x1 0".
        if (HRESULT hr = Callf("DS.CreateSoundBuffer %lu %#lx %lu", desc->dwSize, desc->dwFlags, desc->dwBufferBytes))
            return hr;
        if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1))
            return DSERR_INVALIDPARAM;
        // Comes after the log line, so the refused attempt can still be counted.
        if (refuseFullDescriptor && desc->dwSize == sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        const bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
        // A primary buffer must come without a size and a format, while a secondary buffer needs
        // both.
        if (primary ? desc->dwBufferBytes || desc->lpwfxFormat : !desc->dwBufferBytes || !desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        // Counts hardware buffers still referenced, duplicates included because they copy the
        // flags. With hardwareVoices at 2 and B2 and B3 held, a third request gets
        // DSERR_ALLOCATED; once B2 is fully released the count is 1 and the request succeeds.
        if (desc->dwFlags & DSBCAPS_LOCHARDWARE) {
            int held = 0;
            for (auto & b : buffers)
                held += b->refs && b->Hardware();
            if (held >= hardwareVoices)
                return DSERR_ALLOCATED;
        }
        // Reached only when all checks have passed, so a refused request uses up no buffer number.
        CBuffer * b = Add(desc->dwFlags, desc->dwSize);
        if (!primary) {
            // GetCaps then reports where the buffer lies even if the caller left the choice open.
            if (!(b->flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)))
                b->flags |= DSBCAPS_LOCSOFTWARE;
            // Copies the WAVEFORMATEX alone, not any extra format bytes that may follow it.
            b->format = *desc->lpwfxFormat;
            b->frequency = b->format.nSamplesPerSec;
            b->data = std::make_shared<std::vector<uint8_t>>(desc->dwBufferBytes, 0);
            if (desc->dwSize == sizeof(DSBUFFERDESC))   // the older descriptor ends before it
                b->algorithm = desc->guid3DAlgorithm;
        }
        *out = (IDirectSoundBuffer *)static_cast<IDirectSoundBuffer8 *>(b);
        return S_OK;
    }
    HRESULT WINAPI GetCaps (DSCAPS * caps) override {
        if (HRESULT hr = Callf("DS.GetCaps"))
            return hr;
        // The caller must fill in dwSize first, as DirectSound requires.
        if (caps->dwSize != sizeof(DSCAPS))
            return DSERR_INVALIDPARAM;
        // Clears everything behind dwSize, the structure's first DWORD, so fields the fake does
        // not fill read as 0.
        memset((char *)caps + sizeof(DWORD), 0, sizeof(*caps) - sizeof(DWORD));
        caps->dwMaxHwMixingAllBuffers = (DWORD)hardwareVoices;
        return S_OK;
    }
    HRESULT WINAPI DuplicateSoundBuffer (IDirectSoundBuffer * original, IDirectSoundBuffer ** out) override {
        *out = nullptr;
        // Looked up before the call is logged because the line needs the id. A pointer that is not
        // a buffer of this world fails the test and is logged as B0.
        CBuffer * old = Of((const void *)original);
        if (HRESULT hr = Callf("DS.DuplicateSoundBuffer B%u", old ? old->id : 0))
            return hr;
        // Duplicating a buffer already released for the last time also fails the test, through
        // Alive.
        if (!old || !old->Alive() || old->Primary())
            return DSERR_INVALIDPARAM;
        // The duplicate gets its own id and a count of 1. Volume, pan, play state and 3-D settings
        // start from their defaults; only what is copied below comes from the original.
        CBuffer * b = Add(old->flags, old->descSize);
        b->format = old->format;
        b->frequency = old->frequency;
        // Shares the bytes instead of copying them: what is written through a Lock of one buffer
        // is seen in the other, and they live until the last sharer is gone.
        b->data = old->data;
        b->algorithm = old->algorithm;
        b->duplicateOf = old->id;
        *out = (IDirectSoundBuffer *)static_cast<IDirectSoundBuffer8 *>(b);
        return S_OK;
    }
    HRESULT WINAPI SetCooperativeLevel (HWND window, DWORD level) override {
        // The window is left out of the line, so a test can compare the text without knowing the
        // handle.
        if (HRESULT hr = Callf("DS.SetCooperativeLevel %lu", level))
            return hr;
        if (!window)
            return DSERR_INVALIDPARAM;
        // SetFormat on the primary buffer depends on this value, so the level has to be set before
        // the format.
        cooperativeLevel = level;
        return S_OK;
    }
    HRESULT WINAPI Compact () override { return E_NOTIMPL; }
    HRESULT WINAPI GetSpeakerConfig (DWORD * config) override {
        if (HRESULT hr = Callf("DS.GetSpeakerConfig"))
            return hr;
        *config = speakerConfig;
        return S_OK;
    }
    HRESULT WINAPI SetSpeakerConfig (DWORD config) override {
        if (HRESULT hr = Callf("DS.SetSpeakerConfig %#lx", config))
            return hr;
        speakerConfig = config;
        return S_OK;
    }
    HRESULT WINAPI Initialize (const GUID *) override { return E_NOTIMPL; }
    HRESULT WINAPI VerifyCertification (DWORD *) override { return E_NOTIMPL; }

private:
    // Create has the fixed signature of the entry point and gets no context, so it finds the world
    // through this pointer. "inline" lets the header define it for several source files.
    static inline CWorld * s_world;
    // Guards m_calls and m_rules. The standard mutex is not recursive, so code holding it must not
    // call Call, Matching or another method that locks.
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<Rule> m_rules;

    // Buffers are only appended, so size plus 1 is a fresh id. The returned pointer stays valid
    // when the vector grows, because the vector moves the unique_ptr and not the buffer.
    CBuffer * Add (DWORD flags, DWORD descSize) {
        buffers.push_back(std::make_unique<CBuffer>(*this, (unsigned)buffers.size() + 1, flags, descSize));
        return buffers.back().get();
    }
    static HRESULT WINAPI Create (const GUID * device, IDirectSound8 ** out, IUnknown * outer) {
        CWorld * world = s_world;
        *out = nullptr;
        // The device is expected to ask for the default sound card, which is a null GUID.
        EXPECT_EQ(nullptr, device);
        EXPECT_EQ(nullptr, outer);
        // The line has no object name in front, so a rule for a failing start uses the prefix
        // "DirectSoundCreate8".
        if (HRESULT hr = world->Call("DirectSoundCreate8"))
            return hr;
        EXPECT_EQ(0, world->refs) << "a second direct sound object while one is held";
        world->AddRef();
        *out = world;
        return S_OK;
    }
};

//============================================================================
// Buffers
//============================================================================
inline bool CBuffer::Alive () {
    // EXPECT records the failure and goes on, so the caller gets false and can return an error
    // instead of ending the test run.
    EXPECT_GT(refs, 0) << Name() << " used after its last release";
    return refs > 0;
}

// Builds the line from the buffer's name, the method and its arguments: SetVolume(-600) on buffer
// 2 becomes "B2.SetVolume -600". The interface objects pass names such as "3d.SetPosition" to get
// "B3.3d.SetPosition ...".
inline HRESULT CBuffer::Call (const char method[], const char format[], ...) {
    char args[200];
    va_list list;
    va_start(list, format);
    vsnprintf(args, sizeof(args), format, list);
    va_end(list);
    // The space is added only when there are arguments, so a call without any has no trailing
    // blank in the log.
    const HRESULT hr = world.Callf("B%u.%s%s%s", id, method, *args ? " " : "", args);
    // Checked after logging, so a call on a dead buffer still appears. It then gets E_UNEXPECTED
    // whatever a rule said.
    return Alive() ? hr : E_UNEXPECTED;
}

inline HRESULT WINAPI CBuffer::QueryInterface (REFIID iid, void ** out) {
    *out = nullptr;
    if (HRESULT hr = Call("QueryInterface", "%s", IidName(iid)))
        return hr;
    // A primary buffer does not offer IDirectSoundBuffer8, as in DirectSound. The further
    // interfaces depend on the kind of buffer: 3-D needs DSBCAPS_CTRL3D, with the listener on the
    // primary, and the property set needs a secondary buffer in hardware.
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer || (iid == IID_IDirectSoundBuffer8 && !Primary()))
        *out = static_cast<IDirectSoundBuffer8 *>(this);
    else if (iid == IID_IDirectSound3DBuffer && !Primary() && (flags & DSBCAPS_CTRL3D))
        *out = static_cast<IDirectSound3DBuffer *>(&m_3d);
    else if (iid == IID_IDirectSound3DListener && Primary() && (flags & DSBCAPS_CTRL3D))
        *out = static_cast<IDirectSound3DListener *>(&m_listener);
    else if (iid == IID_IKsPropertySet && !Primary() && Hardware())
        *out = static_cast<IKsPropertySet *>(&m_props);
    else
        return E_NOINTERFACE;
    // Whichever interface was handed out, the reference is counted here, and a Release through
    // that interface comes back to this count.
    ++refs;
    return S_OK;
}

inline ULONG WINAPI CBuffer::AddRef () {
    Alive();
    return (ULONG)++refs;
}

inline ULONG WINAPI CBuffer::Release () {
    // Leaves the count at 0 when the buffer is already dead, so it cannot go negative.
    if (!Alive())
        return 0;
    world.Callf("B%u.Release %ld", id, refs - 1);
    // Nothing is deleted at 0. The object stays in the world's list, so later use is noticed and a
    // test can still read its last state.
    if (!--refs) {
        EXPECT_EQ(0, locks) << Name() << " destroyed while locked";
    }
    return (ULONG)refs;
}

inline HRESULT WINAPI CBuffer::GetCaps (DSBCAPS * caps) {
    if (HRESULT hr = Call("GetCaps"))
        return hr;
    if (caps->dwSize != sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    // Includes the location bit, so a caller can tell a hardware buffer from a software one.
    caps->dwFlags = flags;
    // A primary buffer has no data and reports 0 bytes.
    caps->dwBufferBytes = data ? (DWORD)data->size() : 0;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return S_OK;
}

// Time does not pass in the fake: both positions are 0 even while playing. Either pointer may be
// null.
inline HRESULT WINAPI CBuffer::GetCurrentPosition (DWORD * play, DWORD * write) {
    if (HRESULT hr = Call("GetCurrentPosition"))
        return hr;
    if (play)
        *play = 0;
    if (write)
        *write = 0;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::GetFormat (WAVEFORMATEX * out, DWORD bytes, DWORD * written) {
    if (HRESULT hr = Call("GetFormat", "%lu", bytes))
        return hr;
    // The smallest accepted size is PCMWAVEFORMAT's 16 bytes, which end before cbSize.
    if (!out || bytes < sizeof(PCMWAVEFORMAT))
        return DSERR_INVALIDPARAM;
    // Copies no more than the caller has room for and no more than is stored: 16 gives 16, 18
    // gives 18 and 40 gives 18.
    const DWORD copied = bytes < sizeof(format) ? bytes : (DWORD)sizeof(format);
    memcpy(out, &format, copied);
    if (written)
        *written = copied;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::GetStatus (DWORD * status) {
    if (HRESULT hr = Call("GetStatus"))
        return hr;
    *status = playing ? DSBSTATUS_PLAYING | ((playFlags & DSBPLAY_LOOPING) ? DSBSTATUS_LOOPING : 0) : 0;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::Lock (DWORD offset, DWORD bytes, void ** p1, DWORD * b1, void ** p2, DWORD * b2,
                                     DWORD lockFlags) {
    if (HRESULT hr = Call("Lock", "%lu %lu", offset, bytes))
        return hr;
    const DWORD size = data ? (DWORD)data->size() : 0;
    // Lock flags such as "entire buffer" are not supported. A primary buffer has size 0, so every
    // offset is refused. Past this test size - offset is at least 1 and cannot wrap below zero.
    if (lockFlags || offset >= size || bytes > size)
        return DSERR_INVALIDPARAM;
    // The part up to the end of the buffer; the rest continues at its start. With 1000 bytes,
    // offset 800 and 300 bytes wanted, the first part is 200 bytes at 800 and the second is 100
    // bytes at 0.
    const DWORD first = bytes < size - offset ? bytes : size - offset;
    // A range that wraps needs somewhere to return its second part.
    if (first < bytes && (!p2 || !b2))
        return DSERR_INVALIDPARAM;
    *p1 = data->data() + offset;
    *b1 = first;
    // Without a wrap the second pointer is null and its size 0, which callers test to skip the
    // second copy.
    if (p2)
        *p2 = first < bytes ? data->data() : nullptr;
    if (b2)
        *b2 = bytes - first;
    // Counted only after every check has passed, so a refused Lock needs no Unlock.
    ++locks;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::Unlock (void * p1, DWORD b1, void *, DWORD b2) {
    if (HRESULT hr = Call("Unlock", "%lu %lu", b1, b2))
        return hr;
    // Refuses an Unlock without an open Lock, or with a first pointer outside this buffer's bytes.
    // The sizes are logged but not checked.
    if (!locks || !data || (uint8_t *)p1 < data->data() || (uint8_t *)p1 > data->data() + data->size())
        return DSERR_INVALIDPARAM;
    --locks;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::Play (DWORD, DWORD, DWORD how) {
    if (HRESULT hr = Call("Play", "%lu", how))
        return hr;
    // Stays true until Stop, also for a sound that does not loop, as nothing here plays to an end.
    playing = true;
    playFlags = how;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::SetFormat (const WAVEFORMATEX * f) {
    // Logs tag, channels, rate, bytes per second, block size and bits: 16-bit stereo PCM at 44100
    // reads "1 2 44100 176400 4 16".
    if (HRESULT hr = Call("SetFormat", "%u %u %lu %lu %u %u", f->wFormatTag, f->nChannels, f->nSamplesPerSec,
            f->nAvgBytesPerSec, f->nBlockAlign, f->wBitsPerSample))
        return hr;
    // Needs a primary buffer and at least the priority level; the comparison works because the
    // levels rise in value from DSSCL_NORMAL.
    if (!Primary() || world.cooperativeLevel < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    formatSet = true;
    primaryFormat = *f;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::SetVolume (LONG level) {
    if (HRESULT hr = Call("SetVolume", "%ld", level))
        return hr;
    // Volume is in hundredths of a decibel from -10000 to 0, so -600 is 6 dB down and a positive
    // value is refused. The old volume then stays.
    if (level < DSBVOLUME_MIN || level > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    volume = level;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::SetPan (LONG value) {
    if (HRESULT hr = Call("SetPan", "%ld", value))
        return hr;
    // The buffer must have been made with DSBCAPS_CTRLPAN, and the value must lie between -10000
    // (left) and 10000 (right).
    if (!(flags & DSBCAPS_CTRLPAN) || value < DSBPAN_LEFT || value > DSBPAN_RIGHT)
        return DSERR_CONTROLUNAVAIL;
    pan = value;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::SetFrequency (DWORD rate) {
    if (HRESULT hr = Call("SetFrequency", "%lu", rate))
        return hr;
    // Only the control flag is checked; any rate is accepted and kept.
    if (!(flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    frequency = rate;
    return S_OK;
}

inline HRESULT WINAPI CBuffer::Stop () {
    if (HRESULT hr = Call("Stop"))
        return hr;
    // playFlags keeps its value, but GetStatus looks at it only while playing is true.
    playing = false;
    return S_OK;
}

// Changes nothing in the buffer; it exists to be logged and to answer what a rule says.
inline HRESULT WINAPI CBuffer::Restore () { return Call("Restore"); }

//============================================================================
// The interfaces of a buffer share its count
//============================================================================
inline HRESULT WINAPI CProps::QueryInterface (REFIID iid, void ** out) { return m_owner->QueryInterface(iid, out); }
inline ULONG WINAPI CProps::AddRef () { return m_owner->AddRef(); }
inline ULONG WINAPI CProps::Release () { return m_owner->Release(); }

inline HRESULT WINAPI CProps::Set (REFGUID set, ULONG id, void *, ULONG, void * data, ULONG bytes) {
    // Rules come before the support test, so a test can fail the write of a property that
    // "supports" accepts.
    if (HRESULT hr = m_owner->Call("Props.Set", "%s %lu %lu", GuidText(set).c_str(), id, bytes))
        return hr;
    if (!m_owner->world.supports(set, id))
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);   // the property is not supported
    // Appends to one list for all buffers, so a test can check the order of writes across them.
    // The bytes are copied because the caller's data need not outlive the call.
    m_owner->world.writes.push_back({ m_owner->id, set, id,
        std::vector<uint8_t>((uint8_t *)data, (uint8_t *)data + bytes) });
    return S_OK;
}

inline HRESULT WINAPI CProps::QuerySupport (REFGUID set, ULONG id, ULONG * support) {
    if (HRESULT hr = m_owner->Call("Props.QuerySupport", "%s %lu", GuidText(set).c_str(), id))
        return hr;
    // Gives the same error as Set for the same property and leaves *support unwritten.
    if (!m_owner->world.supports(set, id))
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);   // the property is not supported
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return S_OK;
}

inline HRESULT WINAPI C3dBuffer::QueryInterface (REFIID iid, void ** out) { return m_owner->QueryInterface(iid, out); }
inline ULONG WINAPI C3dBuffer::AddRef () { return m_owner->AddRef(); }
inline ULONG WINAPI C3dBuffer::Release () { return m_owner->Release(); }

inline HRESULT WINAPI C3dBuffer::SetMaxDistance (D3DVALUE distance, DWORD apply) {
    if (HRESULT hr = m_owner->Call("3d.SetMaxDistance", "%g %lu", distance, apply))
        return hr;
    // D3DVALUE is a float, so the address of the parameter serves as an array of one.
    m_owner->maxDistance.Set(&distance, 1, apply);
    return S_OK;
}

inline HRESULT WINAPI C3dBuffer::SetMinDistance (D3DVALUE distance, DWORD apply) {
    if (HRESULT hr = m_owner->Call("3d.SetMinDistance", "%g %lu", distance, apply))
        return hr;
    m_owner->minDistance.Set(&distance, 1, apply);
    return S_OK;
}

inline HRESULT WINAPI C3dBuffer::SetPosition (D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    // The last number is the apply flag: a deferred position 1, 0, -2.5 on buffer 3 logs
    // "B3.3d.SetPosition 1 0 -2.5 1", and an immediate one ends in 0.
    if (HRESULT hr = m_owner->Call("3d.SetPosition", "%g %g %g %lu", x, y, z, apply))
        return hr;
    const float values[3] = { x, y, z };
    m_owner->position.Set(values, 3, apply);
    return S_OK;
}

inline HRESULT WINAPI CListener::QueryInterface (REFIID iid, void ** out) { return m_owner->QueryInterface(iid, out); }
inline ULONG WINAPI CListener::AddRef () { return m_owner->AddRef(); }
inline ULONG WINAPI CListener::Release () { return m_owner->Release(); }

inline HRESULT WINAPI CListener::SetDistanceFactor (D3DVALUE factor, DWORD apply) {
    if (HRESULT hr = m_owner->Call("Listener.SetDistanceFactor", "%g %lu", factor, apply))
        return hr;
    m_owner->distanceFactor.Set(&factor, 1, apply);
    return S_OK;
}

inline HRESULT WINAPI CListener::SetOrientation (D3DVALUE fx, D3DVALUE fy, D3DVALUE fz, D3DVALUE tx, D3DVALUE ty,
                                                 D3DVALUE tz, DWORD apply) {
    if (HRESULT hr = m_owner->Call("Listener.SetOrientation", "%g %g %g %g %g %g %lu", fx, fy, fz, tx, ty, tz, apply))
        return hr;
    // The front vector takes elements 0 to 2 and the top vector 3 to 5; tests read orientation.now
    // in this order.
    const float values[6] = { fx, fy, fz, tx, ty, tz };
    m_owner->orientation.Set(values, 6, apply);
    return S_OK;
}

inline HRESULT WINAPI CListener::SetPosition (D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    if (HRESULT hr = m_owner->Call("Listener.SetPosition", "%g %g %g %lu", x, y, z, apply))
        return hr;
    const float values[3] = { x, y, z };
    // Kept in the primary buffer's listenerPosition, apart from "position", which belongs to the
    // 3-D buffer interface.
    m_owner->listenerPosition.Set(values, 3, apply);
    return S_OK;
}

inline HRESULT WINAPI CListener::SetRolloffFactor (D3DVALUE factor, DWORD apply) {
    if (HRESULT hr = m_owner->Call("Listener.SetRolloffFactor", "%g %lu", factor, apply))
        return hr;
    m_owner->rolloff.Set(&factor, 1, apply);
    return S_OK;
}

inline HRESULT WINAPI CListener::CommitDeferredSettings () {
    // When a rule fails the commit, the deferred values stay due and "commits" does not rise; the
    // next successful commit applies them.
    if (HRESULT hr = m_owner->Call("Listener.CommitDeferredSettings"))
        return hr;
    m_owner->world.CommitAll();
    return S_OK;
}

} // namespace dsfake
