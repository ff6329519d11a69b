// The Text Services Framework path: the managers, the sinks the program advises, the
// open state through compartments, the UI elements of text services as the layer's
// candidate and reading records, the commands and the pump. Everything a text service
// hands over (counts, pages, strings, compartment values) is checked before use.
#include <algorithm>
#include <new>
#include "base/os/win32/ime/ctf_local.h"
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

// The one state block that the start, the sinks, the commands and the pump share. CtfInit fills in
// the managers, CtfAttachWindow adds the store, context and compartment watcher, and ReleaseAll
// puts it back to defaults. A set threadMgr means started, and a set store means a window is
// attached.
CtfModule s_ctf;

// Takes the pointer by reference so that the owner's own copy becomes null; a second release of
// the same field then does nothing, which ReleaseAll relies on after a half-finished start.
template <class T>
void SafeRelease (T *& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Advises a sink through the object's ITfSource; false when it cannot be.
bool AdviseOn (IUnknown * object, REFIID iid, IUnknown * sink, DWORD * cookie) {
    ITfSource * source = CtfQuery<ITfSource>(object);
    if (!source)
        return false;
    HRESULT hr = source->AdviseSink(iid, sink, cookie);
    // The source was only needed for the call. The advise stays in force until UnadviseSink gets
    // the same cookie, so the caller has to keep it.
    source->Release();
    return SUCCEEDED(hr);
}

void UnadviseFrom (IUnknown * object, DWORD * cookie) {
    if (ITfSource * source = CtfQuery<ITfSource>(object)) {
        source->UnadviseSink(*cookie);
        source->Release();
    }
    *cookie = TF_INVALID_COOKIE;
}

// Null until CtfAttachWindow has made the store, so records posted before that carry no window.
HWND PostWindow () {
    return s_ctf.store ? s_ctf.store->m_window : nullptr;
}

// Releases whatever exists, in the order of shutdown: also the way out of a failed start.
void ReleaseAll () {
    CtfModule & m = s_ctf;
    // Set before anything is released: text services can call back into the sinks during teardown,
    // and from here on CtfPost frees payloads and CtfPostState returns instead of queueing.
    m.shuttingDown = true;
    if (m.editSink) {
        m.editSink->Unadvise();
        SafeRelease(m.editSink);
    }
    SafeRelease(m.context);
    SafeRelease(m.store);
    SafeRelease(m.displayAttributeMgr);
    SafeRelease(m.emptyDoc);
    // Popping takes the pushed context off the document, and with it the document's hold on the
    // context and its store. The references dropped above were only this module's own.
    if (m.editDoc)
        m.editDoc->Pop(TF_POPF_ALL);
    SafeRelease(m.editDoc);
    SafeRelease(m.messagePump);
    SafeRelease(m.keystrokeMgr);
    SafeRelease(m.categoryMgr);
    if (m.uiSink) {
        m.uiSink->Unadvise();
        SafeRelease(m.uiSink);
    }
    if (m.profileSink) {
        m.profileSink->Unadvise();
        SafeRelease(m.profileSink);
    }
    if (m.compartments) {
        m.compartments->UnwatchAll();
        SafeRelease(m.compartments);
    }
    SafeRelease(m.profiles);
    // Deactivate has to pair with a successful ActivateEx, so it is skipped when no window was
    // attached or the activation failed.
    if (m.threadMgr && m.activated)
        m.threadMgr->Deactivate();
    SafeRelease(m.threadMgr);
    // Comes after every interface is released, since COM objects must not be used once their
    // apartment is gone. Resetting the module afterwards also clears shuttingDown, so CtfInit can
    // start again.
    if (m.comInitialised)
        CoUninitialize();
    m = CtfModule();
}

// Returns false at the first required piece that fails and leaves what it made in the module, for
// ReleaseAll to undo. The keystroke manager and the edit document are optional: without the first,
// CtfGetMessage offers no keys to text services, and without the second, CtfAttachWindow makes no
// context.
bool StartManagers () {
    CtfModule & m = s_ctf;
    if (FAILED(CoCreateInstance(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgr,
            (void **)&m.threadMgr)))
        return false;
    if (FAILED(CoCreateInstance(CLSID_TF_CategoryMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfCategoryMgr,
            (void **)&m.categoryMgr)))
        return false;
    m.keystrokeMgr = CtfQuery<ITfKeystrokeMgr>(m.threadMgr);
    m.messagePump = CtfQuery<ITfMessagePump>(m.threadMgr);
    if (!m.messagePump)
        return false;
    if (FAILED(CoCreateInstance(CLSID_TF_DisplayAttributeMgr, nullptr, CLSCTX_INPROC_SERVER,
            IID_ITfDisplayAttributeMgr, (void **)&m.displayAttributeMgr)))
        return false;
    if (FAILED(m.threadMgr->CreateDocumentMgr(&m.emptyDoc)))
        return false;
    if (FAILED(m.threadMgr->CreateDocumentMgr(&m.editDoc)))
        m.editDoc = nullptr;

    m.uiSink = new CCtfUiElementSink();
    if (!m.uiSink->Advise(m.threadMgr))
        return false;
    if (FAILED(CoCreateInstance(CLSID_TF_InputProcessorProfiles, nullptr, CLSCTX_INPROC_SERVER,
            IID_ITfInputProcessorProfiles, (void **)&m.profiles)))
        return false;
    m.profileSink = new CCtfProfileSink();
    return m.profileSink->Advise(m.threadMgr);
}

// Does nothing until CtfAttachWindow has made the watcher, so a profile activation that arrives
// earlier is harmless. A failure is only logged; the open state is then still read on focus and on
// profile activation.
void Watch (REFGUID guid) {
    if (s_ctf.compartments && !s_ctf.compartments->Watch(s_ctf.threadMgr, guid, false))
        LogMsg(1, "Text services: a compartment cannot be watched");
}

// Compares only the primary language, the low ten bits: 0x0412 gives 0x12, which is LANG_KOREAN,
// whatever the sublanguage.
bool IsKorean (uint32_t langId) {
    return PRIMARYLANGID(langId) == LANG_KOREAN;
}

} // namespace

