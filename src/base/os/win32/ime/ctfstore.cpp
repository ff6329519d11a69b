// The text store of the Text Services Framework path: a copy of the focused edit
// control that text services read and change under the lock protocol, the composition
// it follows, and the data object of its formatted text. Positions, counts and ranges
// come from text services and are checked against the document before any copy.
#include <algorithm>
#include <cstring>
#include <olectl.h>
#include "base/os/win32/ime/ctf_local.h"
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"

namespace {

// Ranges of an edit record looked at, at most.
const unsigned CTF_MAX_RANGES = 1024;

// The extent of a range in text positions; false when it cannot be read.
bool Extent (IUnknown * range, LONG * start, LONG * length) {
    // The parameter is IUnknown so that any range pointer converts to it. A range that does not
    // answer ITfRangeACP counts as unreadable, and the query's reference is given back here.
    ITfRangeACP * acp = CtfQuery<ITfRangeACP>(range);
    if (!acp)
        return false;
    bool read = SUCCEEDED(acp->GetExtent(start, length));
    acp->Release();
    return read;
}

// Chosen for a composition view, which has no extent of its own: its range is fetched, measured by
// the overload above and released.
bool Extent (ITfCompositionView * composition, LONG * start, LONG * length) {
    ITfRange * range = nullptr;
    if (!composition || FAILED(composition->GetRange(&range)) || !range)
        return false;
    bool read = Extent(range, start, length);
    range->Release();
    return read;
}

// Values outside the span from IME_ATTR_INPUT to IME_ATTR_FIXED_CONVERTED become IME_ATTR_OTHER.
// The comparison is made while the value is still signed, so a negative one is not mistaken for a
// large number.
uint32_t MapAttribute (int attribute) {
    return attribute >= IME_ATTR_INPUT && attribute <= IME_ATTR_FIXED_CONVERTED ? (uint32_t)attribute
                                                                                : (uint32_t)IME_ATTR_OTHER;
}

// The display attribute of a property range; false when it has none readable.
bool ReadAttribute (ITfProperty * property, TfEditCookie cookie, ITfRange * range, uint32_t * attribute) {
    // Follows the property in three steps: its value is an atom, the category manager turns the
    // atom into a GUID, and the display attribute manager finds the information for that GUID.
    // *attribute is written only when all three succeed; ScanAttributes relies on this to carry
    // the previous attribute over.
    CtfModule & m = CtfGetModule();
    VARIANT var;
    VariantInit(&var);
    bool read = false;
    if (SUCCEEDED(property->GetValue(cookie, range, &var)) && var.vt == VT_I4 && m.categoryMgr
        && m.displayAttributeMgr) {
        GUID guid;
        ITfDisplayAttributeInfo * info = nullptr;
        TF_DISPLAYATTRIBUTE display;
        if (SUCCEEDED(m.categoryMgr->GetGUID((TfGuidAtom)var.lVal, &guid))
            && SUCCEEDED(m.displayAttributeMgr->GetDisplayAttributeInfo(guid, &info, nullptr)) && info) {
            if (SUCCEEDED(info->GetAttributeInfo(&display))) {
                *attribute = MapAttribute(display.bAttr);
                read = true;
            }
            info->Release();
        }
    }
    // Reached on each path, because GetValue may have put a type that owns memory into the variant
    // even where VT_I4 was expected.
    VariantClear(&var);
    return read;
}

} // namespace

//============================================================================
// Object
//============================================================================

CCtfTextStore::CCtfTextStore (HWND window) : m_window(window) {
    m_text.SetGrowth(256);
    // The empty document is a single terminator, the element that Length leaves out.
    m_text.Add(0);
    TfGuidAtom nullAtom = 0;
    ITfCategoryMgr * categories = CtfGetModule().categoryMgr;
    if (!categories || FAILED(categories->RegisterGUID(GUID_NULL, &nullAtom)))
        nullAtom = 0;
    // The order decides which index of m_attrs is which, and the defaults below are assigned by
    // the same indices: 0 input scope, 1 orientation, 2 vertical writing.
    const GUID guids[] = { CTF_GUID_ATTR_INPUTSCOPE, CTF_GUID_ATTR_ORIENTATION, CTF_GUID_ATTR_VERTICAL };
    static_assert(ARRSIZE(guids) == ARRSIZE(m_attrs), "one GUID per supported attribute");
    for (unsigned i = 0; i < ARRSIZE(m_attrs); ++i) {
        Attribute & a = m_attrs[i];
        a.requested = false;
        a.guid = guids[i];
        // ClearRequests later calls VariantClear on the value, which needs an initialised variant.
        VariantInit(&a.value);
        VariantInit(&a.defaultValue);
    }
    m_attrs[0].defaultValue.vt = VT_I4;
    m_attrs[0].defaultValue.lVal = (LONG)nullAtom;
    m_attrs[1].defaultValue.vt = VT_I4;
    m_attrs[1].defaultValue.lVal = 0;
    m_attrs[2].defaultValue.vt = VT_BOOL;
    m_attrs[2].defaultValue.boolVal = VARIANT_FALSE;
}

