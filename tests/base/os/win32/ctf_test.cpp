/*
 * Tests the Windows text-services side of input-method support: a text store, its composition
 * handling, the sink for candidate and reading windows, and their life cycle. Fake COM objects
 * stand in for the framework in the fixture tests. A test calls the store or sink as the framework
 * would, then empties the input queue with Drain and checks the posted records. Module state is
 * global, so the fixtures reset it and drain the queue before and after. Reference counts are
 * checked by expecting the last Release to return 0. One long test uses the real managers on a
 * real window.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <olectl.h>
#include "base/os/win32/ime/ctf_local.h"
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/mem.h"

namespace {

//============================================================================
// Fakes: COM objects answering the interfaces they are made of
//============================================================================

template <class First, class... More>
class TFake : public First, public More... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID iid, void ** out) override {
        *out = nullptr;
        // IUnknown is answered with the same pointer as the first interface, so the object has one
        // COM identity however it is asked. The fold then tries the remaining interfaces in order
        // and stops at the first match; each cast moves the pointer to that base's own part of the
        // object. Base interfaces of the listed ones are not answered here, which is why
        // FakeCandidates adds its own override.
        if (iid == IID_IUnknown || iid == __uuidof(First))
            *out = static_cast<First *>(this);
        else
            (void)((iid == __uuidof(More) ? (*out = static_cast<More *>(this), true) : false) || ...);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef () override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release () override {
        // The new count is kept in a local because m_refs is gone once the object has deleted
        // itself. Objects start with a count of 1 that belongs to whoever created them, so a test
        // that sees 0 from its own Release knows that no other reference was left behind.
        ULONG refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }
    // Release deletes through this base class, so the destructor has to be virtual for the members
    // of the derived fakes, such as their vectors, to be destroyed.
    virtual ~TFake () {}
    ULONG m_refs = 1;
};

// Fills the interface methods that a fake has no use for, so that the class is not abstract. A
// call that a test did not expect then gets E_NOTIMPL and no made-up answer.
#define NI(name, args) HRESULT STDMETHODCALLTYPE name args override { return E_NOTIMPL; }

// The store's advised sink: runs the test's code inside each granted lock.
struct FakeSink : TFake<ITextStoreACPSink, ITextStoreACPServices> {
    std::function<HRESULT (DWORD)> onLock;
    // The flags of the granted locks in the order they came, so a test can check both how many
    // there were and of what type.
    std::vector<DWORD> grants;
    int layoutChanges = 0;

    HRESULT STDMETHODCALLTYPE OnLockGranted (DWORD flags) override {
        grants.push_back(flags);
        // With no code set the grant succeeds. Otherwise the returned code becomes the session
        // result that RequestLock hands to its caller.
        return onLock ? onLock(flags) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLayoutChange (TsLayoutCode code, TsViewCookie view) override {
        EXPECT_EQ(code, TS_LC_CHANGE);
        EXPECT_EQ(view, 0u);
        ++layoutChanges;
        return S_OK;
    }
    NI(OnTextChange, (DWORD, const TS_TEXTCHANGE *))
    NI(OnSelectionChange, ())
    NI(OnStatusChange, (DWORD))
    NI(OnAttrsChange, (LONG, LONG, ULONG, const TS_ATTRID *))
    NI(OnStartEditTransaction, ())
    NI(OnEndEditTransaction, ())
    NI(Serialize, (ITfProperty *, ITfRange *, TF_PERSISTENT_PROPERTY_HEADER_ACP *, IStream *))
    NI(Unserialize, (ITfProperty *, const TF_PERSISTENT_PROPERTY_HEADER_ACP *, IStream *,
        ITfPersistentPropertyLoaderACP *))
    NI(ForceLoadProperty, (ITfProperty *))
    NI(CreateRange, (LONG, LONG, ITfRangeACP **))
};

// A range with a fixed start and length that does not follow edits of the text. Tests change the
// two fields themselves when a range should move.
struct FakeRange : TFake<ITfRangeACP> {
    FakeRange (LONG start, LONG length) : start(start), length(length) {}
    LONG start, length;
    HRESULT STDMETHODCALLTYPE GetExtent (LONG * s, LONG * l) override {
        *s = start;
        *l = length;
        return S_OK;
    }
    NI(SetExtent, (LONG, LONG))
    NI(GetText, (TfEditCookie, DWORD, WCHAR *, ULONG, ULONG *))
    NI(SetText, (TfEditCookie, DWORD, const WCHAR *, LONG))
    NI(GetFormattedText, (TfEditCookie, IDataObject **))
    NI(GetEmbedded, (TfEditCookie, REFGUID, REFIID, IUnknown **))
    NI(InsertEmbedded, (TfEditCookie, DWORD, IDataObject *))
    NI(ShiftStart, (TfEditCookie, LONG, LONG *, const TF_HALTCOND *))
    NI(ShiftEnd, (TfEditCookie, LONG, LONG *, const TF_HALTCOND *))
    NI(ShiftStartToRange, (TfEditCookie, ITfRange *, TfAnchor))
    NI(ShiftEndToRange, (TfEditCookie, ITfRange *, TfAnchor))
    NI(ShiftStartRegion, (TfEditCookie, TfShiftDir, BOOL *))
    NI(ShiftEndRegion, (TfEditCookie, TfShiftDir, BOOL *))
    NI(IsEmpty, (TfEditCookie, BOOL *))
    NI(Collapse, (TfEditCookie, TfAnchor))
    NI(IsEqualStart, (TfEditCookie, ITfRange *, TfAnchor, BOOL *))
    NI(IsEqualEnd, (TfEditCookie, ITfRange *, TfAnchor, BOOL *))
    NI(CompareStart, (TfEditCookie, ITfRange *, TfAnchor, LONG *))
    NI(CompareEnd, (TfEditCookie, ITfRange *, TfAnchor, LONG *))
    NI(AdjustForInsert, (TfEditCookie, ULONG, BOOL *))
    NI(GetGravity, (TfGravity *, TfGravity *))
    NI(SetGravity, (TfEditCookie, TfGravity, TfGravity))
    NI(Clone, (ITfRange **))
    NI(GetContext, (ITfContext **))
};

struct FakeComposition : TFake<ITfCompositionView> {
    FakeComposition (LONG start, LONG length) : range(start, length) {}
    // Being a member, this range must never be deleted by its own Release. It starts with a count
    // of 1 that nobody gives back, so the reference added by GetRange and released by the caller
    // brings the count back to 1, not to 0.
    FakeRange range;   // lives with the view; handed out with a reference
    HRESULT STDMETHODCALLTYPE GetRange (ITfRange ** out) override {
        range.AddRef();
        *out = &range;
        return S_OK;
    }
    NI(GetOwnerClsid, (CLSID *))
};

// Ranges handed out one at a time.
struct FakeRangeEnum : TFake<IEnumTfRanges> {
    std::vector<ITfRange *> ranges;   // owned
    size_t next = 0;
    // Drops the references the enumerator itself holds. Next adds another for the caller, so a
    // range lives on while either side still needs it.
    ~FakeRangeEnum () override {
        for (ITfRange * r : ranges)
            r->Release();
    }
    // Ignores how many ranges were asked for and gives one per call, so a caller has to loop until
    // it sees a fetched count of 0. The fetched pointer is written without a check and must not be
    // null.
    HRESULT STDMETHODCALLTYPE Next (ULONG, ITfRange ** out, ULONG * fetched) override {
        if (next == ranges.size()) {
            *fetched = 0;
            return S_FALSE;
        }
        *out = ranges[next++];
        (*out)->AddRef();
        *fetched = 1;
        return S_OK;
    }
    NI(Clone, (IEnumTfRanges **))
    NI(Reset, ())
    NI(Skip, (ULONG))
};

// The display-attribute property: per range (by start) an atom, or none.
struct FakeProperty : TFake<ITfProperty> {
    std::vector<std::pair<FakeRange *, LONG>> parts;   // atom -1: no readable value
    HRESULT STDMETHODCALLTYPE EnumRanges (TfEditCookie, IEnumTfRanges ** out, ITfRange *) override {
        // Hands out new ranges with the same extents, not the ones in parts. The originals may
        // therefore live on a test's stack, where a Release must not delete them.
        FakeRangeEnum * e = new FakeRangeEnum();
        for (auto & p : parts)
            e->ranges.push_back(new FakeRange(p.first->start, p.first->length));
        *out = e;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue (TfEditCookie, ITfRange * range, VARIANT * value) override {
        LONG start, length;
        // The cast holds because the ranges that reach this method are made by the fakes in
        // EnumRanges or by the tests. The copy is matched to its part by start position alone, so
        // parts need distinct starts.
        static_cast<FakeRange *>(range)->GetExtent(&start, &length);
        // The value stays VT_EMPTY when no part matches or the part's atom is -1, and the call
        // still succeeds. That is how a test makes a range without a readable attribute.
        VariantInit(value);
        for (auto & p : parts) {
            if (p.first->start == start && p.second >= 0) {
                value->vt = VT_I4;
                value->lVal = p.second;
            }
        }
        return S_OK;
    }
    NI(GetType, (GUID *))
    NI(GetContext, (ITfContext **))
    NI(FindRange, (TfEditCookie, ITfRange *, ITfRange **, TfAnchor))
    NI(SetValueStore, (TfEditCookie, ITfRange *, ITfPropertyStore *))
    NI(SetValue, (TfEditCookie, ITfRange *, const VARIANT *))
    NI(Clear, (TfEditCookie, ITfRange *))
};

struct FakeContext : TFake<ITfContext> {
    // Not owned: the test that sets it releases it. GetProperty needs it set and adds a reference
    // for the caller.
    FakeProperty * property = nullptr;
    HRESULT STDMETHODCALLTYPE GetProperty (REFGUID guid, ITfProperty ** out) override {
        EXPECT_EQ(guid, GUID_PROP_ATTRIBUTE);
        property->AddRef();
        *out = property;
        return S_OK;
    }
    NI(RequestEditSession, (TfClientId, ITfEditSession *, DWORD, HRESULT *))
    NI(InWriteSession, (TfClientId, BOOL *))
    NI(GetSelection, (TfEditCookie, ULONG, ULONG, TF_SELECTION *, ULONG *))
    NI(SetSelection, (TfEditCookie, ULONG, const TF_SELECTION *))
    NI(GetStart, (TfEditCookie, ITfRange **))
    NI(GetEnd, (TfEditCookie, ITfRange **))
    NI(GetActiveView, (ITfContextView **))
    NI(EnumViews, (IEnumTfContextViews **))
    NI(GetStatus, (TF_STATUS *))
    NI(GetAppProperty, (REFGUID, ITfReadOnlyProperty **))
    NI(TrackProperties, (const GUID **, ULONG, const GUID **, ULONG, ITfReadOnlyProperty **))
    NI(EnumProperties, (IEnumTfProperties **))
    NI(GetDocumentMgr, (ITfDocumentMgr **))
    NI(CreateRangeBackup, (TfEditCookie, ITfRange *, ITfRangeBackup **))
};

struct FakeEditRecord : TFake<ITfEditRecord> {
    // Start and length of the changed ranges, as pairs. They become new range objects at each
    // request, so one record can be used for several OnEndEdit calls.
    std::vector<std::pair<LONG, LONG>> changed;
    HRESULT STDMETHODCALLTYPE GetTextAndPropertyUpdates (DWORD, const GUID ** props, ULONG count,
        IEnumTfRanges ** out) override {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(*props[0], GUID_PROP_ATTRIBUTE);
        FakeRangeEnum * e = new FakeRangeEnum();
        for (auto & c : changed)
            e->ranges.push_back(new FakeRange(c.first, c.second));
        *out = e;
        return S_OK;
    }
    NI(GetSelectionStatus, (BOOL *))
};

// Atoms are the display attribute's value plus 100; the GUID carries the atom.
struct FakeDisplayInfo : TFake<ITfDisplayAttributeInfo> {
    explicit FakeDisplayInfo (int attribute) : attribute(attribute) {}
    int attribute;
    HRESULT STDMETHODCALLTYPE GetAttributeInfo (TF_DISPLAYATTRIBUTE * out) override {
        *out = TF_DISPLAYATTRIBUTE();
        out->bAttr = (TF_DA_ATTR_INFO)attribute;
        return S_OK;
    }
    NI(GetGUID, (GUID *))
    NI(GetDescription, (BSTR *))
    NI(SetAttributeInfo, (const TF_DISPLAYATTRIBUTE *))
    NI(Reset, ())
};

struct FakeDisplayMgr : TFake<ITfDisplayAttributeMgr> {
    HRESULT STDMETHODCALLTYPE GetDisplayAttributeInfo (REFGUID guid, ITfDisplayAttributeInfo ** out,
        CLSID *) override {
        *out = new FakeDisplayInfo((int)guid.Data1 - 100);
        return S_OK;
    }
    NI(OnUpdateInfo, ())
    NI(EnumDisplayAttributeInfo, (IEnumTfDisplayAttributeInfo **))
};

struct FakeCategoryMgr : TFake<ITfCategoryMgr> {
    HRESULT STDMETHODCALLTYPE GetGUID (TfGuidAtom atom, GUID * guid) override {
        *guid = GUID();
        guid->Data1 = atom;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterGUID (REFGUID, TfGuidAtom * atom) override {
        *atom = 77;
        return S_OK;
    }
    NI(RegisterCategory, (REFCLSID, REFGUID, REFGUID))
    NI(UnregisterCategory, (REFCLSID, REFGUID, REFGUID))
    NI(EnumCategoriesInItem, (REFGUID, IEnumGUID **))
    NI(EnumItemsInCategory, (REFGUID, IEnumGUID **))
    NI(FindClosestCategory, (REFGUID, GUID *, const GUID **, ULONG))
    NI(RegisterGUIDDescription, (REFCLSID, REFGUID, const WCHAR *, ULONG))
    NI(UnregisterGUIDDescription, (REFCLSID, REFGUID))
    NI(GetGUIDDescription, (REFGUID, BSTR *))
    NI(RegisterGUIDDWORD, (REFCLSID, REFGUID, DWORD))
    NI(UnregisterGUIDDWORD, (REFCLSID, REFGUID))
    NI(GetGUIDDWORD, (REFGUID, DWORD *))
    NI(IsEqualTfGuidAtom, (TfGuidAtom, REFGUID, BOOL *))
};

struct FakeProfiles : TFake<ITfInputProcessorProfiles> {
    // US English until a test sets another language identifier.
    LANGID language = 0x0409;
    HRESULT STDMETHODCALLTYPE GetCurrentLanguage (LANGID * out) override {
        *out = language;
        return S_OK;
    }
    NI(Register, (REFCLSID))
    NI(Unregister, (REFCLSID))
    NI(AddLanguageProfile, (REFCLSID, LANGID, REFGUID, const WCHAR *, ULONG, const WCHAR *, ULONG, ULONG))
    NI(RemoveLanguageProfile, (REFCLSID, LANGID, REFGUID))
    NI(EnumInputProcessorInfo, (IEnumGUID **))
    NI(GetDefaultLanguageProfile, (LANGID, REFGUID, CLSID *, GUID *))
    NI(SetDefaultLanguageProfile, (LANGID, REFCLSID, REFGUID))
    NI(ActivateLanguageProfile, (REFCLSID, LANGID, REFGUID))
    NI(GetActiveLanguageProfile, (REFCLSID, LANGID *, GUID *))
    NI(GetLanguageProfileDescription, (REFCLSID, LANGID, REFGUID, BSTR *))
    NI(ChangeCurrentLanguage, (LANGID))
    NI(GetLanguageList, (LANGID **, ULONG *))
    NI(EnumLanguageProfiles, (LANGID, IEnumTfLanguageProfiles **))
    NI(EnableLanguageProfile, (REFCLSID, LANGID, REFGUID, BOOL))
    NI(IsEnabledLanguageProfile, (REFCLSID, LANGID, REFGUID, BOOL *))
    NI(EnableLanguageProfileByDefault, (REFCLSID, LANGID, REFGUID, BOOL))
    NI(SubstituteKeyboardLayout, (REFCLSID, LANGID, REFGUID, HKL))
};

//============================================================================
// Records the path posts
//============================================================================

struct Posted {
    uint32_t                  kind;
    // Its payload pointer is stale, because Drain frees the block. Read the copied bytes in the
    // payload member below.
    OsInputRecord             record;
    std::vector<uint8_t>      payload;
};

// Every record waiting in the input queue, payloads copied and freed.
std::vector<Posted> Drain () {
    std::vector<Posted> out;
    OsInputRecord record;
    // Takes records until the queue is empty. The size of a payload block is not in the record, so
    // it is worked out per kind from the header at the start of the block, which is copied out
    // with memcpy. A kind not named here would have its block freed with no bytes copied.
    while (OsInputGetRecord(&record)) {
        Posted p = { record.kind, record, {} };
        if (record.payload) {
            const uint8_t * block = (const uint8_t *)record.payload;
            size_t bytes = 0;
            if (record.kind == OS_INPUT_IME_COMPOSITION) {
                ImeCompositionHeader h;
                memcpy(&h, block, sizeof(h));
                bytes = sizeof(h) + h.textBytes + h.runBytes;
            }
            else if (record.kind == OS_INPUT_IME_CANDIDATE_OPEN || record.kind == OS_INPUT_IME_CANDIDATE_CHANGE) {
                // Candidate blocks have one fixed size whatever number of strings they hold, so
                // the header is not needed to find it.
                bytes = sizeof(ImeCandidateHeader) + IME_CANDIDATE_BYTES;
            }
            else if (record.kind == OS_INPUT_IME_READING) {
                ImeReadingHeader h;
                memcpy(&h, block, sizeof(h));
                bytes = sizeof(h) + h.bytes;
            }
            p.payload.assign(block, block + bytes);
            MemFree((void *)record.payload);
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<uint32_t> Kinds (const std::vector<Posted> & posted) {
    std::vector<uint32_t> kinds;
    for (const Posted & p : posted)
        kinds.push_back(p.kind);
    return kinds;
}

LRESULT CALLBACK QueueProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages the input queue takes are finished here with 0; the rest get the default handling.
    // This is how a key message that the pump dispatches ends up as a record.
    if (OsInputQueueMessage(window, message, wParam, lParam))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow (const wchar_t title[], int width = 200, int height = 100) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = QueueProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdCtfTestWindow";
    // The class stays registered between tests, so later calls fail, and the result is ignored for
    // that reason. A WS_POPUP window has no frame here, so its client area is the full width and
    // height, which the clipping cases rely on.
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, title, WS_POPUP | WS_VISIBLE, 50, 60, width, height, nullptr, nullptr,
        wc.hInstance, nullptr);
}

//============================================================================
// Store fixture: the store advised to a fake sink, the module enabled
//============================================================================

class CtfStore : public testing::Test {
protected:
    void SetUp () override {
        // Throws away records left by an earlier test, so that counts of posted records start from
        // nothing.
        Drain();
        CtfGetModule() = CtfModule();
        CtfGetModule().enabled = true;
        // Without a window the store has no layout, which the "no window" cases need. A test that
        // needs extents makes a second store.
        m_store = new CCtfTextStore(nullptr);
        m_sink = new FakeSink();
        ASSERT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, static_cast<ITextStoreACPSink *>(m_sink),
            TS_AS_ALL_SINKS), S_OK);
    }
    void TearDown () override {
        if (m_store) {
            // The order matters. The store goes first, and 0 shows that nothing else still holds
            // it. The sink's count can then reach 0 only if the store gave back the reference it
            // took when advised.
            EXPECT_EQ(m_store->Release(), 0u);
        }
        EXPECT_EQ(m_sink->Release(), 0u) << "the store released the sink";
        CtfGetModule() = CtfModule();
        Drain();
    }
    // Runs code inside a granted lock of the given type.
    HRESULT Locked (DWORD flags, const std::function<void ()> & code) {
        // The lambda holds a reference to the code argument, which ends with this call, so onLock
        // is cleared again below. A later lock in the same test would otherwise run through a
        // dangling reference.
        m_sink->onLock = [&] (DWORD) { code(); return S_OK; };
        // Starts as a failure so that a lock which is never granted does not look like a success.
        // The value returned is the sink's answer, while the result of the request itself is
        // checked on the spot.
        HRESULT hr = E_FAIL;
        EXPECT_EQ(m_store->RequestLock(flags, &hr), S_OK);
        m_sink->onLock = nullptr;
        return hr;
    }
    void SetText (const wchar_t text[]) {
        // The count passed to MirrorText includes the terminating zero, while Length does not.
        m_store->MirrorText(text, (unsigned)wcslen(text) + 1);
    }
    std::wstring Text () {
        return std::wstring(m_store->m_text.Ptr(), m_store->Length());
    }

    CCtfTextStore * m_store = nullptr;
    FakeSink *      m_sink = nullptr;
};

//============================================================================
// Text store
//============================================================================

TEST_F(CtfStore, ReadLockAsksForAWriteThatIsGrantedRightAfter) {
    SetText(L"abc");
    HRESULT inner = S_OK, innerSync = S_OK, innerRead = S_OK;
    HRESULT returned = S_OK;
    int grants = 0;
    // Runs twice during the one RequestLock call below. The first grant is the read lock. A
    // synchronous write request inside it fails at once with TS_E_SYNCHRONOUS, and an asynchronous
    // one is noted and answered TS_S_ASYNC. The noted write lock is the second grant, given after
    // the first callback has returned but before the outer call does.
    m_sink->onLock = [&] (DWORD flags) {
        if (grants++ == 0) {
            EXPECT_EQ(flags, (DWORD)TS_LF_READ);
            EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE | TS_LF_SYNC, &innerSync), S_OK);
            returned = m_store->RequestLock(TS_LF_READWRITE, &inner);
            // A further read request is refused outright, in the return value as well as in the
            // session result; just an upgrade to writing can be queued.
            EXPECT_EQ(m_store->RequestLock(TS_LF_READ, &innerRead), E_FAIL);
            EXPECT_TRUE(m_sink->grants.size() == 1) << "nothing granted inside the read lock";
            return S_OK;
        }
        EXPECT_EQ(flags, (DWORD)TS_LF_READWRITE);
        LONG start, end;
        TS_TEXTCHANGE change;
        // The selection is still at 0, so "xy" goes before "abc".
        EXPECT_EQ(m_store->InsertTextAtSelection(0, L"xy", 2, &start, &end, &change), S_OK);
        return S_OK;
    };
    HRESULT hr = E_FAIL;
    ASSERT_EQ(m_store->RequestLock(TS_LF_READ, &hr), S_OK);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(returned, S_OK);
    EXPECT_EQ(inner, TS_S_ASYNC);
    EXPECT_EQ(innerSync, TS_E_SYNCHRONOUS);
    EXPECT_EQ(innerRead, E_FAIL);
    EXPECT_EQ(m_sink->grants, (std::vector<DWORD>{ TS_LF_READ, TS_LF_READWRITE }));
    EXPECT_EQ(m_sink->layoutChanges, 1) << "the insert is followed by a layout change";
    EXPECT_EQ(Text(), L"xyabc");

    // A lock that changes nothing sends no layout change; the sink's answer is passed on.
    m_sink->onLock = [] (DWORD) { return E_ABORT; };
    ASSERT_EQ(m_store->RequestLock(TS_LF_READWRITE, &hr), S_OK);
    EXPECT_EQ(hr, E_ABORT);
    EXPECT_EQ(m_sink->layoutChanges, 1);

    EXPECT_EQ(m_store->RequestLock(TS_LF_READ, nullptr), E_INVALIDARG);
    // With no sink there is nobody to grant a lock to, so the request fails. TearDown still
    // releases the test's own reference to the sink.
    ASSERT_EQ(m_store->UnadviseSink(static_cast<ITextStoreACPSink *>(m_sink)), S_OK);
    EXPECT_EQ(m_store->RequestLock(TS_LF_READ, &hr), E_UNEXPECTED);
}

TEST_F(CtfStore, MethodCodes) {
    SetText(L"abcd");
    HWND window = MakeWindow(L"codes");
    TS_SELECTION_ACP sel = { 0, 1, { TS_AE_END, FALSE } };
    ULONG fetched;
    WCHAR buffer[8];
    ULONG textCount, runCount;
    TS_RUNINFO run;
    LONG next, a, b;
    IDataObject * data = nullptr;
    TS_TEXTCHANGE change;
    RECT rect;
    BOOL flag;
    HWND got;
    TsViewCookie view;
    TS_STATUS status;
    const TS_ATTRID attrs[] = { CTF_GUID_ATTR_ORIENTATION };
    struct Case {
        const char *            name;
        std::function<HRESULT ()> call;
        HRESULT                 unlocked;
        HRESULT                 locked;
    };
    // Each row runs twice, first without a lock and then inside a write lock, and the two codes
    // together show the order of the checks. E_INVALIDARG in both columns means the arguments are
    // checked before the lock; TS_E_NOLOCK followed by E_INVALIDARG means the lock is checked
    // first. The rows share the variables above, and some of them insert text, so positions meant
    // to be past the end use 99, far beyond what the inserts can reach.
    const Case cases[] = {
        { "GetSelection", [&] { return m_store->GetSelection(0, 1, &sel, &fetched); }, TS_E_NOLOCK, S_OK },
        { "GetSelection null", [&] { return m_store->GetSelection(0, 1, nullptr, &fetched); }, E_INVALIDARG, E_INVALIDARG },
        { "GetSelection index 2", [&] { return m_store->GetSelection(2, 1, &sel, &fetched); }, TS_E_NOLOCK, E_INVALIDARG },
        { "SetSelection", [&] { return m_store->SetSelection(1, &sel); }, TS_E_NOLOCK, S_OK },
        { "SetSelection two", [&] { return m_store->SetSelection(2, &sel); }, E_INVALIDARG, E_INVALIDARG },
        { "SetSelection null", [&] { return m_store->SetSelection(1, nullptr); }, E_INVALIDARG, E_INVALIDARG },
        { "GetText", [&] { return m_store->GetText(0, -1, buffer, 8, &textCount, &run, 1, &runCount, &next); },
            TS_E_NOLOCK, S_OK },
        { "GetText null", [&] { return m_store->GetText(0, -1, buffer, 8, nullptr, &run, 1, &runCount, &next); },
            TS_E_NOLOCK, E_INVALIDARG },
        { "SetText", [&] { return m_store->SetText(0, 0, 0, L"z", 1, &change); }, TS_E_NOLOCK, S_OK },
        { "GetFormattedText", [&] {
            // Gives back the object at once and clears the pointer, since the same row runs again
            // inside the lock and another row reuses the variable.
            HRESULT hr = m_store->GetFormattedText(0, -1, &data);
            if (data)
                data->Release();
            data = nullptr;
            return hr;
        }, TS_E_NOLOCK, S_OK },
        { "GetFormattedText null", [&] { return m_store->GetFormattedText(0, -1, nullptr); }, E_INVALIDARG,
            E_INVALIDARG },
        { "GetFormattedText past", [&] { return m_store->GetFormattedText(0, 99, &data); }, TS_E_NOLOCK,
            TS_E_INVALIDPOS },
        { "InsertTextAtSelection", [&] { return m_store->InsertTextAtSelection(0, L"q", 1, &a, &b, &change); },
            TS_E_NOLOCK, S_OK },
        { "InsertTextAtSelection no text", [&] { return m_store->InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 1,
            &a, &b, &change); }, E_INVALIDARG, E_INVALIDARG },
        { "InsertTextAtSelection both", [&] { return m_store->InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY,
            L"q", 1, &a, &b, &change); }, E_INVALIDARG, E_INVALIDARG },
        { "GetEndACP", [&] { return m_store->GetEndACP(&a); }, TS_E_NOLOCK, S_OK },
        { "GetEndACP null", [&] { return m_store->GetEndACP(nullptr); }, TS_E_NOLOCK, E_INVALIDARG },
        { "GetTextExt no window", [&] { return m_store->GetTextExt(0, 0, 1, &rect, &flag); }, TS_E_NOLAYOUT,
            TS_E_NOLAYOUT },
        { "GetTextExt view 1", [&] { return m_store->GetTextExt(1, 0, 1, &rect, &flag); }, E_INVALIDARG, E_INVALIDARG },
        { "GetTextExt null", [&] { return m_store->GetTextExt(0, 0, 1, nullptr, &flag); }, E_INVALIDARG, E_INVALIDARG },
        { "GetScreenExt view 1", [&] { return m_store->GetScreenExt(1, &rect); }, E_INVALIDARG, E_INVALIDARG },
        { "GetScreenExt null", [&] { return m_store->GetScreenExt(0, nullptr); }, E_INVALIDARG, E_INVALIDARG },
        { "GetScreenExt no window", [&] { return m_store->GetScreenExt(0, &rect); }, TS_E_NOLAYOUT, TS_E_NOLAYOUT },
        { "GetWnd view 1", [&] { return m_store->GetWnd(1, &got); }, E_INVALIDARG, E_INVALIDARG },
        { "GetWnd", [&] { return m_store->GetWnd(0, &got); }, S_OK, S_OK },
        { "GetActiveView", [&] { return m_store->GetActiveView(&view); }, S_OK, S_OK },
        { "GetStatus", [&] { return m_store->GetStatus(&status); }, S_OK, S_OK },
        { "QueryInsert", [&] { return m_store->QueryInsert(1, 2, 3, &a, &b); }, S_OK, S_OK },
        { "QueryInsert backwards", [&] { return m_store->QueryInsert(2, 1, 1, &a, &b); }, E_INVALIDARG, E_INVALIDARG },
        { "QueryInsert past", [&] { return m_store->QueryInsert(0, 99, 1, &a, &b); }, E_INVALIDARG, E_INVALIDARG },
        { "QueryInsertEmbedded", [&] { return m_store->QueryInsertEmbedded(nullptr, nullptr, &flag); }, S_OK, S_OK },
        { "RequestAttrsAtPosition", [&] { return m_store->RequestAttrsAtPosition(-1, 1, attrs, 0); },
            TS_E_INVALIDPOS, TS_E_INVALIDPOS },
        { "GetEmbedded", [&] { return m_store->GetEmbedded(0, GUID_NULL, IID_IUnknown, nullptr); }, E_NOTIMPL,
            E_NOTIMPL },
        { "InsertEmbedded", [&] { return m_store->InsertEmbedded(0, 0, 0, nullptr, &change); }, E_NOTIMPL, E_NOTIMPL },
        { "GetACPFromPoint", [&] { return m_store->GetACPFromPoint(0, nullptr, 0, &a); }, E_NOTIMPL, E_NOTIMPL },
        { "FindNextAttrTransition", [&] { return m_store->FindNextAttrTransition(0, 0, 0, nullptr, 0, &a, &flag,
            &b); }, E_NOTIMPL, E_NOTIMPL },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.call(), c.unlocked) << c.name << " without a lock";
    EXPECT_EQ(Locked(TS_LF_READWRITE, [&] {
        for (const Case & c : cases)
            EXPECT_EQ(c.call(), c.locked) << c.name << " in a write lock";
    }), S_OK);
    // A read lock does not allow writing.
    Locked(TS_LF_READ, [&] {
        EXPECT_EQ(m_store->SetSelection(1, &sel), TS_E_NOLOCK);
        EXPECT_EQ(m_store->InsertTextAtSelection(0, L"q", 1, &a, &b, &change), TS_E_NOLOCK);
        EXPECT_EQ(m_store->GetEndACP(&a), S_OK);
    });

    // One sink at a time; only the advised one can leave.
    FakeSink * other = new FakeSink();
    // A second, different sink is refused while one is advised, and it cannot remove the first one
    // either.
    EXPECT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, static_cast<ITextStoreACPSink *>(other), 0),
        CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(m_store->UnadviseSink(static_cast<ITextStoreACPSink *>(other)), CONNECT_E_NOCONNECTION);
    // The pointer differs from the one advised in SetUp, since it is another base of the same
    // object. The store can therefore recognise the sink only by its COM identity, not by
    // comparing raw pointers.
    EXPECT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, static_cast<ITextStoreACPServices *>(m_sink), 1), S_OK)
        << "the same sink by another interface updates the mask";
    EXPECT_EQ(m_store->m_sinkMask, 1u);
    ASSERT_EQ(m_store->UnadviseSink(static_cast<ITextStoreACPSink *>(m_sink)), S_OK);
    // The slot is free at this point, so the refusal comes from the interface identifier, which
    // has to be ITextStoreACPSink. The advise after it shows that a released slot can be taken
    // again.
    EXPECT_EQ(m_store->AdviseSink(IID_ITextStoreACPServices, static_cast<ITextStoreACPSink *>(other), 0),
        E_INVALIDARG);
    EXPECT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, static_cast<ITextStoreACPSink *>(m_sink), 0), S_OK);
    // A count of 0 shows that the refused calls kept no reference to the second sink.
    EXPECT_EQ(other->Release(), 0u);
    DestroyWindow(window);
}

TEST_F(CtfStore, GetTextReadsNothingBeyondTheDocument) {
    SetText(L"hello");
    // Every case starts with a buffer of sentinels; what is past the copied count stays.
    static const struct {
        LONG        start, end;
        ULONG       size;
        HRESULT     hr;
        const wchar_t * text;
        LONG        next;
    } cases[] = {
        { 0, -1, 16, S_OK, L"hello", 5 },
        { 1, 3, 16, S_OK, L"el", 3 },
        { 1, -1, 2, S_OK, L"el", 3 },        // cut to the buffer
        { 5, -1, 16, S_OK, L"", 5 },         // at the end: nothing, next = start
        { 5, 5, 16, S_OK, L"", 5 },
        { 6, -1, 16, TS_E_INVALIDPOS, L"", 6 },
        { -1, 2, 16, TS_E_INVALIDPOS, L"", -1 },
        { 0, 6, 16, TS_E_INVALIDPOS, L"", 0 },   // an end past the document
        { 3, 1, 16, TS_E_INVALIDPOS, L"", 3 },   // an end before the start
        { 2, 1000000, 16, TS_E_INVALIDPOS, L"", 2 },
    };
    // "hello" has five characters, so 5 is a valid start with nothing to read and 6 is an error.
    // For 1 to -1 with room for two characters, the store copies "el" and returns 1 + 2 = 3 as the
    // place to go on from. A refused call hands back the start it was given.
    Locked(TS_LF_READ, [&] {
        for (const auto & c : cases) {
            WCHAR buffer[16];
            std::fill(std::begin(buffer), std::end(buffer), L'#');
            // The odd starting values show whether the call writes its results even when it fails.
            // The count has to come back as 0 in the error rows, or the string built below would
            // take 99 characters from a 16-character buffer.
            ULONG count = 99, runs = 99;
            TS_RUNINFO run = {};
            LONG next = 99;
            EXPECT_EQ(m_store->GetText(c.start, c.end, buffer, c.size, &count, &run, 1, &runs, &next), c.hr)
                << c.start << ".." << c.end;
            EXPECT_EQ(std::wstring(buffer, count), c.text) << c.start << ".." << c.end;
            EXPECT_EQ(next, c.next) << c.start << ".." << c.end;
            for (unsigned i = count; i < 16; ++i)
                ASSERT_EQ(buffer[i], L'#') << "written past the count at " << i;
            if (count) {
                EXPECT_EQ(runs, 1u);
                EXPECT_EQ(run.uCount, count);
                EXPECT_EQ(run.type, TS_RT_PLAIN);
            }
        }
        // Formatted text of a range past the document is refused too.
        IDataObject * data = nullptr;
        EXPECT_EQ(m_store->GetFormattedText(4, 9, &data), TS_E_INVALIDPOS);
        EXPECT_EQ(m_store->GetFormattedText(6, -1, &data), TS_E_INVALIDPOS);
        EXPECT_EQ(data, nullptr);
    });
}

TEST_F(CtfStore, SetTextReplacesARangeAndSelectsTheNewText) {
    SetText(L"abc");
    Locked(TS_LF_READWRITE, [&] {
        TS_TEXTCHANGE change;
        // Replaces "ab" by three characters, which leaves "xyzc". The change record gives the
        // start, the old end 2 and the new end 3, and the selection covers the new text from 0 to
        // 3.
        ASSERT_EQ(m_store->SetText(0, 0, 2, L"xyz", 3, &change), S_OK);
        EXPECT_EQ(change.acpStart, 0);
        EXPECT_EQ(change.acpOldEnd, 2);
        EXPECT_EQ(change.acpNewEnd, 3);
        TS_SELECTION_ACP sel;
        ULONG fetched;
        ASSERT_EQ(m_store->GetSelection(TS_DEFAULT_SELECTION, 1, &sel, &fetched), S_OK);
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(sel.acpStart, 0);
        EXPECT_EQ(sel.acpEnd, 3);
        // A range beyond the document is cut to it.
        ASSERT_EQ(m_store->SetText(0, 3, 50, L"!", 1, &change), S_OK);
        EXPECT_EQ(change.acpOldEnd, 4);
        LONG end;
        ASSERT_EQ(m_store->GetEndACP(&end), S_OK);
        EXPECT_EQ(end, 4);
    });
    EXPECT_EQ(Text(), L"xyz!");
    // Two edits in one lock give a single layout change, since it is sent once when the lock ends.
    EXPECT_EQ(m_sink->layoutChanges, 1);
}

TEST_F(CtfStore, ASelectionPostsKindElevenOutsideACompositionOnly) {
    SetText(L"abcdef");
    // The end lies before the start. The store raises it to 4 so that the selection is empty, and
    // posts x as the active end, value as the start and value2 as the end.
    TS_SELECTION_ACP sel = { 4, 2, { TS_AE_START, FALSE } };
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK); });
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, (uint32_t)OS_INPUT_IME_SELECTION);
    EXPECT_EQ(posted[0].record.x, 4) << "the active end (the start, the end cut up to it)";
    EXPECT_EQ(posted[0].record.value, 4u);
    EXPECT_EQ(posted[0].record.value2, 4u);

    // The end 9 is past the six characters of "abcdef" and is cut to 6. With the start active, x
    // stays 1.
    sel = { 1, 9, { TS_AE_START, FALSE } };
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK); });
    posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.x, 1);
    EXPECT_EQ(posted[0].record.value, 1u);
    EXPECT_EQ(posted[0].record.value2, 6u) << "cut to the length";

    BOOL ok = FALSE;
    // The store accepts a null view here, which lets a test begin a composition without building
    // one.
    m_store->OnStartComposition(nullptr, &ok);
    EXPECT_TRUE(ok);
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK); });
    EXPECT_TRUE(Drain().empty()) << "nothing during a composition";

    // Nor while input-method input is disabled.
    m_store->m_composing = false;
    CtfGetModule().enabled = false;
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK); });
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CtfStore, TextExtentIsTheCaretRectangleWithClipping) {
    HWND window = MakeWindow(L"extent", 200, 100);
    ASSERT_NE(window, nullptr);
    // A second store is needed because the fixture's has no window. It gets a sink of its own, and
    // both are released at the end of the test, the store first.
    CCtfTextStore * store = new CCtfTextStore(window);
    FakeSink * sink = new FakeSink();
    ASSERT_EQ(store->AdviseSink(IID_ITextStoreACPSink, static_cast<ITextStoreACPSink *>(sink), 0), S_OK);
    // The caret is mirrored in client coordinates and the framework asks for screen coordinates,
    // so the expected values add the screen position of the client corner. With the corner at 50,
    // 60, a caret left of 10 is reported as 60.
    POINT origin = { 0, 0 };
    ClientToScreen(window, &origin);
    RECT client;
    GetClientRect(window, &client);

    // The client area is 200 by 100. A caret counts as clipped as soon as one edge lies outside:
    // right 202 is past 200, left -1 is before 0, and bottom 101 is past 100.
    static const struct {
        RECT caret;
        BOOL clipped;
    } cases[] = {
        { { 10, 20, 12, 36 }, FALSE },
        { { 190, 20, 202, 36 }, TRUE },
        { { -1, 0, 2, 10 }, TRUE },
        { { 0, 90, 2, 101 }, TRUE },
    };
    for (const auto & c : cases) {
        store->MirrorCaretRect(c.caret);
        sink->onLock = [&] (DWORD) {
            RECT rect;
            // Neither TRUE nor FALSE, so a result that the call leaves unwritten fails the
            // comparison.
            BOOL clipped = 2;
            // The store has no text here, yet even a range starting at 40 is answered: the
            // rectangle comes from the caret and the positions are not checked.
            for (LONG start : { 0, 3, 40 }) {   // whatever range
                EXPECT_EQ(store->GetTextExt(0, start, start + 1, &rect, &clipped), S_OK);
                EXPECT_EQ(rect.left, c.caret.left + origin.x);
                EXPECT_EQ(rect.top, c.caret.top + origin.y);
                EXPECT_EQ(rect.right, c.caret.right + origin.x);
                EXPECT_EQ(rect.bottom, c.caret.bottom + origin.y);
                EXPECT_EQ(clipped, c.clipped) << c.caret.left << "," << c.caret.top;
            }
            EXPECT_EQ(store->GetScreenExt(0, &rect), S_OK);
            EXPECT_EQ(rect.left, origin.x);
            EXPECT_EQ(rect.bottom, origin.y + client.bottom);
            HWND got;
            EXPECT_EQ(store->GetWnd(0, &got), S_OK);
            EXPECT_EQ(got, window);
            return S_OK;
        };
        HRESULT hr;
        ASSERT_EQ(store->RequestLock(TS_LF_READ, &hr), S_OK);
    }
    EXPECT_EQ(store->Release(), 0u);
    EXPECT_EQ(sink->Release(), 0u);
    DestroyWindow(window);
}

TEST_F(CtfStore, MirrorUpdatesAreSkippedWhileATextServiceHoldsTheLock) {
    SetText(L"abc");
    // The arguments are start, end and active end; here the start is the active one.
    m_store->MirrorSelection(1, 3, 1);
    EXPECT_EQ(m_store->m_selStart, 1u);
    EXPECT_EQ(m_store->m_selEnd, 3u);
    EXPECT_EQ(m_store->m_activeEnd, 1u);
    // Both updates are dropped, not kept for later, as the old text and selection after the lock
    // show. Positions that the lock's holder has already read therefore stay valid until it is
    // done.
    Locked(TS_LF_READ, [&] {
        SetText(L"changed");
        m_store->MirrorSelection(0, 0, 0);
    });
    EXPECT_EQ(Text(), L"abc");
    EXPECT_EQ(m_store->m_selEnd, 3u);
}

TEST_F(CtfStore, AttributesRequestedAndRetrieved) {
    const TS_ATTRID asked[] = { CTF_GUID_ATTR_VERTICAL, GUID_NULL, CTF_GUID_ATTR_ORIENTATION };
    // GUID_NULL is not an attribute the store knows. It is passed over without an error and never
    // comes back from the retrieval.
    EXPECT_EQ(m_store->RequestSupportedAttrs(0, 3, asked), S_OK);
    TS_ATTRVAL values[3];
    ULONG fetched = 9;
    // There is room for one value, so the second requested attribute has to wait for the next
    // call. Orientation comes first although it was asked for last.
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(1, values, &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(values[0].idAttr, CTF_GUID_ATTR_ORIENTATION) << "in the store's order";
    EXPECT_EQ(values[0].varValue.vt, VT_I4);
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(values[0].idAttr, CTF_GUID_ATTR_VERTICAL);
    EXPECT_EQ(values[0].varValue.vt, VT_BOOL);
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u) << "each is given once";
    EXPECT_EQ(m_store->RetrieveRequestedAttrs(3, nullptr, &fetched), E_INVALIDARG);
}

TEST_F(CtfStore, ObjectsAnswerTheirOwnInterfacesAndFreeThemselvesOnTheLastRelease) {
    void * out = nullptr;
    ASSERT_EQ(m_store->QueryInterface(IID_ITfContextOwnerCompositionSink, &out), S_OK);
    ITfContextOwnerCompositionSink * second = (ITfContextOwnerCompositionSink *)out;
    IUnknown * a = nullptr, * b = nullptr;
    // Asks the second interface for IUnknown and the store for its first interface. Both must give
    // the same address, because COM compares objects by their IUnknown pointer.
    second->QueryInterface(IID_IUnknown, (void **)&a);
    m_store->QueryInterface(IID_ITextStoreACP, (void **)&b);
    EXPECT_EQ(a, static_cast<ITextStoreACP *>(m_store)) << "one identity";
    EXPECT_EQ(b, static_cast<ITextStoreACP *>(m_store));
    EXPECT_EQ(m_store->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_store->QueryInterface(IID_ITfTextEditSink, &out), E_NOINTERFACE);
    a->Release();
    b->Release();
    // Three successful queries brought the count to 4, and the refused ones added nothing. After a
    // and b are released this call takes it from 2 to 1, the fixture's own reference.
    EXPECT_EQ(second->Release(), 1u);

    // Each sink: its interface and IUnknown only, count 1.
    CCtfUiElementSink * ui = new CCtfUiElementSink();
    CCtfProfileSink * profile = new CCtfProfileSink();
    CCtfTextEditSink * edit = new CCtfTextEditSink(nullptr, nullptr);
    CCtfCompartment * compartment = new CCtfCompartment(nullptr, 0);
    const struct {
        IUnknown * object;
        IID        own;
    } objects[] = {
        { static_cast<ITfUIElementSink *>(ui), IID_ITfUIElementSink },
        { static_cast<ITfInputProcessorProfileActivationSink *>(profile), IID_ITfInputProcessorProfileActivationSink },
        { static_cast<ITfTextEditSink *>(edit), IID_ITfTextEditSink },
        { static_cast<ITfCompartmentEventSink *>(compartment), IID_ITfCompartmentEventSink },
    };
    for (const auto & o : objects) {
        // The count goes 1, 2, 3 with the two queries that succeed and must not move with the two
        // that fail, so the releases below return exactly 2, 1 and 0.
        EXPECT_EQ(o.object->QueryInterface(o.own, &out), S_OK);
        EXPECT_EQ(out, o.object);
        EXPECT_EQ(o.object->QueryInterface(IID_IUnknown, &out), S_OK);
        EXPECT_EQ(o.object->QueryInterface(IID_ITextStoreACP, &out), E_NOINTERFACE);
        EXPECT_EQ(o.object->QueryInterface(IID_ITfSource, &out), E_NOINTERFACE);
        EXPECT_EQ(o.object->Release(), 2u);
        EXPECT_EQ(o.object->Release(), 1u);
        EXPECT_EQ(o.object->Release(), 0u);
    }
}

TEST_F(CtfStore, DataObjectCodes) {
    SetText(L"abcdef");
    IDataObject * data = nullptr;
    // Positions 1 to 4 of "abcdef" are "bcd". The object is used after the lock has ended, so it
    // has to carry its own copy of the text.
    Locked(TS_LF_READ, [&] { ASSERT_EQ(m_store->GetFormattedText(1, 4, &data), S_OK); });
    ASSERT_NE(data, nullptr);
    void * out;
    EXPECT_EQ(data->QueryInterface(IID_ITextStoreACP, &out), E_NOINTERFACE);

    FORMATETC format = { CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
    EXPECT_EQ(data->QueryGetData(&format), S_OK);
    STGMEDIUM medium = {};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.tymed, (DWORD)TYMED_HGLOBAL);
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    // The string is built without a length, so the block must hold a terminating zero. A null
    // pUnkForRelease makes the caller the owner of the block, which is freed further down.
    EXPECT_EQ(std::wstring((const wchar_t *)GlobalLock(medium.hGlobal)), L"bcd");
    GlobalUnlock(medium.hGlobal);

    // Here: a block too small, the wrong medium and format.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 4);
    STGMEDIUM here = {};
    here.tymed = TYMED_HGLOBAL;
    here.hGlobal = small;
    EXPECT_EQ(data->GetDataHere(&format, &here), STG_E_MEDIUMFULL);
    here.hGlobal = medium.hGlobal;
    EXPECT_EQ(data->GetDataHere(&format, &here), S_OK);
    here.tymed = TYMED_ISTREAM;
    EXPECT_EQ(data->GetDataHere(&format, &here), DV_E_TYMED);
    FORMATETC text = format;
    text.cfFormat = CF_TEXT;
    EXPECT_EQ(data->GetDataHere(&text, &here), DV_E_CLIPFORMAT);
    // The same wrong clipboard format gets a different code from each of the three methods, so the
    // codes cannot be folded into one shared check without changing an answer.
    EXPECT_EQ(data->GetData(&text, &medium), E_INVALIDARG);
    EXPECT_EQ(data->QueryGetData(&text), DV_E_TYMED);
    FORMATETC aspect = format;
    aspect.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(data->QueryGetData(&aspect), DV_E_DVASPECT);
    FORMATETC canonical;
    // Any pointer that is not null will do: the call has to clear the field, and a field already
    // null would hide that it did not.
    canonical.ptd = (DVTARGETDEVICE *)&canonical;
    EXPECT_EQ(data->GetCanonicalFormatEtc(&format, &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(canonical.ptd, nullptr);
    EXPECT_EQ(data->GetCanonicalFormatEtc(&format, nullptr), E_INVALIDARG);
    EXPECT_EQ(data->SetData(&format, &medium, FALSE), E_NOTIMPL);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_NOTIMPL);
    EXPECT_EQ(data->DUnadvise(0), E_NOTIMPL);
    GlobalFree(small);
    GlobalFree(medium.hGlobal);
    EXPECT_EQ(data->Release(), 0u);

    // An empty range holds no text: its data cannot be given, and no block is left behind.
    Locked(TS_LF_READ, [&] { ASSERT_EQ(m_store->GetFormattedText(2, 2, &data), S_OK); });
    ASSERT_NE(data, nullptr);
    medium = {};
    EXPECT_TRUE(FAILED(data->GetData(&format, &medium)));
    EXPECT_EQ(medium.hGlobal, nullptr) << "a failed call hands over no block";
    EXPECT_EQ(data->Release(), 0u);
}

//============================================================================
// Composition
//============================================================================

TEST_F(CtfStore, CompositionStartUpdateEndAndTheCallbackRuns) {
    CtfModule & m = CtfGetModule();
    FakeCategoryMgr * categories = new FakeCategoryMgr();
    FakeDisplayMgr * display = new FakeDisplayMgr();
    // The module gets these pointers without an extra reference. The test releases the objects
    // itself at the end and clears the pointers, so that none is left pointing at a deleted
    // object.
    m.categoryMgr = categories;
    m.displayAttributeMgr = display;
    SetText(L"ab");
    m_store->MirrorSelection(2, 2, 2);

    BOOL ok = FALSE;
    // The composition starts as an empty range at the caret, after "ab". The text service then
    // inserts its text under a lock, and the update call tells the store which range it now
    // covers.
    FakeComposition * view = new FakeComposition(2, 0);
    ASSERT_EQ(m_store->OnStartComposition(view, &ok), S_OK);
    EXPECT_TRUE(ok);
    Locked(TS_LF_READWRITE, [&] {
        LONG a, b;
        TS_TEXTCHANGE change;
        m_store->InsertTextAtSelection(0, L"xyz", 3, &a, &b, &change);
    });
    FakeRange * range = new FakeRange(2, 3);
    // The range passed in decides, not the view's own, which still has length 0. From 2 over three
    // characters it covers "xyz", so the end is 5.
    ASSERT_EQ(m_store->OnUpdateComposition(view, range), S_OK);
    EXPECT_EQ(std::wstring(m_store->m_compString), L"xyz");
    EXPECT_EQ(m_store->m_compStart, 2u);
    EXPECT_EQ(m_store->m_compEnd, 5u);

    // Attributes of two property ranges (input, then target converted), a third without one.
    FakeProperty * property = new FakeProperty();
    // The three ranges lie side by side at 2, 3 and 4. They can live on the stack because
    // FakeProperty hands out copies of them.
    FakeRange r1(2, 1), r2(3, 1), r3(4, 1);
    property->parts = { { &r1, 100 + TF_ATTR_INPUT }, { &r2, 100 + TF_ATTR_TARGET_CONVERTED }, { &r3, -1 } };
    FakeContext * context = new FakeContext();
    context->property = property;
    FakeEditRecord * record = new FakeEditRecord();
    record->changed = { { 2, 3 } };
    CCtfTextStore::OnEndEdit(m_store, context, 1, record);
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].kind, (uint32_t)OS_INPUT_IME_COMPOSITION);
    ImeCompositionHeader h;
    memcpy(&h, posted[0].payload.data(), sizeof(h));
    EXPECT_EQ(h.composing, 1u);
    // Five characters and the terminator, two bytes each. The runs follow the text directly, which
    // is why the run pointer below adds textBytes to the header size.
    EXPECT_EQ(h.textBytes, 12u);
    EXPECT_EQ(std::wstring((const wchar_t *)(posted[0].payload.data() + sizeof(h))), L"abxyz");
    ASSERT_EQ(h.runCount, 2u);
    const ImeRun * runs = (const ImeRun *)(posted[0].payload.data() + sizeof(h) + h.textBytes);
    EXPECT_EQ(runs[0].start, 2u);
    EXPECT_EQ(runs[0].end, 3u);
    EXPECT_EQ(runs[0].attribute, (uint32_t)IME_ATTR_INPUT);
    EXPECT_EQ(runs[1].start, 3u);
    EXPECT_EQ(runs[1].end, 5u) << "a range without a readable attribute keeps the one before it";
    EXPECT_EQ(runs[1].attribute, (uint32_t)IME_ATTR_TARGET_CONVERTED);

    // Values outside 0 to 5 become 6.
    property->parts = { { &r1, 100 + 9 } };
    CCtfTextStore::OnEndEdit(m_store, context, 1, record);
    posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    runs = (const ImeRun *)(posted[0].payload.data() + sizeof(h) + 12);
    EXPECT_EQ(runs[0].attribute, (uint32_t)IME_ATTR_OTHER);

    // A range beyond the document is clamped; the same text again changes nothing.
    view->range.length = 3;
    // The document ends at 5, so a range from 3 over 50 characters keeps 5 - 3 = 2 of them.
    FakeRange * beyond = new FakeRange(3, 50);
    ASSERT_EQ(m_store->OnUpdateComposition(view, beyond), S_OK);
    EXPECT_EQ(m_store->m_compStart, 3u);
    EXPECT_EQ(m_store->m_compLength, 2u);
    EXPECT_GE(m_store->m_activeEnd, 3u) << "a shorter range starting later moves the active end";
    // The update's range may be null, and the call still succeeds.
    ASSERT_EQ(m_store->OnUpdateComposition(view, nullptr), S_OK);

    // End: collapsed after the range, no attributes.
    view->range.start = 3;
    view->range.length = 2;
    ASSERT_EQ(m_store->OnEndComposition(view), S_OK);
    EXPECT_FALSE(m_store->m_composing);
    EXPECT_EQ(m_store->m_compStart, 5u);
    EXPECT_EQ(m_store->m_compEnd, 5u);
    EXPECT_EQ(m_store->m_compLength, 0u);
    // No edit record is needed once the composition has ended. The record posted here tells the
    // reader of the queue that composing is over, and it carries no runs.
    CCtfTextStore::OnEndEdit(m_store, context, 1, nullptr);
    posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    memcpy(&h, posted[0].payload.data(), sizeof(h));
    EXPECT_EQ(h.composing, 0u);
    EXPECT_EQ(h.runCount, 0u);

    // While shutting down nothing is posted.
    m.shuttingDown = true;
    CCtfTextStore::OnEndEdit(m_store, context, 1, record);
    EXPECT_TRUE(Drain().empty());

    // A count of 0 for each object shows that the store gave back the references it took during
    // the start, update, end and edit calls, including those on early returns.
    for (IUnknown * o : std::initializer_list<IUnknown *>{ record, context, property, beyond, range, view,
        categories, display })
        EXPECT_EQ(o->Release(), 0u);
    m.categoryMgr = nullptr;
    m.displayAttributeMgr = nullptr;
}

TEST_F(CtfStore, AttributesStopAtTheTable) {
    CtfModule & m = CtfGetModule();
    FakeCategoryMgr * categories = new FakeCategoryMgr();
    FakeDisplayMgr * display = new FakeDisplayMgr();
    m.categoryMgr = categories;
    m.displayAttributeMgr = display;
    std::wstring text(300, L'k');
    // 301 is the 300 characters and the terminating zero.
    m_store->MirrorText(text.c_str(), 301);
    BOOL ok;
    m_store->OnStartComposition(nullptr, &ok);
    FakeComposition * view = new FakeComposition(0, 0);
    // The range runs from 250 to 290 and so crosses the end of the attribute table at 256. The
    // composition itself keeps its 40 characters; just the run is cut, to 250 to 256.
    FakeRange * range = new FakeRange(250, 40);
    m_store->OnUpdateComposition(view, range);
    EXPECT_EQ(m_store->m_compLength, 40u);

    FakeProperty * property = new FakeProperty();
    FakeRange part(250, 40);
    property->parts = { { &part, 100 + TF_ATTR_CONVERTED } };
    FakeContext * context = new FakeContext();
    context->property = property;
    FakeEditRecord * record = new FakeEditRecord();
    record->changed = { { 250, 40 } };
    CCtfTextStore::OnEndEdit(m_store, context, 1, record);
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    ImeCompositionHeader h;
    memcpy(&h, posted[0].payload.data(), sizeof(h));
    ASSERT_EQ(h.runCount, 1u);
    const ImeRun * runs = (const ImeRun *)(posted[0].payload.data() + sizeof(h) + h.textBytes);
    EXPECT_EQ(runs[0].start, 250u);
    EXPECT_EQ(runs[0].end, 256u) << "no run past the attribute table";

    for (IUnknown * o : std::initializer_list<IUnknown *>{ record, context, property, range, view, categories,
        display })
        EXPECT_EQ(o->Release(), 0u);
    m.categoryMgr = nullptr;
    m.displayAttributeMgr = nullptr;
}

//============================================================================
// UI elements
//============================================================================

struct FakeCandidates : TFake<ITfCandidateListUIElementBehavior> {
    // The interfaces the behaviour interface derives from are answered too.
    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID iid, void ** out) override {
        // The base class answers only for the interface it is built from, so a query for one of
        // the two parent interfaces would fail. The same pointer serves both, since they lie on
        // one line of single inheritance.
        if (iid == __uuidof(ITfCandidateListUIElement) || iid == IID_ITfUIElement) {
            *out = static_cast<ITfCandidateListUIElementBehavior *>(this);
            AddRef();
            return S_OK;
        }
        return TFake::QueryInterface(iid, out);
    }
    std::vector<std::wstring> strings;
    std::vector<UINT> pages;
    UINT current = 0;
    UINT selection = 0;
    DWORD flags = 0;
    GUID guid = GUID_NULL;
    std::vector<UINT> setPages;
    int aborted = 0;
    int selected = -1;
    UINT reportedCount = (UINT)-1;

    HRESULT STDMETHODCALLTYPE GetUpdatedFlags (DWORD * out) override { *out = flags; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCount (UINT * out) override {
        *out = reportedCount != (UINT)-1 ? reportedCount : (UINT)strings.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelection (UINT * out) override { *out = selection; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetString (UINT index, BSTR * out) override {
        *out = index < strings.size() ? SysAllocString(strings[index].c_str()) : nullptr;
        return index < strings.size() ? S_OK : E_INVALIDARG;
    }
    // The page count is reported even with a null index, so a caller can ask for the size first
    // and fetch the pages with a second call. No more than size entries are written.
    HRESULT STDMETHODCALLTYPE GetPageIndex (UINT * index, UINT size, UINT * count) override {
        *count = (UINT)pages.size();
        for (UINT i = 0; index && i < size && i < pages.size(); ++i)
            index[i] = pages[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPageIndex (UINT * index, UINT count) override {
        // The new pages are kept twice: setPages lets a test see what was asked for, and pages
        // makes the next GetPageIndex answer with the new division, as a real list would.
        setPages.assign(index, index + count);
        pages = setPages;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPage (UINT * out) override { *out = current; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetGUID (GUID * out) override { *out = guid; return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSelection (UINT index) override { selected = (int)index; return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort () override { ++aborted; return S_OK; }
    NI(Finalize, ())
    NI(GetDocumentMgr, (ITfDocumentMgr **))
    NI(GetDescription, (BSTR *))
    NI(Show, (BOOL))
    NI(IsShown, (BOOL *))
};

struct FakeReading : TFake<ITfReadingInformationUIElement> {
    std::wstring text;
    BOOL vertical = FALSE;
    UINT error = 1;
    HRESULT STDMETHODCALLTYPE GetString (BSTR * out) override { *out = SysAllocString(text.c_str()); return S_OK; }
    HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred (BOOL * out) override { *out = vertical; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetErrorIndex (UINT * out) override { *out = error; return S_OK; }
    NI(GetUpdatedFlags, (DWORD *))
    NI(GetContext, (ITfContext **))
    NI(GetMaxReadingStringLength, (UINT *))
    NI(GetGUID, (GUID *))
    NI(GetDescription, (BSTR *))
    NI(Show, (BOOL))
    NI(IsShown, (BOOL *))
};

// Elements by id: 1 and 2 candidate lists, 3 a reading.
struct FakeUiMgr : TFake<ITfUIElementMgr> {
    // The identifier is the position in this vector. Entry 0 is null, so identifier 0 is refused
    // like one past the end. The fixture owns the elements; GetUIElement adds a reference for its
    // caller.
    std::vector<ITfUIElement *> elements;   // index = id, not owned
    HRESULT STDMETHODCALLTYPE GetUIElement (DWORD id, ITfUIElement ** out) override {
        *out = id < elements.size() ? elements[id] : nullptr;
        if (!*out)
            return E_INVALIDARG;
        (*out)->AddRef();
        return S_OK;
    }
    NI(BeginUIElement, (ITfUIElement *, BOOL *, DWORD *))
    NI(UpdateUIElement, (DWORD))
    NI(EndUIElement, (DWORD))
    NI(EnumUIElements, (IEnumTfUIElements **))
};

struct CandidatePage {
    ImeCandidateHeader        header;
    std::vector<std::wstring> strings;
};

CandidatePage ReadPage (const Posted & p) {
    CandidatePage page = {};
    memcpy(&page.header, p.payload.data(), sizeof(page.header));
    const wchar_t * s = (const wchar_t *)(p.payload.data() + sizeof(page.header));
    // The strings lie one after the other behind the header, each with its terminating zero, so
    // the next one starts size + 1 characters further on.
    for (unsigned i = 0; i < page.header.strings; ++i) {
        page.strings.emplace_back(s);
        s += page.strings.back().size() + 1;
    }
    return page;
}

class CtfUi : public testing::Test {
protected:
    void SetUp () override {
        Drain();
        CtfModule & m = CtfGetModule();
        m = CtfModule();
        m.labelBase = 1;
        m.enabled = true;
        m_profiles = new FakeProfiles();
        m.profiles = m_profiles;
        m_list = new FakeCandidates();
        m_list2 = new FakeCandidates();
        m_reading = new FakeReading();
        m_mgr = new FakeUiMgr();
        m_mgr->elements = { nullptr, m_list, m_list2, m_reading };
        // The sink's thread manager pointer is set to an object that is not a thread manager. This
        // works because the IUnknown methods take the first three slots of any COM interface;
        // calling any other ITfThreadMgr method through it would go wrong.
        m_sink = new CCtfUiElementSink();
        // Only IUnknown is asked of the thread manager: the element manager stands in.
        m_sink->m_ptm = (ITfThreadMgr *)static_cast<IUnknown *>(static_cast<ITfUIElementMgr *>(m_mgr));
        m.uiSink = m_sink;
    }
    void TearDown () override {
        CtfModule & m = CtfGetModule();
        // The pointer was set without adding a reference, so it is cleared by hand before the sink
        // is released. The sink then has nothing to give back, and the manager's own count must
        // still reach 0 on the next line.
        m_sink->m_ptm = nullptr;
        EXPECT_EQ(m_sink->Release(), 0u);
        EXPECT_EQ(m_mgr->Release(), 0u);
        EXPECT_EQ(m_list->Release(), 0u);
        EXPECT_EQ(m_list2->Release(), 0u);
        EXPECT_EQ(m_reading->Release(), 0u);
        EXPECT_EQ(m_profiles->Release(), 0u);
        // Drops the module's remaining pointers to the profiles and the sink, which have just been
        // deleted.
        m = CtfModule();
        Drain();
    }
    static std::vector<std::wstring> Strings (unsigned count) {
        std::vector<std::wstring> s;
        // Gives c0, c1, c2 and so on, so a string shows its place in the list.
        for (unsigned i = 0; i < count; ++i)
            s.push_back(L"c" + std::to_wstring(i));
        return s;
    }

    FakeProfiles *      m_profiles;
    FakeCandidates *    m_list;
    FakeCandidates *    m_list2;
    FakeReading *       m_reading;
    FakeUiMgr *         m_mgr;
    CCtfUiElementSink * m_sink;
};

TEST_F(CtfUi, CandidateListsOpenChangeAndCloseOnce) {
    m_profiles->language = 0x0411;   // Japanese: vertical
    // The space in "a b" is there to be removed: the posted page holds "ab".
    m_list->strings = { L"a b", L"\x65e5", L"\x672c" };
    m_list->pages = { 0 };
    m_list->selection = 1;
    m_list2->strings = { L"z" };
    BOOL show = TRUE;
    // Beginning an element posts nothing. The first update posts "open" and the next one "change",
    // so the queue holds two records after two begins and two updates.
    m_sink->BeginUIElement(1, &show);
    EXPECT_FALSE(show) << "the program draws the list";
    m_sink->BeginUIElement(2, &show);
    m_sink->UpdateUIElement(1);
    m_sink->UpdateUIElement(1);
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(Kinds(posted), (std::vector<uint32_t>{ OS_INPUT_IME_CANDIDATE_OPEN, OS_INPUT_IME_CANDIDATE_CHANGE }));
    CandidatePage page = ReadPage(posted[0]);
    EXPECT_EQ(page.header.vertical, 1u);
    EXPECT_EQ(page.header.total, 3u);
    EXPECT_EQ(page.header.labelBase, 1u);
    EXPECT_EQ(page.header.selection, 1);
    EXPECT_EQ(page.header.pageStart, 0u);
    EXPECT_EQ(page.header.pageSize, 9u) << "at least nine";
    EXPECT_EQ(page.strings, (std::vector<std::wstring>{ L"ab", L"\x65e5", L"\x672c" }));

    // The first of two lists ending posts nothing; the last posts "closed" once.
    m_sink->EndUIElement(1);
    // List 2 has begun and not ended, so the close is held back until it ends as well. Ending list
    // 2 a second time finds nothing open and posts nothing.
    EXPECT_TRUE(Drain().empty());
    m_sink->EndUIElement(2);
    m_sink->EndUIElement(2);
    EXPECT_EQ(Kinds(Drain()), (std::vector<uint32_t>{ OS_INPUT_IME_CANDIDATE_CLOSE }));

    // The commands reach the list while it is shown, and nothing when it is not.
    m_sink->BeginUIElement(1, &show);
    m_sink->UpdateUIElement(1);
    CtfSelectCandidate(2);
    CtfAbortCandidates();
    EXPECT_EQ(m_list->selected, 2);
    EXPECT_EQ(m_list->aborted, 1);
    m_sink->EndUIElement(1);
    // With the list ended the command has no target, so the abort count stays at 1.
    CtfAbortCandidates();
    EXPECT_EQ(m_list->aborted, 1);
    Drain();
}

TEST_F(CtfUi, PagesAreBoundedByTheCountAndRepaginatedInTensOrNines) {
    m_list->strings = Strings(25);
    // This flag announces that the page division has changed, which makes the sink look at the
    // pages and set its own. With 25 strings, pages of nine start at 0, 9 and 18.
    m_list->flags = TF_CLUIE_PAGEINDEX;
    static const struct {
        std::vector<UINT> pages;
        std::vector<UINT> expected;
    } cases[] = {
        { { 0, 10, 20 }, { 0, 10, 20 } },        // pages of ten stay tens
        { { 0, 5, 10, 15, 20 }, { 0, 9, 18 } },  // others become nines
        { {}, { 0, 9, 18 } },
    };
    BOOL show;
    m_sink->BeginUIElement(1, &show);
    for (const auto & c : cases) {
        m_list->pages = c.pages;
        // The sink reads the pages of this case and answers through SetPageIndex, whose last
        // argument is compared. Pages of ten are handed back unchanged; pages of five and a
        // missing division both become nines.
        m_sink->UpdateUIElement(1);
        EXPECT_EQ(m_list->setPages, c.expected);
    }
    Drain();

    // A text service's numbers past its count: the page and selection stay inside it,
    // ten strings at most.
    m_list->flags = 0;
    // Page 1 starts at 20 and claims to run to 400. The list ends at 25, which leaves five
    // strings. Selection 99 is outside the list and is posted as -1.
    m_list->pages = { 0, 20, 400 };
    m_list->current = 1;
    m_list->selection = 99;
    m_sink->UpdateUIElement(1);
    m_list->pages = { 0, 500 };
    // Page 7 does not exist in a list of two, so the page starts at 0. It claims 500 strings; ten
    // are posted, and the page size is 10 as well.
    m_list->current = 7;
    m_sink->UpdateUIElement(1);
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(posted.size(), 2u);
    CandidatePage page = ReadPage(posted[0]);
    EXPECT_EQ(page.header.pageStart, 20u);
    EXPECT_EQ(page.header.strings, 5u);
    EXPECT_EQ(page.header.selection, -1);
    page = ReadPage(posted[1]);
    EXPECT_EQ(page.header.pageStart, 0u);
    EXPECT_EQ(page.header.strings, 10u);
    EXPECT_EQ(page.header.pageSize, 10u);
    m_sink->EndUIElement(1);
    Drain();
}

TEST_F(CtfUi, ReadingsPostAndClose) {
    m_reading->text = L"abc";
    m_reading->error = 1;
    BOOL show = TRUE;
    m_sink->BeginUIElement(3, &show);
    EXPECT_FALSE(show);
    // Unlike a candidate list, a reading has one record kind for its updates and a separate one
    // for closing.
    m_sink->UpdateUIElement(3);
    m_sink->EndUIElement(3);
    std::vector<Posted> posted = Drain();
    ASSERT_EQ(Kinds(posted), (std::vector<uint32_t>{ OS_INPUT_IME_READING, OS_INPUT_IME_READING_CLOSE }));
    ImeReadingHeader h;
    memcpy(&h, posted[0].payload.data(), sizeof(h));
    // The record holds the opposite of what the element reports: vertical order not preferred
    // gives horizontal 1.
    EXPECT_EQ(h.horizontal, 1u);
    EXPECT_EQ(h.count, 3u);
    EXPECT_EQ(h.errorIndex, 1);

    // A string past 255 characters is cut.
    m_reading->text.assign(400, L'r');
    m_reading->vertical = TRUE;
    // The element was ended above, yet the update still posts, because the sink looks the element
    // up by its identifier and needs no begin before it.
    m_sink->UpdateUIElement(3);
    posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    memcpy(&h, posted[0].payload.data(), sizeof(h));
    EXPECT_EQ(h.count, 255u);
    EXPECT_EQ(h.horizontal, 0u);
}

TEST_F(CtfUi, UiLessOffPostsNothing) {
    CtfGetModule().uiLessOff = true;
    m_list->strings = Strings(3);
    BOOL show = FALSE;
    m_sink->BeginUIElement(1, &show);
    // The answer is the reverse of the usual one. Since the text service draws its own windows,
    // neither candidate lists nor readings are posted, whichever calls follow.
    EXPECT_TRUE(show) << "the text service shows its own window";
    m_sink->UpdateUIElement(1);
    m_sink->EndUIElement(1);
    m_sink->UpdateUIElement(3);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CtfUi, VerticalByLanguage) {
    static const struct {
        LANGID language;
        GUID   guid;
        uint32_t vertical;
    } cases[] = {
        { 0x0411, GUID_NULL, 1 },
        { 0x0404, GUID_NULL, 1 },
        { 0x0804, GUID_NULL, 1 },
        { 0x0804, CTF_GUID_HORIZONTAL_CHS, 0 },
        { 0x0412, GUID_NULL, 0 },
        { 0x0409, GUID_NULL, 0 },
    };
    // Japanese and both Chinese variants are vertical, Korean and English are not. The one
    // exception is the horizontal list for simplified Chinese, told apart by the element's GUID.
    // Ending the list in each round lets the next one begin afresh.
    for (const auto & c : cases) {
        m_profiles->language = c.language;
        m_list->guid = c.guid;
        BOOL show;
        m_sink->BeginUIElement(1, &show);
        EXPECT_EQ(m_sink->m_vertical, c.vertical) << std::hex << c.language;
        m_sink->EndUIElement(1);
    }
    Drain();
}

//============================================================================
// Under Wine: the real managers on a real window
//============================================================================

// The value of a compartment of the thread manager set as the client.
void SetCompartment (REFGUID guid, const VARIANT & value) {
    CtfModule & m = CtfGetModule();
    // Both interfaces fetched here are new references and are released before returning. The value
    // is set under the module's own client identifier, and callers drain the queue straight
    // afterwards to see what the change posted.
    ITfCompartmentMgr * mgr = CtfQuery<ITfCompartmentMgr>(m.threadMgr);
    ASSERT_NE(mgr, nullptr);
    ITfCompartment * compartment = nullptr;
    ASSERT_EQ(mgr->GetCompartment(guid, &compartment), S_OK);
    EXPECT_EQ(compartment->SetValue(m.clientId, &value), S_OK);
    compartment->Release();
    mgr->Release();
}

VARIANT I4 (LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

std::vector<OsInputRecord> States (const std::vector<Posted> & posted) {
    std::vector<OsInputRecord> states;
    for (const Posted & p : posted) {
        // Other records may be queued in between, such as those the window causes, so just the
        // state records are counted.
        if (p.kind == OS_INPUT_IME_STATE)
            states.push_back(p.record);
    }
    return states;
}

TEST(CtfWine, TheLayerRunsOnTextServicesAndSwitchesWithTheLayout) {
    // Earlier tests share these globals, so they are put back to their initial state before the
    // layer is started for real.
    ImeCompFree();
    ImeGetModule() = ImeModule();
    CtfGetModule() = CtfModule();
    HWND window = MakeWindow(L"ctf");
    ASSERT_NE(window, nullptr);
    SetFocus(window);
    Drain();
    // Remembered so that the end of the test can check that the window gets exactly this context
    // back after IMM32 has been in use.
    HIMC defaultContext = ImmGetContext(window);
    ImmReleaseContext(window, defaultContext);

    // From here the order is fixed: start the layer, attach the window, which creates the store
    // and its context, and then enable input, which moves the focus to the edit document.
    ImeInit();
    ImeModule & ime = ImeGetModule();
    CtfModule & m = CtfGetModule();
    ASSERT_TRUE(ime.tsfCapable);
    ASSERT_TRUE(ime.tsfActive);
    EXPECT_EQ(ime.imm, nullptr) << "IMM32 stays unloaded";
    ImeAttachWindow(window);
    ASSERT_NE(m.store, nullptr);
    ASSERT_NE(m.context, nullptr) << "the store's context is pushed";
    ASSERT_NE(m.editSink, nullptr);
    EXPECT_NE(m.store->m_sink, nullptr) << "the framework advised the store";
    EXPECT_EQ(m.compartments->m_entries.Count(), 2u);

    // Enabling focuses the edit document and posts the open state: the open/close
    // compartment reads VT_EMPTY until set, which is open 0.
    ImeEnable();
    std::vector<OsInputRecord> states = States(Drain());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, 0u);
    EXPECT_EQ(states[0].x, 1);
    ITfDocumentMgr * focus = nullptr;
    // GetFocus adds a reference to the document manager, and it has to be given back or the
    // release checks at the end could be thrown off.
    ASSERT_EQ(m.threadMgr->GetFocus(&focus), S_OK);
    EXPECT_EQ(focus, m.editDoc);
    if (focus)
        focus->Release();

    // A change of the open/close compartment posts its value (not Korean); the Korean
    // compartment alone is ignored for other languages... and read for Korean.
    SetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, I4(1));
    states = States(Drain());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().value, 1u);
    FakeProfiles * korean = new FakeProfiles();
    korean->language = 0x0412;
    // The real profiles are set aside, not released, while the fake reports Korean. They must be
    // put back before the fake is released, since the module holds it without a reference of its
    // own.
    ITfInputProcessorProfiles * real = m.profiles;
    m.profiles = korean;
    SetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, I4(0));
    EXPECT_TRUE(States(Drain()).empty()) << "the open/close compartment alone is ignored for Korean";
    SetCompartment(CTF_GUID_KOREAN_MODE, I4(1));
    states = States(Drain());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, 1u);
    EXPECT_EQ(states[0].value2, (uint32_t)IME_LANG_KOR);
    VARIANT text;
    VariantInit(&text);
    // The compartment accepts a string as well, but the mode is read as a number. The text "1"
    // therefore counts as no value, not as 1.
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"1");
    SetCompartment(CTF_GUID_KOREAN_MODE, text);
    VariantClear(&text);
    states = States(Drain());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, 0u) << "a value of another type is unreadable";
    m.profiles = real;
    EXPECT_EQ(korean->Release(), 0u);

    // A Korean text service activated: its mode read; a plain layout posts closed.
    m.profileSink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, GUID_NULL, GUID_TFCAT_TIP_KEYBOARD,
        CTF_GUID_LABEL_BASE_0, nullptr, TF_IPSINK_FLAG_ACTIVE);
    states = States(Drain());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, 0u) << "the Korean mode holds a string";
    EXPECT_EQ(m.labelBase, 0u);
    SetCompartment(CTF_GUID_KOREAN_MODE, I4(1));
    Drain();
    m.profileSink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, GUID_NULL, GUID_TFCAT_TIP_KEYBOARD,
        GUID_NULL, nullptr, TF_IPSINK_FLAG_ACTIVE);
    states = States(Drain());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].value, 1u);
    EXPECT_EQ(m.labelBase, 1u);
    EXPECT_EQ(m.compartments->m_entries.Count(), 2u) << "watched again, not twice";
    // Of these three calls only the first is both active and of the keyboard category. The second
    // has another category and the third lacks the active flag, so a single state record is
    // expected.
    m.profileSink->OnActivated(TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, GUID_NULL, GUID_TFCAT_TIP_KEYBOARD,
        GUID_NULL, nullptr, TF_IPSINK_FLAG_ACTIVE);
    m.profileSink->OnActivated(TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, GUID_NULL, GUID_NULL, GUID_NULL, nullptr,
        TF_IPSINK_FLAG_ACTIVE);
    m.profileSink->OnActivated(TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, GUID_NULL, GUID_TFCAT_TIP_KEYBOARD,
        GUID_NULL, nullptr, 0);
    states = States(Drain());
    ASSERT_EQ(states.size(), 1u) << "inactive or other categories are ignored";
    EXPECT_EQ(states[0].value, 0u);
    EXPECT_EQ(states[0].value2, (uint32_t)IME_LANG_NONE);

    // The mirror reaches the store; the framework reads it under its lock.
    OsInputSetImeText(L"abc", 4);
    OsInputSetImeSelection(3, 3, 3);
    EXPECT_EQ(m.store->Length(), 3u);
    EXPECT_EQ(m.store->m_selStart, 3u);

    // Messages pass the framework's pump; keys go through the keystroke manager. Pending
    // messages (the window's paint) are dispatched first.
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&pending);
    Drain();
    ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, 'A', 1));
    // Starts as true so that the pump has to write it. The loop ends when no message is left and
    // is bounded at ten, so a window that keeps producing messages cannot hang the test.
    bool quit = true;
    for (int i = 0; i < 10 && OsInputPumpMessage(&quit); ++i)
        EXPECT_FALSE(quit);
    std::vector<uint32_t> kinds = Kinds(Drain());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), (uint32_t)OS_INPUT_KEY_DOWN), kinds.end())
        << "not eaten: dispatched to the window and queued";

    // To an input method's layout: IMM32 takes over; back: the window gets its default
    // context again, and no record is made.
    OsInputRecord record;
    // A layout handle whose top digit is E belongs to an input method, and its low word is the
    // language, 0x0411 for Japanese. The switch turns text services off and gives the window the
    // layer's own context. The plain layout 0x04090409 below undoes both.
    EXPECT_TRUE(ImeTranslateMessage(OsMsgRecord{ window, WM_INPUTLANGCHANGE, 0, (intptr_t)0xE0010411, 0 }, &record));
    EXPECT_FALSE(ime.tsfActive);
    HIMC own = ImmGetContext(window);
    EXPECT_EQ(own, ime.ownContext);
    ImmReleaseContext(window, own);
    EXPECT_FALSE(ImeTranslateMessage(OsMsgRecord{ window, WM_INPUTLANGCHANGE, 0, (intptr_t)0x04090409, 0 },
        &record));
    EXPECT_TRUE(ime.tsfActive);
    EXPECT_EQ(ime.ownContext, nullptr);
    HIMC back = ImmGetContext(window);
    EXPECT_EQ(back, defaultContext);
    ImmReleaseContext(window, back);
    Drain();

    // Shutdown releases every object: the references the test keeps are the last ones.
    IUnknown * kept[] = { static_cast<ITextStoreACP *>(m.store), static_cast<ITfUIElementSink *>(m.uiSink),
        static_cast<ITfInputProcessorProfileActivationSink *>(m.profileSink),
        static_cast<ITfTextEditSink *>(m.editSink), static_cast<ITfCompartmentEventSink *>(m.compartments) };
    // The extra references keep the objects alive through the shutdown so that their counts can
    // still be read. If the shutdown forgets one reference, the release afterwards returns more
    // than 0.
    for (IUnknown * o : kept)
        o->AddRef();
    ImeShutdown(window);
    EXPECT_EQ(CtfGetModule().threadMgr, nullptr);
    for (IUnknown * o : kept)
        EXPECT_EQ(o->Release(), 0u);
    EXPECT_FALSE(ImeGetModule().initialised);
    DestroyWindow(window);
    Drain();
}

TEST(CtfDeath, ASinkReleasedWhileAdvisedAsserts) {
    // The false context pointer is never meant to be called; it only has to be non-null. Releasing
    // the last reference destroys the sink, which insists on having been unadvised first. The
    // check ends the process, so the statement runs in a child process.
    EXPECT_DEATH({
        CCtfTextEditSink * sink = new CCtfTextEditSink(nullptr, nullptr);
        sink->m_pic = (ITfContext *)sink;
        sink->Release();
    }, "m_pic == NULL");
}

} // namespace

#undef NI