CtfModule & CtfGetModule () {
    return s_ctf;
}

//============================================================================
// Set-up and shutdown
//============================================================================

bool CtfInit () {
    if (s_ctf.threadMgr)
        return true;
    s_ctf = CtfModule();
    s_ctf.labelBase = 1;
    // S_FALSE, for a thread where COM is already initialised, counts as success and still needs
    // its own CoUninitialize, hence the flag. A thread already set to another concurrency model
    // fails here, and the start with it.
    if (FAILED(CoInitialize(nullptr)))
        return false;
    s_ctf.comInitialised = true;
    if (!StartManagers()) {
        ReleaseAll();
        return false;
    }
    return true;
}

// Works once per start: it needs CtfInit first, and an existing store turns later calls away. Each
// step may fail without stopping the rest, so the compartments are watched even when there is no
// context or edit sink.
void CtfAttachWindow (HWND__ * window) {
    CtfModule & m = s_ctf;
    if (!m.threadMgr || m.store)
        return;
    if (ITfThreadMgrEx * ex = CtfQuery<ITfThreadMgrEx>(m.threadMgr)) {
        // The flag asks for only those text services that can hand their UI over as UI elements,
        // which is what CCtfUiElementSink reads. The client id filled in here is needed by
        // CreateContext below.
        m.activated = SUCCEEDED(ex->ActivateEx(&m.clientId, TF_TMAE_UIELEMENTENABLEDONLY));
        ex->Release();
    }
    m.store = new CCtfTextStore(window);
    if (m.editDoc && SUCCEEDED(m.editDoc->CreateContext(m.clientId, 0, static_cast<ITextStoreACP *>(m.store),
            &m.context, &m.editCookie))) {
        if (SUCCEEDED(m.editDoc->Push(m.context))) {
            // The sink calls the store's static OnEndEdit with the store as its data, so it must
            // be unadvised before the store goes; ReleaseAll keeps that order.
            m.editSink = new CCtfTextEditSink(CCtfTextStore::OnEndEdit, m.store);
            if (!m.editSink->Advise(m.context))
                SafeRelease(m.editSink);
        }
        else {
            SafeRelease(m.context);
        }
    }
    m.compartments = new CCtfCompartment(CtfOnCompartmentChange, 0);
    Watch(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    Watch(CTF_GUID_KOREAN_MODE);
}

void CtfShutdown () {
    if (s_ctf.threadMgr)
        ReleaseAll();
}

//============================================================================
// Open state
//============================================================================

void CtfPost (uint32_t message, void * payload) {
    if (s_ctf.shuttingDown) {
        MemFree(payload);
        return;
    }
    OsInputPostRecord(OsMsgRecord{ PostWindow(), message, 0, 0, (uintptr_t)payload });
}

// Reports nothing until CtfFocusOn has set enabled, nor after CtfFocusOff. State changes in
// between are not kept; CtfFocusOn reads the current state afresh.
void CtfPostState (bool open, uint32_t langId) {
    if (!s_ctf.enabled || s_ctf.shuttingDown)
        return;
    OsInputRecord * record = (OsInputRecord *)MEMALLOC(sizeof(OsInputRecord), MEM_ZERO);
    record->kind = OS_INPUT_IME_STATE;
    record->x = 1;
    record->value = open;
    record->value2 = ImeGetLanguage(langId);
    CtfPost(OS_MSG_IME_FIRST, record);
}

// On false the value is left untouched, so callers set it beforehand or test the result first.
bool CtfReadCompartment (REFGUID guid, int32_t * value) {
    ITfCompartmentMgr * mgr = CtfQuery<ITfCompartmentMgr>(s_ctf.threadMgr);
    if (!mgr)
        return false;
    bool read = false;
    ITfCompartment * compartment = nullptr;
    if (SUCCEEDED(mgr->GetCompartment(guid, &compartment)) && compartment) {
        VARIANT var;
        VariantInit(&var);
        // The value is the text service's: a compartment never set reads VT_EMPTY, and
        // any type but VT_I4 counts as unreadable.
        if (SUCCEEDED(compartment->GetValue(&var)) && var.vt == VT_I4) {
            *value = var.lVal;
            read = true;
        }
        VariantClear(&var);
        compartment->Release();
    }
    mgr->Release();
    return read;
}

bool CtfCurrentLanguage (LANGID * langId) {
    return s_ctf.profiles && SUCCEEDED(s_ctf.profiles->GetCurrentLanguage(langId));
}

// An unreadable compartment counts as closed. The Korean mode is open only at exactly 1, while for
// other languages any non-zero value is open: a value of 2 gives closed for Korean and open for
// Japanese.
void CtfReadOpenState (uint32_t langId) {
    int32_t value = 0;
    if (IsKorean(langId))
        CtfPostState(CtfReadCompartment(CTF_GUID_KOREAN_MODE, &value) && value == 1, langId);
    else
        CtfPostState(CtfReadCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &value) && value, langId);
}

