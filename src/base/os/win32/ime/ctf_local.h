// Private state of the Text Services Framework path: the module (ctf.cpp), the text
// store with its data object (ctfstore.cpp) and the COM objects both advise. Tests
// reach the module and build the objects through it.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <msctf.h>
#include <textstor.h>
#include <cstdint>
#include "base/os/win32/ime/ctf.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"

//============================================================================
// Declarations the system headers lack
//============================================================================

const DWORD TF_TMAE_UIELEMENTENABLEDONLY = 0x00000004;
// A bit of the flags that GetUpdatedFlags reports, set when the page starts of a candidate list
// changed and have to be read again through GetPageIndex.
const DWORD TF_CLUIE_PAGEINDEX           = 0x00000010;

// Calls go through the vtable, so the methods must stay in exactly this order with these
// signatures; moving or inserting one would send a call to a different function of the text
// service's object.
MIDL_INTERFACE("ea1ea138-19df-11d7-a6d2-00065b84435c")
ITfCandidateListUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags (DWORD * flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr (ITfDocumentMgr ** documentMgr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount (UINT * count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection (UINT * index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString (UINT index, BSTR * text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex (UINT * index, UINT size, UINT * pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex (UINT * index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage (UINT * page) = 0;
};
// Makes __uuidof work for the interface where the compiler does not take the id from
// MIDL_INTERFACE itself; CtfQuery relies on it. Both spellings have to name the same id, or
// QueryInterface asks for the wrong interface.
__CRT_UUID_DECL(ITfCandidateListUIElement, 0xea1ea138, 0x19df, 0x11d7, 0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c)

MIDL_INTERFACE("85fad185-58ce-497a-9460-355366b64b9a")
ITfCandidateListUIElementBehavior : public ITfCandidateListUIElement {
    virtual HRESULT STDMETHODCALLTYPE SetSelection (UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Finalize () = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort () = 0;
};
__CRT_UUID_DECL(ITfCandidateListUIElementBehavior, 0x85fad185, 0x58ce, 0x497a, 0x94, 0x60, 0x35, 0x53, 0x66, 0xb6, 0x4b, 0x9a)

MIDL_INTERFACE("ea1ea139-19df-11d7-a6d2-00065b84435c")
ITfReadingInformationUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags (DWORD * flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContext (ITfContext ** context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString (BSTR * text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength (UINT * length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorIndex (UINT * index) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred (BOOL * vertical) = 0;
};
// GetString takes no index here, unlike the candidate list's, and has another place in the vtable:
// a pointer to one kind of element must come from a query, not from a cast of the other kind.
__CRT_UUID_DECL(ITfReadingInformationUIElement, 0xea1ea139, 0x19df, 0x11d7, 0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c)

//============================================================================
// Constants
//============================================================================

// The Korean text service's input mode: 1 while it composes Hangul.
const GUID CTF_GUID_KOREAN_MODE = { 0x91656349, 0x4ba9, 0x4143, { 0xa1, 0xae, 0x7f, 0xbc, 0x20, 0xb6, 0x31, 0xbc } };
// The one text service that numbers its candidates from 0.
const GUID CTF_GUID_LABEL_BASE_0 = { 0x037b2c25, 0x480c, 0x4d7f, { 0xb0, 0x27, 0xd6, 0xca, 0x6b, 0x69, 0x78, 0x8a } };
// The simplified-Chinese candidate list laid out left to right.
const GUID CTF_GUID_HORIZONTAL_CHS = { 0x414ac301, 0x8d95, 0x43c8, { 0x99, 0xd0, 0x3f, 0x25, 0xe4, 0x07, 0x69, 0x45 } };
// Text-store attributes: the input scope, orientation and vertical writing.
const GUID CTF_GUID_ATTR_INPUTSCOPE = { 0x372e0716, 0x974f, 0x40ac, { 0xa0, 0x88, 0x08, 0xcd, 0xc9, 0x2e, 0xbf, 0xbc } };
const GUID CTF_GUID_ATTR_ORIENTATION = { 0x6bab707f, 0x8785, 0x4c39, { 0x8b, 0x52, 0x96, 0xf8, 0x78, 0x30, 0x3f, 0xfb } };
const GUID CTF_GUID_ATTR_VERTICAL = { 0x6bba8195, 0x046f, 0x4ea9, { 0xb3, 0x11, 0x97, 0xfd, 0x66, 0xc4, 0x27, 0x4b } };

// Longer compositions are cut in the store's copy: of 300 characters the first 255 go to
// m_compString, whose 256th element holds the terminator.
const unsigned CTF_MAX_COMP     = 255;    // composition characters kept
// Counts positions from the start of the document, not of the composition: one that starts at
// position 250 and is 10 long gets attributes for 250 to 255, and one that starts at 256 gets
// none.
const unsigned CTF_MAX_ATTRS    = 256;    // text positions with a display attribute
const unsigned CTF_MAX_PAGE     = 10;     // candidates of one page
const unsigned CTF_MAX_STRING   = 255;    // characters of a candidate or reading examined
const unsigned CTF_MAX_PAGES    = 4096;   // page starts of a candidate list read
// The terminator is not counted: MirrorText takes one element more, and InsertTextAtSelection
// refuses an insertion that would pass the limit instead of cutting it.
const unsigned CTF_MAX_TEXT     = 65536;  // characters of the mirrored document

//============================================================================
// COM objects
//============================================================================

// The interface I of an object, or null (the caller releases it).
template <class I>
I * CtfQuery (IUnknown * object) {
    I * out = nullptr;
    if (!object || FAILED(object->QueryInterface(__uuidof(I), (void **)&out)))
        return nullptr;
    return out;
}

// A COM object of the program answering IUnknown and the one interface I: the count
// starts at 1 and the last Release frees it. Blocks of the memory front.
template <class I>
class TCtfUnknown : public I {
public:
    // A successful query adds a reference that the caller must release. An interface other than
    // the two sets *out to null besides returning E_NOINTERFACE, so no stale pointer stays behind.
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID iid, void ** out) override {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(I)) {
            *out = static_cast<I *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A plain increment is enough because the objects are used on the game thread; a second thread
    // would need interlocked counting.
    ULONG STDMETHODCALLTYPE AddRef () override {
        return ++m_refs;
    }
    // The count is copied first, since m_refs is gone once the object has deleted itself.
    ULONG STDMETHODCALLTYPE Release () override {
        ULONG refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }
    // Paired with the operator delete below: a block from MEMALLOC goes back through MemFree, and
    // the delete in Release picks that operator because it belongs to the class.
    static void * operator new (size_t bytes) { return MEMALLOC(bytes, MEM_ZERO); }
    static void   operator delete (void * block) { MemFree(block); }

protected:
    // Virtual, so that the delete in the base's Release also runs the destructor of the derived
    // object; protected, so that outside code cannot delete an object whose references are still
    // held.
    virtual ~TCtfUnknown () {}
    // The creator owns this first reference and gives it up with Release.
    ULONG m_refs = 1;
};

class CCtfUiElementSink : public TCtfUnknown<ITfUIElementSink> {
public:
    HRESULT STDMETHODCALLTYPE BeginUIElement (DWORD id, BOOL * show) override;
    HRESULT STDMETHODCALLTYPE UpdateUIElement (DWORD id) override;
    HRESULT STDMETHODCALLTYPE EndUIElement (DWORD id) override;

    bool Advise (ITfThreadMgr * ptm);
    void Unadvise ();
    // The candidate list shown, for the commands; null when none (the caller releases it).
    ITfCandidateListUIElementBehavior * GetShownList ();

    ITfThreadMgr * m_ptm = nullptr;
    DWORD          m_cookie = TF_INVALID_COOKIE;
    DWORD          m_candidateId = 0;
    bool           m_shown = false;
    unsigned       m_begun = 0;
    uint32_t       m_vertical = 0;
    bool           m_readingShown = false;

protected:
    ~CCtfUiElementSink () override;

private:
    ITfUIElement * GetElement (DWORD id);
    void UpdateCandidates (ITfCandidateListUIElement * list);
    void UpdateReading (ITfReadingInformationUIElement * reading);
};

class CCtfProfileSink : public TCtfUnknown<ITfInputProcessorProfileActivationSink> {
public:
    HRESULT STDMETHODCALLTYPE OnActivated (DWORD profileType, LANGID langId, REFCLSID clsid, REFGUID category,
        REFGUID profile, HKL layout, DWORD flags) override;

    bool Advise (ITfThreadMgr * ptm);
    void Unadvise ();

    ITfThreadMgr * m_ptm = nullptr;
    DWORD          m_cookie = TF_INVALID_COOKIE;

protected:
    ~CCtfProfileSink () override;
};

// Called at the end of every edit of the context with the edit record.
typedef void (* CtfEditCallback) (void * data, ITfContext * context, TfEditCookie cookie, ITfEditRecord * record);

// Callback and data are kept as given, and no reference is taken on data. When the callback is
// CCtfTextStore::OnEndEdit, data must be a CCtfTextStore, because it is cast back unchecked, and
// the store has to live as long as the sink can be called.
class CCtfTextEditSink : public TCtfUnknown<ITfTextEditSink> {
public:
    CCtfTextEditSink (CtfEditCallback callback, void * data) : m_callback(callback), m_data(data) {}
    HRESULT STDMETHODCALLTYPE OnEndEdit (ITfContext * context, TfEditCookie cookie, ITfEditRecord * record) override;

    bool Advise (ITfContext * context);
    void Unadvise ();

    ITfContext *    m_pic = nullptr;
    DWORD           m_cookie = TF_INVALID_COOKIE;
    CtfEditCallback m_callback;
    void *          m_data;

protected:
    ~CCtfTextEditSink () override;
};

typedef void (* CtfCompartmentCallback) (REFGUID guid, uintptr_t value);

// One sink object can watch several compartments. An advise belongs to its compartment, so each
// Entry keeps the pointer and the cookie needed to undo just that one.
class CCtfCompartment : public TCtfUnknown<ITfCompartmentEventSink> {
public:
    CCtfCompartment (CtfCompartmentCallback callback, uintptr_t value) : m_callback(callback), m_value(value) {
        m_entries.SetGrowth(10);
    }
    HRESULT STDMETHODCALLTYPE OnChange (REFGUID guid) override;

    // Watches a compartment of the thread manager (or the global one); a watched one is
    // fetched and advised again. False when it cannot be watched.
    bool Watch (ITfThreadMgr * ptm, REFGUID guid, bool global);
    void UnwatchAll ();

    struct Entry {
        GUID            guid;
        ITfCompartment * compartment;
        DWORD           cookie;
    };
    CtfCompartmentCallback m_callback;
    uintptr_t              m_value;
    TArray<Entry>          m_entries;

protected:
    ~CCtfCompartment () override;
};

// The mirrored edit control that text services read and change under the lock protocol.
class CCtfTextStore final : public ITextStoreACP, public ITfContextOwnerCompositionSink {
public:
    // Takes categoryMgr from the module to make the default of the input scope, so the module
    // needs it before the store is built; without it the default is atom 0.
    explicit CCtfTextStore (HWND window);

    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID iid, void ** out) override;
    ULONG   STDMETHODCALLTYPE AddRef () override;
    ULONG   STDMETHODCALLTYPE Release () override;

    HRESULT STDMETHODCALLTYPE AdviseSink (REFIID iid, IUnknown * unknown, DWORD mask) override;
    HRESULT STDMETHODCALLTYPE UnadviseSink (IUnknown * unknown) override;
    // The text is open to the sink only inside this call: it invokes OnLockGranted, and methods
    // such as GetText and SetText check m_locked and m_lockType and otherwise answer TS_E_NOLOCK.
    HRESULT STDMETHODCALLTYPE RequestLock (DWORD flags, HRESULT * result) override;
    HRESULT STDMETHODCALLTYPE GetStatus (TS_STATUS * status) override;
    HRESULT STDMETHODCALLTYPE QueryInsert (LONG start, LONG end, ULONG count, LONG * resultStart,
        LONG * resultEnd) override;
    HRESULT STDMETHODCALLTYPE GetSelection (ULONG index, ULONG count, TS_SELECTION_ACP * selection,
        ULONG * fetched) override;
    HRESULT STDMETHODCALLTYPE SetSelection (ULONG count, const TS_SELECTION_ACP * selection) override;
    HRESULT STDMETHODCALLTYPE GetText (LONG start, LONG end, WCHAR * text, ULONG textSize, ULONG * textCount,
        TS_RUNINFO * runs, ULONG runSize, ULONG * runCount, LONG * next) override;
    HRESULT STDMETHODCALLTYPE SetText (DWORD flags, LONG start, LONG end, const WCHAR * text, ULONG count,
        TS_TEXTCHANGE * change) override;
    HRESULT STDMETHODCALLTYPE GetFormattedText (LONG start, LONG end, IDataObject ** data) override;
    HRESULT STDMETHODCALLTYPE GetEmbedded (LONG position, REFGUID service, REFIID iid, IUnknown ** out) override;
    HRESULT STDMETHODCALLTYPE QueryInsertEmbedded (const GUID * service, const FORMATETC * format,
        BOOL * insertable) override;
    HRESULT STDMETHODCALLTYPE InsertEmbedded (DWORD flags, LONG start, LONG end, IDataObject * data,
        TS_TEXTCHANGE * change) override;
    HRESULT STDMETHODCALLTYPE InsertTextAtSelection (DWORD flags, const WCHAR * text, ULONG count, LONG * start,
        LONG * end, TS_TEXTCHANGE * change) override;
    HRESULT STDMETHODCALLTYPE InsertEmbeddedAtSelection (DWORD flags, IDataObject * data, LONG * start,
        LONG * end, TS_TEXTCHANGE * change) override;
    // Attributes take two calls: a request marks entries of m_attrs, then RetrieveRequestedAttrs
    // hands out the marked ones and unmarks them. A new request drops the marks left from the one
    // before.
    HRESULT STDMETHODCALLTYPE RequestSupportedAttrs (DWORD flags, ULONG count, const TS_ATTRID * attrs) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsAtPosition (LONG position, ULONG count, const TS_ATTRID * attrs,
        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsTransitioningAtPosition (LONG position, ULONG count,
        const TS_ATTRID * attrs, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE FindNextAttrTransition (LONG start, LONG halt, ULONG count, const TS_ATTRID * attrs,
        DWORD flags, LONG * next, BOOL * found, LONG * foundOffset) override;
    HRESULT STDMETHODCALLTYPE RetrieveRequestedAttrs (ULONG count, TS_ATTRVAL * values, ULONG * fetched) override;
    HRESULT STDMETHODCALLTYPE GetEndACP (LONG * end) override;
    HRESULT STDMETHODCALLTYPE GetActiveView (TsViewCookie * view) override;
    HRESULT STDMETHODCALLTYPE GetACPFromPoint (TsViewCookie view, const POINT * point, DWORD flags,
        LONG * position) override;
    HRESULT STDMETHODCALLTYPE GetTextExt (TsViewCookie view, LONG start, LONG end, RECT * rect,
        BOOL * clipped) override;
    HRESULT STDMETHODCALLTYPE GetScreenExt (TsViewCookie view, RECT * rect) override;
    HRESULT STDMETHODCALLTYPE GetWnd (TsViewCookie view, HWND * window) override;

    // These three callbacks note the state of the composition and post nothing; the static
    // OnEndEdit, reached through the edit sink at the end of the edit, sends that state on.
    HRESULT STDMETHODCALLTYPE OnStartComposition (ITfCompositionView * composition, BOOL * ok) override;
    HRESULT STDMETHODCALLTYPE OnUpdateComposition (ITfCompositionView * composition, ITfRange * range) override;
    HRESULT STDMETHODCALLTYPE OnEndComposition (ITfCompositionView * composition) override;

    // Mirror updates from the user interface; skipped while a text service holds the lock.
    void MirrorText (const wchar_t text[], unsigned count);
    void MirrorSelection (unsigned caret, unsigned a, unsigned b);
    void MirrorCaretRect (const RECT & rect);
    // The composition callback: display attributes of the changed ranges, then kind 12.
    static void OnEndEdit (void * store, ITfContext * context, TfEditCookie cookie, ITfEditRecord * record);

    // m_text holds the terminator too, so its count must be at least 1; with an empty array the
    // subtraction would wrap round and the range checks built on it would lose their meaning.
    unsigned Length () const { return m_text.Count() - 1; }

    struct Attribute {
        bool    requested;
        GUID    guid;
        VARIANT value;
        VARIANT defaultValue;
    };

    ULONG                   m_refs = 1;
    HWND                    m_window;
    // The sink's IUnknown, with a reference held. COM gives an object a single IUnknown pointer,
    // so comparing with it tells whether a later call names the same sink.
    IUnknown *              m_sinkUnknown = nullptr;
    ITextStoreACPSink *     m_sink = nullptr;
    DWORD                   m_sinkMask = 0;
    ITextStoreACPServices * m_services = nullptr;
    bool                    m_locked = false;
    DWORD                   m_lockType = 0;
    // A write lock asked for inside a read lock; RequestLock grants it right after the read lock
    // ends.
    bool                    m_pendingWrite = false;
    // Set by InsertTextAtSelection; the sink hears of it after the lock is gone.
    bool                    m_layoutChanged = false;
    Attribute               m_attrs[3];
    bool                    m_composing = false;
    wchar_t                 m_compString[CTF_MAX_COMP + 1] = {};
    unsigned                m_compLength = 0;
    // Document positions. An update that stores new text makes m_compEnd equal to m_compStart plus
    // m_compLength; the end of a composition sets both to the position behind its text.
    unsigned                m_compStart = 0;
    unsigned                m_compEnd = 0;
    // Guards m_attributes, which is not cleared between compositions: its entries count only after
    // ScanAttributes has set this flag again.
    bool                    m_hasAttributes = false;
    uint32_t                m_attributes[CTF_MAX_ATTRS] = {};
    TArray<wchar_t>         m_text;
    unsigned                m_selStart = 0;
    unsigned                m_selEnd = 0;
    // Also sent as the caret. It need not equal either end of the selection: OnUpdateComposition
    // can raise it to the start of the new range, and MirrorSelection stores the caret as given.
    unsigned                m_activeEnd = 0;
    bool                    m_interim = false;
    // In client coordinates of m_window; GetTextExt maps it to the screen.
    RECT                    m_caret = {};

    static void * operator new (size_t bytes) { return MEMALLOC(bytes, MEM_ZERO); }
    static void   operator delete (void * block) { MemFree(block); }

private:
    // Not virtual, which is enough because the class is final and its own Release does the
    // deleting.
    ~CCtfTextStore ();
    // TS_LF_READWRITE (6) contains the bit of TS_LF_READ (2), so a write lock passes this test
    // too, while a read lock fails WriteLocked: 2 & 6 is 2, not 6.
    bool ReadLocked () const  { return m_locked && (m_lockType & TS_LF_READ) == TS_LF_READ; }
    bool WriteLocked () const { return m_locked && (m_lockType & TS_LF_READWRITE) == TS_LF_READWRITE; }
    void ReleaseSink ();
    void ClearRequests ();
    void Request (ULONG count, const TS_ATTRID * attrs);
    void Replace (unsigned start, unsigned end, const wchar_t text[], unsigned count);
    void ScanAttributes (ITfContext * context, TfEditCookie cookie, ITfEditRecord * record);
};

// The data object of GetFormattedText: the text of a range as CF_UNICODETEXT.
class CCtfDataObject : public TCtfUnknown<IDataObject> {
public:
    // E_OUTOFMEMORY when the text's block cannot be made; else *out holds the object.
    static HRESULT Create (const wchar_t text[], unsigned count, IDataObject ** out);

    HRESULT STDMETHODCALLTYPE GetData (FORMATETC * format, STGMEDIUM * medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere (FORMATETC * format, STGMEDIUM * medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData (FORMATETC * format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc (FORMATETC * in, FORMATETC * out) override;
    HRESULT STDMETHODCALLTYPE SetData (FORMATETC * format, STGMEDIUM * medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc (DWORD direction, IEnumFORMATETC ** out) override;
    HRESULT STDMETHODCALLTYPE DAdvise (FORMATETC * format, DWORD flags, IAdviseSink * sink, DWORD * cookie) override;
    HRESULT STDMETHODCALLTYPE DUnadvise (DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise (IEnumSTATDATA ** out) override;

    FORMATETC m_format = { CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
    // A GMEM_FIXED block, whose handle is its address, so it is read without GlobalLock. The
    // object owns it; an empty range leaves it null and m_bytes 0.
    HGLOBAL   m_text = nullptr;
    size_t    m_bytes = 0;   // terminator included

protected:
    ~CCtfDataObject () override;
};

//============================================================================
// Module
//============================================================================

struct CtfModule {
    ITfThreadMgr *               threadMgr;
    TfClientId                   clientId;
    ITfCategoryMgr *             categoryMgr;
    ITfKeystrokeMgr *            keystrokeMgr;
    ITfMessagePump *             messagePump;
    ITfDisplayAttributeMgr *     displayAttributeMgr;
    ITfInputProcessorProfiles *  profiles;
    ITfDocumentMgr *             editDoc;
    ITfDocumentMgr *             emptyDoc;
    CCtfUiElementSink *          uiSink;
    CCtfProfileSink *            profileSink;
    CCtfCompartment *            compartments;
    CCtfTextStore *              store;
    ITfContext *                 context;
    TfEditCookie                 editCookie;
    CCtfTextEditSink *           editSink;
    bool                         comInitialised;
    bool                         activated;
    // SetSelection builds its record only with this set and shuttingDown clear; OnEndEdit looks at
    // shuttingDown alone.
    bool                         enabled;
    bool                         shuttingDown;
    bool                         uiLessOff;
    uint32_t                     labelBase;
};
CtfModule & CtfGetModule ();

// Posts one of the layer's messages (0x8004 to 0x800A) with its payload, unless shutting down.
void CtfPost (uint32_t message, void * payload);
// Kind 8 through 0x8004 unless disabled or shutting down.
void CtfPostState (bool open, uint32_t langId);
void CtfReadOpenState (uint32_t langId);
void CtfOnCompartmentChange (REFGUID guid, uintptr_t value);
// A compartment of the thread manager as VT_I4; false when it cannot be read.
bool CtfReadCompartment (REFGUID guid, int32_t * value);
// The current language of the profiles; false when it cannot be read.
bool CtfCurrentLanguage (LANGID * langId);