CCtfTextStore::~CCtfTextStore () {
    ReleaseSink();
    ClearRequests();
}

HRESULT CCtfTextStore::QueryInterface (REFIID iid, void ** out) {
    if (!out)
        return E_POINTER;
    // Both bases derive from IUnknown, so one of them has to be chosen for it. IUnknown goes out
    // through ITextStoreACP on each query, which keeps the pointer the same and lets callers
    // compare it to identify the object.
    if (iid == IID_IUnknown || iid == IID_ITextStoreACP)
        *out = static_cast<ITextStoreACP *>(this);
    else if (iid == IID_ITfContextOwnerCompositionSink)
        *out = static_cast<ITfContextOwnerCompositionSink *>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CCtfTextStore::AddRef () {
    return ++m_refs;
}

ULONG CCtfTextStore::Release () {
    ULONG refs = --m_refs;
    if (!refs)
        delete this;
    return refs;
}

//============================================================================
// Sink and lock
//============================================================================

void CCtfTextStore::ReleaseSink () {
    if (m_sink)
        m_sink->Release();
    if (m_services)
        m_services->Release();
    if (m_sinkUnknown)
        m_sinkUnknown->Release();
    m_sink = nullptr;
    m_services = nullptr;
    m_sinkUnknown = nullptr;
    m_sinkMask = 0;
}

HRESULT CCtfTextStore::AdviseSink (REFIID iid, IUnknown * unknown, DWORD mask) {
    // Registers the one sink the store can have. The same object again just replaces the mask, a
    // second object gets CONNECT_E_ADVISELIMIT, and a new one must answer ITextStoreACPSink. The
    // reference taken on identity is kept in m_sinkUnknown on success and released on the other
    // paths.
    IUnknown * identity = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IUnknown, (void **)&identity)) || !identity)
        return E_INVALIDARG;
    if (identity == m_sinkUnknown) {
        m_sinkMask = mask;
        identity->Release();
        return S_OK;
    }
    if (m_sinkUnknown) {
        identity->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    ITextStoreACPSink * sink = iid == IID_ITextStoreACPSink ? CtfQuery<ITextStoreACPSink>(unknown) : nullptr;
    if (!sink) {
        identity->Release();
        return E_INVALIDARG;
    }
    m_sinkUnknown = identity;
    m_sink = sink;
    m_sinkMask = mask;
    // Null is accepted here: a sink without the services interface is still advised.
    m_services = CtfQuery<ITextStoreACPServices>(unknown);
    return S_OK;
}

HRESULT CCtfTextStore::UnadviseSink (IUnknown * unknown) {
    IUnknown * identity = nullptr;
    if (unknown && FAILED(unknown->QueryInterface(IID_IUnknown, (void **)&identity)))
        identity = nullptr;
    // The query's own reference is dropped after this comparison; the one held in m_sinkUnknown is
    // separate and goes back in ReleaseSink.
    bool advised = identity && identity == m_sinkUnknown;
    if (identity)
        identity->Release();
    if (!advised)
        return CONNECT_E_NOCONNECTION;
    ReleaseSink();
    return S_OK;
}