// The GUID only tells which compartment changed; the value is read again in CtfReadOpenState.
// Without a current language there is no telling which compartment matters, so the change is
// dropped.
void CtfOnCompartmentChange (REFGUID guid, uintptr_t) {
    LANGID langId;
    if (!CtfCurrentLanguage(&langId))
        return;
    // The Korean text service keeps the open/close compartment open: its input mode is
    // what the user switches.
    if (IsKorean(langId) && guid != CTF_GUID_KOREAN_MODE)
        return;
    CtfReadOpenState(langId);
}

HRESULT CCtfProfileSink::OnActivated (DWORD profileType, LANGID langId, REFCLSID, REFGUID category,
    REFGUID profile, HKL, DWORD flags) {
    // Deactivations and profiles of other categories are ignored; only a keyboard profile becoming
    // active changes the state.
    if (!(flags & TF_IPSINK_FLAG_ACTIVE) || category != GUID_TFCAT_TIP_KEYBOARD)
        return S_OK;
    if (profileType == TF_PROFILETYPE_INPUTPROCESSOR) {
        CtfReadOpenState(langId);
        s_ctf.labelBase = profile == CTF_GUID_LABEL_BASE_0 ? 0 : 1;
        // Watch drops the earlier advise for the same GUID first, so repeated activations do not
        // pile up sinks.
        Watch(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
        Watch(CTF_GUID_KOREAN_MODE);
    }
    else {
        // A profile that is not a text service, such as a plain keyboard layout, has no open state
        // to read here, so it is reported as closed.
        CtfPostState(false, 0);
    }
    return S_OK;
}

// Keeps a reference to the manager only once the advise succeeded, so a set m_ptm also means
// advised. Unadvise tests it and may therefore be called twice or after a failed Advise.
bool CCtfProfileSink::Advise (ITfThreadMgr * ptm) {
    if (!AdviseOn(ptm, IID_ITfInputProcessorProfileActivationSink,
            static_cast<ITfInputProcessorProfileActivationSink *>(this), &m_cookie))
        return false;
    m_ptm = ptm;
    m_ptm->AddRef();
    return true;
}

void CCtfProfileSink::Unadvise () {
    if (!m_ptm)
        return;
    UnadviseFrom(m_ptm, &m_cookie);
    SafeRelease(m_ptm);
}

// The manager holds a reference to the sink while it is advised, so the owner must call Unadvise
// before its last release; releasing alone would not bring the sink here.
CCtfProfileSink::~CCtfProfileSink () {
    ASSERT(m_ptm == NULL);
}

//============================================================================
// Compartment watcher
//============================================================================

HRESULT CCtfCompartment::OnChange (REFGUID guid) {
    m_callback(guid, m_value);
    return S_OK;
}

// Starts or renews the watch on one compartment. Entries are unique by GUID: an existing one is
// unadvised and reused, a new one is appended. A failed advise removes the entry, so every entry
// left holds a compartment and a valid cookie, which UnwatchAll uses without checking.
bool CCtfCompartment::Watch (ITfThreadMgr * ptm, REFGUID guid, bool global) {
    unsigned index = 0;
    while (index < m_entries.Count() && m_entries[index].guid != guid)
        ++index;
    if (index == m_entries.Count()) {
        *m_entries.New() = Entry{ guid, nullptr, TF_INVALID_COOKIE };
    }
    else {
        Entry & e = m_entries[index];
        UnadviseFrom(e.compartment, &e.cookie);
        SafeRelease(e.compartment);
    }

    // Taken only after New, since appending may move the array's storage. The index fits both
    // cases: a new entry lands at the old count, which is where the search stopped.
    Entry & e = m_entries[index];
    ITfCompartmentMgr * mgr = nullptr;
    if (global) {
        if (ptm && FAILED(ptm->GetGlobalCompartment(&mgr)))
            mgr = nullptr;
    }
    else {
        mgr = CtfQuery<ITfCompartmentMgr>(ptm);
    }
    if (mgr && FAILED(mgr->GetCompartment(guid, &e.compartment)))
        e.compartment = nullptr;
    SafeRelease(mgr);
    bool advised = AdviseOn(e.compartment, IID_ITfCompartmentEventSink,
        static_cast<ITfCompartmentEventSink *>(this), &e.cookie);
    if (!advised) {
        SafeRelease(e.compartment);
        m_entries.RemoveAt(index);
    }
    return advised;
}

void CCtfCompartment::UnwatchAll () {
    for (unsigned i = 0; i < m_entries.Count(); ++i) {
        Entry & e = m_entries[i];
        UnadviseFrom(e.compartment, &e.cookie);
        SafeRelease(e.compartment);
    }
    m_entries.SetCount(0);
}

CCtfCompartment::~CCtfCompartment () {
    UnwatchAll();
}

//============================================================================
// Text edit sink
//============================================================================

HRESULT CCtfTextEditSink::OnEndEdit (ITfContext * context, TfEditCookie cookie, ITfEditRecord * record) {
    if (m_callback)
        m_callback(m_data, context, cookie, record);
    return S_OK;
}

bool CCtfTextEditSink::Advise (ITfContext * context) {
    // A second advise would overwrite the cookie and context of the first, which could then no
    // longer be undone.
    ASSERT(!m_pic);
    if (!AdviseOn(context, IID_ITfTextEditSink, static_cast<ITfTextEditSink *>(this), &m_cookie))
        return false;
    m_pic = context;
    m_pic->AddRef();
    return true;
}

void CCtfTextEditSink::Unadvise () {
    if (!m_pic)
        return;
    UnadviseFrom(m_pic, &m_cookie);
    SafeRelease(m_pic);
}

CCtfTextEditSink::~CCtfTextEditSink () {
    ASSERT(m_pic == NULL);
}

//============================================================================
// UI elements
//============================================================================

bool CCtfUiElementSink::Advise (ITfThreadMgr * ptm) {
    if (!AdviseOn(ptm, IID_ITfUIElementSink, static_cast<ITfUIElementSink *>(this), &m_cookie))
        return false;
    m_ptm = ptm;
    m_ptm->AddRef();
    return true;
}

void CCtfUiElementSink::Unadvise () {
    if (!m_ptm)
        return;
    UnadviseFrom(m_ptm, &m_cookie);
    SafeRelease(m_ptm);
}

CCtfUiElementSink::~CCtfUiElementSink () {
    ASSERT(m_ptm == NULL);
}

// The reference returned belongs to the caller, who must release it; null when the manager does
// not know the id or this sink is not advised.
ITfUIElement * CCtfUiElementSink::GetElement (DWORD id) {
    ITfUIElementMgr * mgr = CtfQuery<ITfUIElementMgr>(m_ptm);
    if (!mgr)
        return nullptr;
    ITfUIElement * element = nullptr;
    if (FAILED(mgr->GetUIElement(id, &element)))
        element = nullptr;
    mgr->Release();
    return element;
}

// Null unless candidates have been shown and the element also offers the behaviour interface, the
// one that lets the program select or abort. The caller releases the result.
ITfCandidateListUIElementBehavior * CCtfUiElementSink::GetShownList () {
    if (!m_shown)
        return nullptr;
    ITfUIElement * element = GetElement(m_candidateId);
    ITfCandidateListUIElementBehavior * list = CtfQuery<ITfCandidateListUIElementBehavior>(element);
    SafeRelease(element);
    return list;
}

namespace {

// The layout of candidate lists by the current language.
uint32_t VerticalFor (ITfUIElement * element) {
    LANGID langId;
    if (!CtfCurrentLanguage(&langId))
        return 0;
    switch (PRIMARYLANGID(langId)) {
        case LANG_JAPANESE:
            return 1;
        case LANG_CHINESE: {
            if (SUBLANGID(langId) != SUBLANG_CHINESE_SIMPLIFIED)
                return 1;
            GUID guid;
            return SUCCEEDED(element->GetGUID(&guid)) && guid == CTF_GUID_HORIZONTAL_CHS ? 0 : 1;
        }
        default:
            return 0;
    }
}

// Page starts of the list, at most CTF_MAX_PAGES.
bool ReadPages (ITfCandidateListUIElement * list, TArray<UINT> * pages) {
    UINT count = 0;
    // The first call passes no buffer and only asks for the number of pages; the second fills the
    // array. The service may report fewer the second time, so the array is cut to the smaller
    // count.
    if (FAILED(list->GetPageIndex(nullptr, 0, &count)))
        return false;
    if (count > CTF_MAX_PAGES) {
        LogMsg(1, "Text services: %u candidate pages cut to %u", count, CTF_MAX_PAGES);
        count = CTF_MAX_PAGES;
    }
    pages->SetCount(count);
    UINT got = 0;
    if (count && FAILED(list->GetPageIndex(pages->Ptr(), count, &got)))
        return false;
    pages->SetCount(std::min(got, count));
    return true;
}

// Pages of ten when the text service fills pages of ten, else of nine.
bool Repaginate (ITfCandidateListUIElement * list) {
    UINT count;
    TArray<UINT> pages;
    if (FAILED(list->GetCount(&count)) || !ReadPages(list, &pages))
        return false;
    UINT size = 9;
    UINT sum = 0;
    for (unsigned i = 0; i < pages.Count(); ++i) {
        UINT end = i + 1 < pages.Count() ? pages[i + 1] : count;
        // Starts come from the text service and may run backwards; such a page counts as empty
        // instead of wrapping to a huge unsigned size.
        UINT pageSize = end > pages[i] ? end - pages[i] : 0;
        if (pageSize >= 10) {
            size = 10;
            break;
        }
        sum += pageSize;
        if (sum >= count)
            break;
    }
    unsigned starts = std::min((count + size - 1) / size, CTF_MAX_PAGES);
    // An empty list has nothing to repaginate, yet this is success: UpdateCandidates goes on and
    // posts the empty page.
    if (!starts)
        return true;
    pages.SetCount(starts);
    for (unsigned i = 0; i < starts; ++i)
        pages[i] = i * size;
    return SUCCEEDED(list->SetPageIndex(pages.Ptr(), starts));
}

// Characters of a text service's string above U+0020, at most CTF_MAX_STRING examined.
unsigned CopyVisible (BSTR text, wchar_t out[]) {
    unsigned kept = 0;
    unsigned length = std::min((unsigned)SysStringLen(text), CTF_MAX_STRING);
    for (unsigned i = 0; i < length; ++i) {
        if (text[i] > 0x20)
            out[kept++] = text[i];
    }
    return kept;
}

} // namespace

HRESULT CCtfUiElementSink::BeginUIElement (DWORD id, BOOL * show) {
    // TRUE lets the text service draw its own window. It is the answer whenever the element cannot
    // be had or is of a kind not handled here; only candidate lists and readings turn it to FALSE.
    if (show)
        *show = TRUE;
    if (s_ctf.uiLessOff)
        return S_OK;
    ITfUIElement * element = GetElement(id);
    if (!element)
        return S_OK;
    m_candidateId = id;
    if (ITfCandidateListUIElement * list = CtfQuery<ITfCandidateListUIElement>(element)) {
        if (show)
            *show = FALSE;
        // Counts lists begun and not yet ended, as they can overlap; EndUIElement reports the
        // close only when the count returns to zero.
        ++m_begun;
        m_vertical = VerticalFor(element);
        list->Release();
    }
    else if (ITfReadingInformationUIElement * reading = CtfQuery<ITfReadingInformationUIElement>(element)) {
        if (show)
            *show = FALSE;
        reading->Release();
    }
    element->Release();
    return S_OK;
}

HRESULT CCtfUiElementSink::UpdateUIElement (DWORD id) {
    if (s_ctf.uiLessOff)
        return S_OK;
    ITfUIElement * element = GetElement(id);
    if (!element)
        return S_OK;
    if (ITfCandidateListUIElement * list = CtfQuery<ITfCandidateListUIElement>(element)) {
        // Set on each update, so that after several lists have begun, GetShownList acts on the one
        // updated last.
        m_candidateId = id;
        UpdateCandidates(list);
        list->Release();
    }
    else if (ITfReadingInformationUIElement * reading = CtfQuery<ITfReadingInformationUIElement>(element)) {
        UpdateReading(reading);
        reading->Release();
    }
    element->Release();
    return S_OK;
}

// Reads the current page of the list into one block, a header followed by zero-terminated strings,
// and posts it. Any failed read of flags, count or pages drops the whole update and leaves the
// last posted page standing.
void CCtfUiElementSink::UpdateCandidates (ITfCandidateListUIElement * list) {
    DWORD flags;
    if (FAILED(list->GetUpdatedFlags(&flags)))
        return;
    // Must precede ReadPages below, which then picks up the new page starts rather than the
    // service's own.
    if ((flags & TF_CLUIE_PAGEINDEX) && !Repaginate(list))
        return;
    UINT count, current;
    TArray<UINT> pages;
    if (FAILED(list->GetCount(&count)) || FAILED(list->GetCurrentPage(&current)) || !ReadPages(list, &pages))
        return;
    UINT selection;
    // A missing or out-of-range selection becomes -1. The index counts from the start of the whole
    // list, not of the page.
    int32_t shownSelection = SUCCEEDED(list->GetSelection(&selection)) && selection < count ? (int32_t)selection : -1;
    UINT pageStart = current < pages.Count() ? std::min(pages[current], count) : 0;
    UINT pageEnd = current + 1 < pages.Count() ? std::min(pages[current + 1], count) : count;
    // The inner max turns a page that ends before it starts into an empty one; the outer min caps
    // its length. With 23 candidates, starts 0, 9, 18 and current page 2, the page runs from 18 to
    // 23: five strings.
    pageEnd = std::min(std::max(pageEnd, pageStart), pageStart + CTF_MAX_PAGE);

    if (!s_ctf.shuttingDown) {
        uint8_t * block = (uint8_t *)MEMALLOC(sizeof(ImeCandidateHeader) + IME_CANDIDATE_BYTES, MEM_ZERO);
        wchar_t * out = (wchar_t *)(block + sizeof(ImeCandidateHeader));
        unsigned used = 0, strings = 0;
        for (UINT i = pageStart; i < pageEnd; ++i) {
            BSTR text = nullptr;
            if (SUCCEEDED(list->GetString(i, &text)) && text) {
                used += CopyVisible(text, out + used);
                SysFreeString(text);
            }
            // Written even when GetString fails, so that the string at position n still belongs to
            // candidate pageStart + n.
            out[used++] = 0;
            ++strings;
        }
        ImeCandidateHeader header;
        header.vertical = m_vertical;
        header.total = count;
        header.labelBase = s_ctf.labelBase;
        header.selection = shownSelection;
        header.pageStart = pageStart;
        // A short last page still reports nine places: five strings give a page size of 9, while
        // ten give 10.
        header.pageSize = std::max(strings, 9u);
        header.strings = strings;
        header.bytes = used * (unsigned)sizeof(wchar_t);
        // Copied in last because the string count and byte length are known only after the loop.
        memcpy(block, &header, sizeof(header));
        // The first page since the list was hidden goes out under one message, later ones under
        // another; m_shown tells them apart. CtfPost owns the block from here.
        CtfPost(m_shown ? 0x8007 : 0x8006, block);
    }
    m_shown = true;
}

void CCtfUiElementSink::UpdateReading (ITfReadingInformationUIElement * reading) {
    BSTR text = nullptr;
    if (FAILED(reading->GetString(&text)))
        return;
    BOOL vertical = FALSE;
    if (FAILED(reading->IsVerticalOrderPreferred(&vertical)))
        vertical = FALSE;
    UINT error;
    // The error position is optional: a failed call, or a value past the longest string examined,
    // becomes -1. The range check comes before the cast, so a huge unsigned value cannot turn into
    // a stray index.
    int errorIndex = SUCCEEDED(reading->GetErrorIndex(&error)) && error <= CTF_MAX_STRING ? (int)error : -1;
    unsigned count = std::min((unsigned)SysStringLen(text), CTF_MAX_STRING);
    if (!s_ctf.shuttingDown)
        CtfPost(0x8009, ImeMakeReadingBlock(!vertical, text ? text : L"", count, errorIndex));
    SysFreeString(text);
    m_readingShown = true;
}

HRESULT CCtfUiElementSink::EndUIElement (DWORD id) {
    if (s_ctf.uiLessOff)
        return S_OK;
    ITfUIElement * element = GetElement(id);
    if (!element)
        return S_OK;
    if (ITfCandidateListUIElement * list = CtfQuery<ITfCandidateListUIElement>(element)) {
        // With two lists begun, the first end takes the count to 1 and posts nothing; the second
        // takes it to 0 and posts the close. The test for non-zero keeps an end whose begin was
        // not counted, as when uiLessOff was set at the time, from wrapping the counter.
        if (m_begun && !--m_begun) {
            m_shown = false;
            CtfPost(0x8008, nullptr);
        }
        list->Release();
    }
    else if (ITfReadingInformationUIElement * reading = CtfQuery<ITfReadingInformationUIElement>(element)) {
        m_readingShown = false;
        CtfPost(0x800A, nullptr);
        reading->Release();
    }
    element->Release();
    return S_OK;
}

//============================================================================
// Commands and focus
//============================================================================

void CtfFocusOn () {
    CtfModule & m = s_ctf;
    if (!m.threadMgr)
        return;
    m.threadMgr->SetFocus(m.editDoc);
    // Must be set before the state is read below, because CtfPostState drops everything while
    // enabled is false.
    m.enabled = true;
    LANGID langId;
    if (CtfCurrentLanguage(&langId))
        CtfReadOpenState(langId);
}

void CtfFocusOff () {
    CtfModule & m = s_ctf;
    if (!m.threadMgr)
        return;
    // The empty document never gets a context, so with the focus there text services have nothing
    // to compose into.
    m.threadMgr->SetFocus(m.emptyDoc);
    m.enabled = false;
}

void CtfAbortCandidates () {
    if (!s_ctf.uiSink)
        return;
    if (ITfCandidateListUIElementBehavior * list = s_ctf.uiSink->GetShownList()) {
        list->Abort();
        list->Release();
    }
}

// Moves the selection only and does not finalize the candidate. The index counts from the start of
// the whole list, as in the posted header.
void CtfSelectCandidate (uint32_t index) {
    if (!s_ctf.uiSink)
        return;
    if (ITfCandidateListUIElementBehavior * list = s_ctf.uiSink->GetShownList()) {
        list->SetSelection(index);
        list->Release();
    }
}

void CtfTerminateComposition () {
    if (s_ctf.store)
        s_ctf.store->m_composing = false;
    if (ITfContextOwnerCompositionServices * services = CtfQuery<ITfContextOwnerCompositionServices>(s_ctf.context)) {
        // Null ends every composition in the context, not one particular view.
        services->TerminateComposition(nullptr);
        services->Release();
    }
}

void CtfSetUiLess (bool uiLess) {
    // The field holds the opposite sense of the argument, so equality with its negation means the
    // mode is already set and the composition can be left alone.
    if (s_ctf.uiLessOff == !uiLess)
        return;
    // Ended before the flag changes: an EndUIElement that arrives during the termination is still
    // handled under the old mode. With uiLessOff already set it would return early and leave
    // m_begun and m_shown stale.
    CtfTerminateComposition();
    s_ctf.uiLessOff = !uiLess;
}

//============================================================================
// Message pump
//============================================================================

bool CtfPeekMessage (tagMSG * msg) {
    if (!s_ctf.messagePump)
        return PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
    BOOL result = FALSE;
    if (FAILED(s_ctf.messagePump->PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE, &result)))
        return false;
    return result != FALSE;
}

