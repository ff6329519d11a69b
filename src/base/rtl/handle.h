// Handles: every service object that one module hands to others is reached through
// a handle, the address of a handle record. The record carries the object, its type
// name for diagnostics and an access key that is checked on every dereference, so a
// handle of the wrong type or a closed handle asserts at the call that misuses it.
// The objects behind handles are reference counted; each handle holds one reference.
#pragma once
#include <atomic>
#include <cstdint>

// Base of every object behind a handle. It starts with a reference count of 0 and
// destroys itself (delete) when Release takes the count from 1 to 0.
class CRefObject {
public:
    CRefObject () : m_refCount(0) {}
    CRefObject (const CRefObject &) = delete;
    CRefObject & operator= (const CRefObject &) = delete;
    virtual ~CRefObject ();                    // asserts that no reference remains

    void    AddRef ()         { m_refCount.fetch_add(1); }
    void    Release ();
    int32_t RefCount () const { return m_refCount.load(); }

private:
    std::atomic<int32_t> m_refCount;
};

// Access keys are four-character codes, the first letter in the most significant
// byte: HandleKey("file") is 0x66696C65, HandleKey("cmd") is 0x00636D64.
template <unsigned N>
constexpr uint32_t HandleKey (const char (& code)[N]) {
    static_assert(N >= 2 && N <= 5, "an access key has one to four characters");
    uint32_t key = 0;
    for (unsigned i = 0; i + 1 < N; ++i)
        key = (key << 8) | (uint8_t)code[i];
    return key;
}

const uint32_t HANDLE_KEY_NONE       = 0;                   // any key is accepted
const uint32_t HANDLE_KEY_CLOSED     = 0xFFFFFFFF;          // held by a closed record
const uint32_t HANDLE_KEY_FILE       = HandleKey("file");   // HFile, HArchive
const uint32_t HANDLE_KEY_CMD        = HandleKey("cmd");    // HCmdParser
const uint32_t HANDLE_KEY_CRYPT      = HandleKey("cryp");   // HCryptKey
const uint32_t HANDLE_KEY_GR_DEVICE  = HandleKey("grdv");   // HGrDevice
const uint32_t HANDLE_KEY_GR_PERF    = HandleKey("grpg");   // HGrPerfGraph
const uint32_t HANDLE_KEY_GR_GEOM    = HandleKey("grgm");   // HGrGeoset, HGrCloth, HGrDynaset, HGrCloud, HGrLightning, HGrStreak
const uint32_t HANDLE_KEY_GR_MATERIAL = HandleKey("grmt");  // HGrMaterial
const uint32_t HANDLE_KEY_GR_PROGRAM = HandleKey("grmp");   // HGrMaterialProgram
const uint32_t HANDLE_KEY_GR_MODEL   = HandleKey("grmd");   // HGrModel
const uint32_t HANDLE_KEY_GR_TEXTURE = HandleKey("grtx");   // HGrTexture, HGrTextureCube
const uint32_t HANDLE_KEY_GR_SHEET   = HandleKey("grts");   // HGrTextureSheet
const uint32_t HANDLE_KEY_GR_FONT    = HandleKey("grfo");   // HGrFont
const uint32_t HANDLE_KEY_GR_LIGHT   = HandleKey("grlt");   // HGrLight
const uint32_t HANDLE_KEY_GR_LIGHT_ZONE = HandleKey("grlz"); // HGrLightZone
const uint32_t HANDLE_KEY_MAP_OVERLAY = HandleKey("ovrl");  // HMapOverlay
const uint32_t HANDLE_KEY_MODEL      = HandleKey("mdl ");   // HModel
const uint32_t HANDLE_KEY_SOUND      = HandleKey("asnd");   // HSound
const uint32_t HANDLE_KEY_SND_CONTEXT = HandleKey("sctx");  // HSndScriptContext
const uint32_t HANDLE_KEY_SND_CODE   = HandleKey("scod");   // HSndScriptCode
const uint32_t HANDLE_KEY_DECODE     = HandleKey("sdec");   // HDecodeTask
const uint32_t HANDLE_KEY_MUSIC      = HandleKey("amus");   // HMusic
const uint32_t HANDLE_KEY_COMPOSITE  = HandleKey("comp");   // HComposite, HCompositePlayer

struct HandleRec;
typedef HandleRec * HHandle;
typedef void (* HandleCloseProc) (HHandle handle);          // the record's object is already null
typedef void (* HandleDupProc) (HHandle oldHandle, HHandle newHandle);

struct HandleRec {
    CRefObject *        object;                // null once closed
    union {
        const char *    typeName;              // static text, for diagnostics
        HandleRec *     nextFree;              // while the record is on a free list
    };
    uint32_t            accessKey;             // HANDLE_KEY_NONE: not checked
    HandleCloseProc     closeProc;
    HandleDupProc       dupProc;
};

// Takes a reference on object. Never fails. Any thread.
HHandle HandleCreate (CRefObject * object, const char typeName[], uint32_t accessKey,
    HandleCloseProc closeProc = nullptr, HandleDupProc dupProc = nullptr);
// Drops the handle's reference (the object may die before the close procedure runs),
// then frees the record. A null or closed handle asserts.
void    HandleClose (HHandle handle);
void    HandleCloseSafe (HHandle handle);      // a null handle is ignored
// A second handle on the same object, with the same type, key and procedures.
HHandle HandleDuplicate (HHandle handle);

[[noreturn]] void HandleBadAccess (const HandleRec * rec, uint32_t accessKey);

// The object, without taking a reference; null for a null handle. A closed handle or
// a wrong key asserts. No lock: a handle must not be closed while another thread uses it.
inline CRefObject * HandleGetObject (HHandle handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    const HandleRec * rec = handle;
    if (!rec->object || (rec->accessKey && rec->accessKey != accessKey))
        HandleBadAccess(rec, accessKey);
    return rec->object;
}

// Diagnostics: chunks of records allocated and records in use in the process.
void HandleGetCounts (unsigned * chunkCount, unsigned * allocCount);