// Grants a free lock at once by calling the sink from inside. During a lock nothing is nested: a
// synchronous request gets TS_E_SYNCHRONOUS, a write request inside a read lock is postponed with
// TS_S_ASYNC, and the rest fail. The return value tells whether the request was accepted, *result
// how the lock itself went.
HRESULT CCtfTextStore::RequestLock (DWORD flags, HRESULT * result) {
    if (!m_sink)
        return E_UNEXPECTED;
    if (!result)
        return E_INVALIDARG;
    *result = E_FAIL;
    if (!m_locked) {
        AddRef();   // the sink may release the store inside its lock
        m_locked = true;
        m_lockType = flags;
        *result = m_sink->OnLockGranted(flags);
        // Cleared before the postponed write is requested below; the nested RequestLock would
        // otherwise find the store locked and not grant it.
        m_locked = false;
        m_lockType = 0;
        if (m_pendingWrite) {
            // Reset before the call, or the end of the nested lock would find it still set and
            // request the write again.
            m_pendingWrite = false;
            HRESULT pending;
            RequestLock(TS_LF_READWRITE, &pending);
        }
        // Sent after the lock, so that the sink can ask for a new one from inside OnLayoutChange.
        // If a postponed write ran, its nested call has already sent the notice and cleared the
        // flag. m_sink is tested again because the sink may have been unadvised during its lock.
        if (m_layoutChanged) {
            m_layoutChanged = false;
            if (m_sink)
                m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
        }
        // May free the store, so no member is touched after it.
        Release();
        return S_OK;
    }
    if (flags & TS_LF_SYNC) {
        *result = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    // Compares with the whole mask, since both lock kinds share the read bit: this matches a held
    // read lock that is asked to become a write lock.
    if ((m_lockType & TS_LF_READWRITE) == TS_LF_READ && (flags & TS_LF_READWRITE) == TS_LF_READWRITE) {
        m_pendingWrite = true;
        *result = TS_S_ASYNC;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CCtfTextStore::GetStatus (TS_STATUS * status) {
    if (!status)
        return E_INVALIDARG;
    // No dynamic flag is set, so the store does not announce itself as read-only.
    status->dwDynamicFlags = 0;
    status->dwStaticFlags = TS_SS_REGIONS;
    return S_OK;
}

//============================================================================
// Text and selection
//============================================================================

HRESULT CCtfTextStore::QueryInsert (LONG start, LONG end, ULONG, LONG * resultStart, LONG * resultEnd) {
    // A valid range is returned unchanged and no lock is needed. The number of characters is not
    // looked at; InsertTextAtSelection applies the size limit.
    if (start < 0 || end < start || end > (LONG)Length() || !resultStart || !resultEnd)
        return E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return S_OK;
}

HRESULT CCtfTextStore::GetSelection (ULONG index, ULONG count, TS_SELECTION_ACP * selection, ULONG * fetched) {
    if (!selection || !fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!count)
        return S_OK;
    if (index != (ULONG)TS_DEFAULT_SELECTION && index > 1)
        return E_INVALIDARG;
    selection->acpStart = (LONG)m_selStart;
    selection->acpEnd = (LONG)m_selEnd;
    // For a selection of 3 to 7, an active end of 3 gives TS_AE_START and any other value
    // TS_AE_END; an interim character has no active end.
    selection->style.ase = m_interim ? TS_AE_NONE : m_activeEnd == m_selStart ? TS_AE_START : TS_AE_END;
    selection->style.fInterimChar = m_interim;
    *fetched = 1;
    return S_OK;
}

HRESULT CCtfTextStore::SetSelection (ULONG count, const TS_SELECTION_ACP * selection) {
    if (!selection || count != 1)
        return E_INVALIDARG;
    if (!WriteLocked())
        return TS_E_NOLOCK;
    LONG length = (LONG)Length();
    // Positions are limited rather than refused, and the end is taken no lower than the start: in
    // a document of 10 characters, 12 to 5 becomes 10 to 10.
    LONG start = std::min(std::max(selection->acpStart, 0L), length);
    LONG end = std::min(std::max(selection->acpEnd, start), length);
    m_selStart = (unsigned)start;
    m_selEnd = (unsigned)end;
    m_interim = selection->style.fInterimChar != FALSE;
    m_activeEnd = !m_interim && selection->style.ase == TS_AE_START ? m_selStart : m_selEnd;
    CtfModule & m = CtfGetModule();
    // During a composition the selection travels in the block that OnEndEdit posts, so no separate
    // record is made. The record is allocated only under these conditions and handed to CtfPost,
    // and it is not touched afterwards.
    if (!m_composing && m.enabled && !m.shuttingDown) {
        OsInputRecord * record = (OsInputRecord *)MEMALLOC(sizeof(OsInputRecord), MEM_ZERO);
        record->kind = OS_INPUT_IME_SELECTION;
        record->x = (int32_t)m_activeEnd;
        record->value = m_selStart;
        record->value2 = m_selEnd;
        CtfPost(OS_MSG_IME_FIRST, record);
    }
    return S_OK;
}

HRESULT CCtfTextStore::GetText (LONG start, LONG end, WCHAR * text, ULONG textSize, ULONG * textCount,
    TS_RUNINFO * runs, ULONG runSize, ULONG * runCount, LONG * next) {
    if (!ReadLocked())
        return TS_E_NOLOCK;
    if (!textCount || !runCount || !next)
        return E_INVALIDARG;
    *textCount = 0;
    *runCount = 0;
    *next = start;
    LONG length = (LONG)Length();
    // Only the document is read: an end past it or before the start is refused, not
    // taken as a count.
    if (start < 0 || start > length || (end != -1 && (end < start || end > length)))
        return TS_E_INVALIDPOS;
    // Reading at the very end is no error: the counts stay 0 and *next stays at start.
    if (start == length)
        return S_OK;
    // Without a buffer the full length of the range is reported. With one, the count shrinks to
    // its size and *next tells where to go on: in 10 characters, start 3, end -1 and room for 4
    // give a count of 4 and a next position of 7.
    ULONG count = (ULONG)((end == -1 ? length : end) - start);
    if (text) {
        count = std::min(count, textSize);
        memcpy(text, m_text.Ptr() + start, count * sizeof(WCHAR));
    }
    *textCount = count;
    // One plain run covers all the characters returned.
    if (runs && runSize) {
        runs[0].uCount = count;
        runs[0].type = TS_RT_PLAIN;
        *runCount = 1;
    }
    *next = start + (LONG)count;
    return S_OK;
}

HRESULT CCtfTextStore::SetText (DWORD, LONG start, LONG end, const WCHAR * text, ULONG count,
    TS_TEXTCHANGE * change) {
    if (!WriteLocked())
        return TS_E_NOLOCK;
    // Selects the range and lets InsertTextAtSelection replace it. In "abcdef", replacing 2 to 4
    // with "XYZ" gives "abXYZef", a selection of 2 to 5 and a change of start 2, old end 4 and new
    // end 5.
    LONG length = (LONG)Length();
    start = std::min(std::max(start, 0L), length);
    end = std::min(std::max(end, start), length);
    m_selStart = (unsigned)start;
    m_selEnd = (unsigned)end;
    m_interim = false;
    return InsertTextAtSelection(TS_IAS_NOQUERY, text, count, nullptr, nullptr, change);
}

HRESULT CCtfTextStore::InsertTextAtSelection (DWORD flags, const WCHAR * text, ULONG count, LONG * start,
    LONG * end, TS_TEXTCHANGE * change) {
    // TS_IAS_NOQUERY asks for the insertion alone and so needs a text; it contradicts
    // TS_IAS_QUERYONLY, which asks for no insertion.
    if (((flags & TS_IAS_NOQUERY) && !text) || ((flags & TS_IAS_NOQUERY) && (flags & TS_IAS_QUERYONLY)))
        return E_INVALIDARG;
    if (!WriteLocked())
        return TS_E_NOLOCK;
    // A query reports the present selection as the place of the insertion and changes nothing.
    if (flags & TS_IAS_QUERYONLY) {
        if (start)
            *start = (LONG)m_selStart;
        if (end)
            *end = (LONG)m_selEnd;
        return S_OK;
    }
    // MirrorText can shorten the document without moving the selection, so both ends are limited
    // again: a selection of 8 to 12 in a document now 10 long is replaced as 8 to 10.
    unsigned oldEnd = std::min(m_selEnd, Length());
    unsigned first = std::min(m_selStart, oldEnd);
    // The replaced characters make room first: with 65530 characters, 10 of them selected, 65520
    // remain and up to 16 may come in. Comparing count with the room left, instead of adding it to
    // the length, keeps a huge count from overflowing.
    if ((count && !text) || count > CTF_MAX_TEXT - (Length() - (oldEnd - first)))
        return E_INVALIDARG;
    ImeReplaceText(m_text, first, oldEnd, text, count);
    m_selStart = first;
    m_selEnd = first + count;
    if (!(flags & TS_IAS_NOQUERY)) {
        if (start)
            *start = (LONG)first;
        if (end)
            *end = (LONG)(first + count);
    }
    if (change) {
        change->acpStart = (LONG)first;
        change->acpOldEnd = (LONG)oldEnd;
        change->acpNewEnd = (LONG)(first + count);
    }
    m_layoutChanged = true;
    return S_OK;
}

HRESULT CCtfTextStore::GetFormattedText (LONG start, LONG end, IDataObject ** data) {
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    LONG length = (LONG)Length();
    if (end == -1)
        end = length;
    if (start < 0 || start > length || end < start || end > length)
        return TS_E_INVALIDPOS;
    // The object gets its own copy of the characters, so it stays usable after the lock has ended
    // and the document has changed.
    return CCtfDataObject::Create(m_text.Ptr() + start, (unsigned)(end - start), data);
}

HRESULT CCtfTextStore::GetEmbedded (LONG, REFGUID, REFIID, IUnknown **) {
    return E_NOTIMPL;
}

HRESULT CCtfTextStore::QueryInsertEmbedded (const GUID *, const FORMATETC *, BOOL * insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = FALSE;
    return S_OK;
}

HRESULT CCtfTextStore::InsertEmbedded (DWORD, LONG, LONG, IDataObject *, TS_TEXTCHANGE *) {
    return E_NOTIMPL;
}

HRESULT CCtfTextStore::InsertEmbeddedAtSelection (DWORD, IDataObject *, LONG *, LONG *, TS_TEXTCHANGE *) {
    return E_NOTIMPL;
}

//============================================================================
// Attributes
//============================================================================

void CCtfTextStore::ClearRequests () {
    for (Attribute & a : m_attrs) {
        VariantClear(&a.value);
        a.requested = false;
    }
}

void CCtfTextStore::Request (ULONG count, const TS_ATTRID * attrs) {
    // Each request replaces the one before. Attributes the store does not know are passed over
    // without an error, and a null list just clears the marks.
    ClearRequests();
    for (ULONG i = 0; attrs && i < count; ++i) {
        for (Attribute & a : m_attrs) {
            if (a.guid == attrs[i]) {
                a.requested = true;
                a.value = a.defaultValue;   // VT_I4 and VT_BOOL: nothing to copy deeply
            }
        }
    }
}

HRESULT CCtfTextStore::RequestSupportedAttrs (DWORD, ULONG count, const TS_ATTRID * attrs) {
    Request(count, attrs);
    return S_OK;
}

HRESULT CCtfTextStore::RequestAttrsAtPosition (LONG position, ULONG count, const TS_ATTRID * attrs, DWORD) {
    if (position < 0 || position > (LONG)Length())
        return TS_E_INVALIDPOS;
    Request(count, attrs);
    return S_OK;
}

HRESULT CCtfTextStore::RequestAttrsTransitioningAtPosition (LONG, ULONG, const TS_ATTRID *, DWORD) {
    return E_NOTIMPL;
}

HRESULT CCtfTextStore::FindNextAttrTransition (LONG, LONG, ULONG, const TS_ATTRID *, DWORD, LONG *, BOOL *,
    LONG *) {
    return E_NOTIMPL;
}

HRESULT CCtfTextStore::RetrieveRequestedAttrs (ULONG count, TS_ATTRVAL * values, ULONG * fetched) {
    if (!fetched || (count && !values))
        return E_INVALIDARG;
    ULONG given = 0;
    for (Attribute & a : m_attrs) {
        if (given == count)
            break;
        if (!a.requested)
            continue;
        // The value moves to the caller, who then owns it; the store's variant is initialised
        // again rather than cleared, so that a value given away is not released here. Marked
        // entries that do not fit into count stay marked for a later call.
        TS_ATTRVAL & out = values[given++];
        out.idAttr = a.guid;
        out.dwOverlapId = 0;
        out.varValue = a.value;
        VariantInit(&a.value);
        a.requested = false;
    }
    *fetched = given;
    return S_OK;
}

//============================================================================
// Layout
//============================================================================

HRESULT CCtfTextStore::GetEndACP (LONG * end) {
    // Either kind of lock will do here, since only the length is read.
    if (!m_locked)
        return TS_E_NOLOCK;
    if (!end)
        return E_INVALIDARG;
    *end = (LONG)Length();
    return S_OK;
}

HRESULT CCtfTextStore::GetActiveView (TsViewCookie * view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

HRESULT CCtfTextStore::GetACPFromPoint (TsViewCookie, const POINT *, DWORD, LONG *) {
    return E_NOTIMPL;
}

HRESULT CCtfTextStore::GetTextExt (TsViewCookie view, LONG, LONG, RECT * rect, BOOL * clipped) {
    if (!rect || !clipped || view != 0)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    // Whatever range is asked for, the text service places its window at the caret.
    RECT client;
    GetClientRect(m_window, &client);
    *clipped = m_caret.left < client.left || m_caret.top < client.top || m_caret.right > client.right
        || m_caret.bottom > client.bottom;
    *rect = m_caret;
    // A RECT is passed as its two corner points, hence the 2, and the null target stands for the
    // screen. The clipping test above has to come first, while the caret is still in client
    // coordinates.
    MapWindowPoints(m_window, nullptr, (POINT *)rect, 2);
    return S_OK;
}

HRESULT CCtfTextStore::GetScreenExt (TsViewCookie view, RECT * rect) {
    if (!rect)
        return E_INVALIDARG;
    *rect = RECT();
    if (view != 0)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    GetClientRect(m_window, rect);
    MapWindowPoints(m_window, nullptr, (POINT *)rect, 2);
    return S_OK;
}

HRESULT CCtfTextStore::GetWnd (TsViewCookie view, HWND * window) {
    if (view != 0 || !window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

//============================================================================
// Composition
//============================================================================

HRESULT CCtfTextStore::OnStartComposition (ITfCompositionView *, BOOL * ok) {
    // A start during a composition that is already followed leaves its state alone; it is accepted
    // all the same.
    if (!m_composing) {
        m_composing = true;
        m_hasAttributes = false;
        m_interim = false;
    }
    if (ok)
        *ok = TRUE;
    return S_OK;
}

HRESULT CCtfTextStore::OnUpdateComposition (ITfCompositionView * composition, ITfRange * range) {
    LONG oldStart, oldLength, start, length;
    // The composition still reports the extent it had, while range is the new one. If either
    // cannot be read, the state stays as it was.
    if (!range || !Extent(composition, &oldStart, &oldLength) || !Extent(range, &start, &length))
        return S_OK;
    // A range beyond the document is clamped to it.
    LONG documentLength = (LONG)Length();
    start = std::min(std::max(start, 0L), documentLength);
    // Start is limited first, so that the remainder is never negative: in a document of 10, a
    // range at 8 with length 5 keeps 2 characters.
    length = std::min(std::max(length, 0L), documentLength - start);
    // The composition gave up characters at its front, so the active end must not stay before what
    // is left: going from start 4, length 6 to start 7, length 3 moves an active end of 5 to 7.
    if (start > oldStart && length < oldLength)
        m_activeEnd = std::max(m_activeEnd, (unsigned)start);
    const wchar_t * at = m_text.Ptr() + start;
    if ((unsigned)length == m_compLength && !memcmp(at, m_compString, m_compLength * sizeof(wchar_t)))
        return S_OK;
    // The cut to CTF_MAX_COMP comes before the copy, which leaves room for the terminator;
    // m_compEnd then follows the shortened length.
    m_compLength = std::min((unsigned)length, CTF_MAX_COMP);
    memcpy(m_compString, at, m_compLength * sizeof(wchar_t));
    m_compString[m_compLength] = 0;
    m_compStart = (unsigned)start;
    m_compEnd = m_compStart + m_compLength;
    return S_OK;
}

HRESULT CCtfTextStore::OnEndComposition (ITfCompositionView * composition) {
    LONG start = 0, length = 0;
    if (Extent(composition, &start, &length)) {
        LONG documentLength = (LONG)Length();
        start = std::min(std::max(start, 0L), documentLength);
        length = std::min(std::max(length, 0L), documentLength - start);
    }
    if (length)
        m_activeEnd = m_selEnd;
    m_composing = false;
    // Both ends collapse to the position after the composed text: start 4 and length 3 leave 7.
    // With the length at 0, OnEndEdit finds no positions to build runs from.
    m_compStart = m_compEnd = (unsigned)(start + length);
    m_compLength = 0;
    m_compString[0] = 0;
    m_hasAttributes = false;
    m_interim = false;
    return S_OK;
}

void CCtfTextStore::ScanAttributes (ITfContext * context, TfEditCookie cookie, ITfEditRecord * record) {
    // Asks the record for the ranges whose display attribute changed in this edit, then splits
    // each into parts by the property's own ranges. The attribute of a part is written to the
    // table once per document position.
    const GUID * wanted[] = { &GUID_PROP_ATTRIBUTE };
    IEnumTfRanges * changed = nullptr;
    if (!record || !context || FAILED(record->GetTextAndPropertyUpdates(0, wanted, 1, &changed)) || !changed)
        return;
    ITfProperty * property = nullptr;
    if (FAILED(context->GetProperty(GUID_PROP_ATTRIBUTE, &property)) || !property) {
        changed->Release();
        return;
    }
    // Declared outside both loops on purpose: a part without a readable attribute takes the value
    // of the part before it, also across changed ranges; IME_ATTR_OTHER applies until the first
    // one is read.
    uint32_t attribute = IME_ATTR_OTHER;
    ITfRange * range = nullptr;
    ULONG fetched = 0;
    unsigned ranges = 0;
    while (ranges < CTF_MAX_RANGES && changed->Next(1, &range, &fetched) == S_OK && fetched == 1 && range) {
        IEnumTfRanges * inner = nullptr;
        if (SUCCEEDED(property->EnumRanges(cookie, &inner, range)) && inner) {
            ITfRange * part = nullptr;
            // The counter runs on over all changed ranges instead of starting anew for each, so
            // CTF_MAX_RANGES bounds the whole scan.
            while (++ranges < CTF_MAX_RANGES && inner->Next(1, &part, &fetched) == S_OK && fetched == 1 && part) {
                // A range without a readable attribute keeps the one before it.
                ReadAttribute(property, cookie, part, &attribute);
                LONG start, length;
                // A part that reaches past the composition is left out entirely. The sum is formed
                // in 64 bits because start and length come from outside and could overflow a LONG.
                if (Extent(part, &start, &length) && start >= 0 && length > 0
                    && (int64_t)start + length <= (int64_t)m_compEnd) {
                    // Positions past the attribute table get no entry.
                    for (LONG p = start; p < start + length && p < (LONG)CTF_MAX_ATTRS; ++p)
                        m_attributes[p] = attribute;
                    m_hasAttributes = true;
                }
                part->Release();
            }
            inner->Release();
        }
        range->Release();
    }
    property->Release();
    changed->Release();
}

void CCtfTextStore::OnEndEdit (void * data, ITfContext * context, TfEditCookie cookie, ITfEditRecord * record) {
    CCtfTextStore & store = *(CCtfTextStore *)data;
    store.ScanAttributes(context, cookie, record);
    // Nothing is posted during shutdown, so the block is not even built.
    if (CtfGetModule().shuttingDown)
        return;

    ImeRun runs[CTF_MAX_ATTRS];
    unsigned runCount = 0;
    if (store.m_hasAttributes) {
        // Limiting the end to the table also bounds the runs: each position adds at most one, so
        // the array of CTF_MAX_ATTRS cannot overflow.
        unsigned end = std::min(store.m_compStart + store.m_compLength, CTF_MAX_ATTRS);
        for (unsigned p = store.m_compStart; p < end; ++p) {
            uint32_t attribute = store.m_attributes[p];
            // Neighbours with the same attribute are joined, and the end of a run is exclusive.
            // Positions 4 to 8 with attributes 1, 1, 2, 2, 2 give the runs 4 to 6 with 1 and 6 to
            // 9 with 2.
            if (runCount && runs[runCount - 1].end == p && runs[runCount - 1].attribute == attribute)
                ++runs[runCount - 1].end;
            else
                runs[runCount++] = ImeRun{ p, p + 1, attribute };
        }
    }
    ImeCompositionHeader header = {};
    header.start = store.m_selStart;
    header.end = store.m_selEnd;
    header.caret = store.m_activeEnd;
    header.composing = store.m_composing;
    header.interim = store.m_interim;
    header.runCount = runCount;
    CtfPost(0x8005, ImeMakeCompositionBlock(header, store.m_text, runs));
}

//============================================================================
// Mirror
//============================================================================

void CCtfTextStore::MirrorText (const wchar_t text[], unsigned count) {
    if (m_locked)
        return;
    // Marked as a write lock during the copy: a RequestLock arriving meanwhile is refused, and
    // because only a read lock lets a write be postponed, no pending write is left behind that
    // nobody would grant.
    m_locked = true;
    m_lockType = TS_LF_READWRITE;
    // The count includes the terminator, hence the limit of one above CTF_MAX_TEXT.
    ImeAssignText(m_text, text, std::min(count, CTF_MAX_TEXT + 1));
    m_locked = false;
    m_lockType = 0;
}

void CCtfTextStore::MirrorSelection (unsigned caret, unsigned a, unsigned b) {
    if (m_locked)
        return;
    // The caret is stored as given, while the two ends may come in either order: 7 and 3 become 3
    // to 7.
    m_activeEnd = caret;
    m_selStart = std::min(a, b);
    m_selEnd = std::max(a, b);
}

void CCtfTextStore::MirrorCaretRect (const RECT & rect) {
    m_caret = rect;
}

//============================================================================
// Data object
//============================================================================

HRESULT CCtfDataObject::Create (const wchar_t text[], unsigned count, IDataObject ** out) {
    *out = nullptr;
    CCtfDataObject * object = new CCtfDataObject();
    // Three characters take (3 + 1) * 2 = 8 bytes. A range without text allocates nothing and
    // leaves m_bytes at 0.
    if (text && count) {
        object->m_bytes = (count + 1) * sizeof(wchar_t);
        object->m_text = GlobalAlloc(GMEM_FIXED, object->m_bytes);
        if (!object->m_text) {
            object->Release();
            return E_OUTOFMEMORY;
        }
        memcpy((void *)object->m_text, text, count * sizeof(wchar_t));
        ((wchar_t *)object->m_text)[count] = 0;
    }
    // The query raises the count from 1 to 2 and the Release below takes it back to 1, the
    // caller's reference; had the query failed, that Release would free the object.
    HRESULT hr = object->QueryInterface(IID_IDataObject, (void **)out);
    object->Release();
    return hr;
}

CCtfDataObject::~CCtfDataObject () {
    if (m_text)
        GlobalFree(m_text);
}

HRESULT CCtfDataObject::GetData (FORMATETC * format, STGMEDIUM * medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return E_INVALIDARG;
    // A null pUnkForRelease makes the receiver free the block itself, as ReleaseStgMedium does.
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, m_bytes);
    if (!medium->hGlobal)
        return E_OUTOFMEMORY;
    // Has to be set before GetDataHere, which refuses a medium whose tymed lacks TYMED_HGLOBAL.
    medium->tymed = TYMED_HGLOBAL;
    HRESULT hr = GetDataHere(format, medium);
    if (FAILED(hr)) {
        // The caller owns the medium only on success: the block would be lost.
        GlobalFree(medium->hGlobal);
        medium->hGlobal = nullptr;
        medium->tymed = TYMED_NULL;
    }
    return hr;
}

HRESULT CCtfDataObject::GetDataHere (FORMATETC * format, STGMEDIUM * medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return DV_E_CLIPFORMAT;
    if (!(medium->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    void * at = GlobalLock(medium->hGlobal);
    if (!at)
        return E_FAIL;
    HRESULT hr = S_OK;
    // The block may come from the caller, so its size is checked before the copy; a larger one is
    // fine. The result is held in hr so that the unlock runs in each case.
    if (GlobalSize(medium->hGlobal) < m_bytes)
        hr = STG_E_MEDIUMFULL;
    else if (m_bytes)
        memcpy(at, (const void *)m_text, m_bytes);
    GlobalUnlock(medium->hGlobal);
    return hr;
}

HRESULT CCtfDataObject::QueryGetData (FORMATETC * format) {
    if (!format || !(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    // tymed is a set of bits, so a caller that accepts several media gets S_OK as long as
    // TYMED_HGLOBAL is among them.
    return format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
}

HRESULT CCtfDataObject::GetCanonicalFormatEtc (FORMATETC *, FORMATETC * out) {
    if (!out)
        return E_INVALIDARG;
    // The structure returned names no target device, and the return code says that the caller's
    // own format is as good as this one.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CCtfDataObject::SetData (FORMATETC *, STGMEDIUM *, BOOL) {
    return E_NOTIMPL;
}

HRESULT CCtfDataObject::EnumFormatEtc (DWORD, IEnumFORMATETC **) {
    return E_NOTIMPL;
}

HRESULT CCtfDataObject::DAdvise (FORMATETC *, DWORD, IAdviseSink *, DWORD *) {
    return E_NOTIMPL;
}

HRESULT CCtfDataObject::DUnadvise (DWORD) {
    return E_NOTIMPL;
}

HRESULT CCtfDataObject::EnumDAdvise (IEnumSTATDATA **) {
    return E_NOTIMPL;
}