int CtfGetMessage (tagMSG * msg, bool * eaten) {
    *eaten = false;
    if (!s_ctf.messagePump)
        return GetMessageA(msg, nullptr, 0, 0);
    BOOL result = FALSE;
    // A failed call returns 0, which a message loop cannot tell from WM_QUIT.
    if (FAILED(s_ctf.messagePump->GetMessageA(msg, nullptr, 0, 0, &result)))
        return 0;
    ITfKeystrokeMgr * keys = s_ctf.keystrokeMgr;
    if (keys && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        bool down = msg->message == WM_KEYDOWN;
        BOOL wanted = FALSE;
        // Asks first whether a text service wants the key; only then is the key really delivered.
        // The message is returned either way, so the caller must look at eaten and not process
        // such a key again.
        HRESULT hr = down ? keys->TestKeyDown(msg->wParam, msg->lParam, &wanted)
                          : keys->TestKeyUp(msg->wParam, msg->lParam, &wanted);
        if (SUCCEEDED(hr) && wanted) {
            BOOL ate = FALSE;
            hr = down ? keys->KeyDown(msg->wParam, msg->lParam, &ate) : keys->KeyUp(msg->wParam, msg->lParam, &ate);
            *eaten = SUCCEEDED(hr) && ate;
        }
    }
    return result;
}

//============================================================================
// Mirror
//============================================================================

void CtfSetText (const wchar_t text[], unsigned count) {
    if (s_ctf.store)
        s_ctf.store->MirrorText(text, count);
}

void CtfSetSelection (unsigned caret, unsigned start, unsigned end) {
    if (s_ctf.store)
        s_ctf.store->MirrorSelection(caret, start, end);
}

void CtfSetCaretRect (int left, int top, int right, int bottom) {
    if (s_ctf.store)
        s_ctf.store->MirrorCaretRect(RECT{ left, top, right, bottom });
}
