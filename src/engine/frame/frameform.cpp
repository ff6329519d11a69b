// Forms: named placement templates. Each form has a design size and a run of controls
// in one global table; a control places the child of a bound frame that has its name
// (controls from a file) or its child code (controls from code). Positions are measured
// from the top-left corner of the parent, or of the screen with S, y growing downward.
//
// Form files come from the archive: values that do not fit their 16-bit fields are
// clamped and logged, duplicate hashes and missing design sizes logged, never asserted.
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"

namespace {

const int      FRAME_FORM_LOG        = 2;
// Shares the flags word with the placement letters and tells FrameFormApply how to read the key.
const uint32_t FRAME_FORM_FROM_CODE  = 0x80000000;
const uint32_t FRAME_FORM_NONE       = 0xFFFFFFFF;
const unsigned FRAME_FORM_CTL_MAX    = 0xFFFF;      // first index and count are 16-bit

// The form owns the entries from firstCtl up to, but not including, firstCtl + ctlCount in
// s_ctlSpecs.
struct FrameDlgSpec {
    uint32_t hash;
    uint16_t width, height;             // design size
    uint16_t firstCtl;
    uint16_t ctlCount;
};

struct FrameCtlSpec {
    uint32_t key;                       // name hash, or the child code (from code)
    // Leads from a bound frame's control back to its form, whose index may shift as others are
    // inserted.
    uint32_t formHash;
    uint32_t flags;                     // FRAME_FORM_*, FRAME_FORM_FROM_CODE
    int16_t  x, y;
    uint16_t width, height;
    uint16_t minWidth, minHeight;
};

TArray<FrameDlgSpec> s_dlgSpecs;        // sorted by hash
// Only ever appended to: bound frames keep indices into it, so moving or removing an entry would
// rebind them to another control.
TArray<FrameCtlSpec> s_ctlSpecs;

// The index of the first form whose hash is not below hash.
unsigned LowerBound (uint32_t hash) {
    unsigned lo = 0;
    unsigned hi = s_dlgSpecs.Count();
    // Forms before lo have smaller hashes, and those from hi on do not. For 20 in {10, 20, 30}:
    // mid 1 sets hi to 1, mid 0 sets lo to 1, and 1 is returned. With no match the result is the
    // place to insert.
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (s_dlgSpecs[mid].hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pointer holds only until the next InsertForm, which may move the array's entries.
FrameDlgSpec * FindForm (uint32_t hash) {
    const unsigned index = LowerBound(hash);
    return index < s_dlgSpecs.Count() && s_dlgSpecs[index].hash == hash ? &s_dlgSpecs[index] : nullptr;
}

// The caller has checked that the hash is new and that the control count fits 16 bits. The run
// starts at the table's present end, so the form's controls must be appended before another form
// adds its own; the caller also sets ctlCount.
FrameDlgSpec * InsertForm (uint32_t hash) {
    const unsigned index = LowerBound(hash);
    FrameDlgSpec * form = s_dlgSpecs.InsertAt(index);
    *form = { hash, 0, 0, (uint16_t)s_ctlSpecs.Count(), 0 };
    return form;
}

// A file's value clamped to its field, with a log line when it did not fit.
int FitValue (int value, int lo, int hi, const wchar_t form[], const wchar_t key[], unsigned index) {
    if (value >= lo && value <= hi)
        return value;
    const int fitted = value < lo ? lo : hi;
    LogMsgW(FRAME_FORM_LOG, L"Frame: Value %u of '%s' in form '%s' is out of range (%d), clamped to %d",
        index, key, form, value, fitted);
    return fitted;
}

// Clamping gives 0 for -5 and 65535 for 70000, where a plain cast would give 65531 and 4464.
uint16_t ReadUnsigned (HProfile profile, const wchar_t form[], const wchar_t key[], unsigned index) {
    // Read signed, so that a negative text is seen as out of range rather than wrapped.
    const int value = ProfileGetInt(profile, form, key, 0, index);
    return (uint16_t)FitValue(value, 0, 0xFFFF, form, key, index);
}

int16_t ReadSigned (HProfile profile, const wchar_t form[], const wchar_t key[], unsigned index) {
    const int value = ProfileGetInt(profile, form, key, 0, index);
    return (int16_t)FitValue(value, -0x8000, 0x7FFF, form, key, index);
}

// Order, case and repeats do not matter. A text without known letters gives 0, which centres the
// control on both axes.
uint32_t ParseLetters (const wchar_t text[]) {
    uint32_t flags = 0;
    for (; *text; ++text) {
        switch (*text) {
            case L'B': case L'b': flags |= FRAME_FORM_BOTTOM; break;
            case L'L': case L'l': flags |= FRAME_FORM_LEFT;   break;
            case L'R': case L'r': flags |= FRAME_FORM_RIGHT;  break;
            case L'S': case L's': flags |= FRAME_FORM_SCREEN; break;
            case L'T': case L't': flags |= FRAME_FORM_TOP;    break;
            default: break;     // other characters carry nothing
        }
    }
    return flags;
}

// The values of a key are, by index, x, y, width, height, letters, minimum width and minimum
// height. Key and formHash are left alone, so a reload keeps the control's identity.
void ReadControl (HProfile profile, const wchar_t form[], const wchar_t key[], const FrameDlgSpec & dlg, FrameCtlSpec * ctl) {
    ctl->flags = ParseLetters(ProfileGetString(profile, form, key, L"", 4));
    if (!(ctl->flags & FRAME_FORM_SCREEN)) {
        // Only a control held to the left alone does without the design width; right-aligned,
        // centred and stretched ones are all computed from it. The control is read even when the
        // message is logged.
        if ((ctl->flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) != FRAME_FORM_LEFT && !dlg.width)
            LogMsgW(FRAME_FORM_LOG, L"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key, form);
        if ((ctl->flags & (FRAME_FORM_BOTTOM | FRAME_FORM_TOP)) != FRAME_FORM_TOP && !dlg.height)
            LogMsgW(FRAME_FORM_LOG, L"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key, form);
    }
    ctl->x         = ReadSigned(profile, form, key, 0);
    ctl->y         = ReadSigned(profile, form, key, 1);
    ctl->width     = ReadUnsigned(profile, form, key, 2);
    ctl->height    = ReadUnsigned(profile, form, key, 3);
    ctl->minWidth  = ReadUnsigned(profile, form, key, 5);
    ctl->minHeight = ReadUnsigned(profile, form, key, 6);
}

// A first load adds the form and appends its controls. A reload overwrites known forms and
// controls in place, so indices held by frames stay good; new forms and keys are ignored, and
// controls gone from the file keep their old values.
void LoadSection (HProfile profile, const wchar_t form[], bool reload) {
    const uint32_t hash = StrHashI(form);
    FrameDlgSpec * dlg = FindForm(hash);
    if (reload) {
        if (!dlg)
            return;
    }
    else if (dlg) {
        LogMsgW(FRAME_FORM_LOG, L"Frame: Form '%s' hashes to same value as an existing form.", form);
        return;
    }
    else if (s_ctlSpecs.Count() > FRAME_FORM_CTL_MAX) {
        LogMsgW(FRAME_FORM_LOG, L"Frame: Form '%s' refused: the control table is full", form);
        return;
    }
    else
        dlg = InsertForm(hash);
    dlg->width = ReadUnsigned(profile, form, L"DefSize", 0);
    dlg->height = ReadUnsigned(profile, form, L"DefSize", 1);
    const FrameDlgSpec copy = *dlg;     // the form array does not change below

    TArray<uint32_t> keys;
    HProfKeyEnum keyEnum = ProfileKeyEnumCreate(profile, form);
    while (const wchar_t * key = keyEnum ? ProfileKeyEnumNext(keyEnum) : nullptr) {
        // The design size shares the section with the controls and must not become one.
        if (!StrCmpI(key, L"DefSize"))
            continue;
        const uint32_t keyHash = StrHashI(key);
        FrameCtlSpec * ctl = nullptr;
        if (reload) {
            // The search stays within the form's own run, because other forms may use the same
            // key.
            for (unsigned index = copy.firstCtl; index < (unsigned)copy.firstCtl + copy.ctlCount; ++index) {
                if (s_ctlSpecs[index].key == keyHash) {
                    ctl = &s_ctlSpecs[index];
                    break;
                }
            }
            if (!ctl)
                continue;
        }
        else {
            // The first of two keys with equal hashes is kept, as a lookup by hash could not tell
            // them apart.
            bool repeated = false;
            for (unsigned index = 0; index < keys.Count() && !repeated; ++index)
                repeated = keys[index] == keyHash;
            if (repeated) {
                LogMsgW(FRAME_FORM_LOG, L"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
                    key, form);
                continue;
            }
            if (s_ctlSpecs.Count() >= FRAME_FORM_CTL_MAX) {
                LogMsgW(FRAME_FORM_LOG, L"Frame: Control '%s' in form '%s' refused: the control table is full", key, form);
                continue;
            }
            // Added only after both refusals, so the number of keys equals the number of controls
            // appended and can serve as ctlCount.
            keys.Add(keyHash);
            ctl = s_ctlSpecs.New();
            *ctl = {};
            ctl->key = keyHash;
            ctl->formHash = hash;
        }
        ReadControl(profile, form, key, copy, ctl);
    }
    if (keyEnum)
        ProfileKeyEnumClose(keyEnum);
    // The count is known only now. On a reload the run keeps its length.
    if (!reload)
        FindForm(hash)->ctlCount = (uint16_t)keys.Count();
}

const FrameCtlSpec * GetControl (const Frame * frame) {
    const uint32_t index = frame->form.m_ctlSpec;
    if (index == FRAME_FORM_NONE)
        return nullptr;
    ASSERT(index < s_ctlSpecs.Count());
    return &s_ctlSpecs[index];
}

// Each half by integer division, as the design tools computed it.
int Centred (int pos, int ctlSize, int refSize, int formSize, int frameSize) {
    // Keeps the distance between the control's centre and the form's centre. With pos 10, control
    // 40, reference 200, form 100 and frame 40 this is 20 + 100 + 10 - 50 - 20 = 60. Summing
    // before halving could shift odd sizes by a pixel: 5 / 2 + 5 / 2 is 4, not 5.
    return ctlSize / 2 + refSize / 2 + pos - formSize / 2 - frameSize / 2;
}

int AtLeastOne (int value) {
    return value < 1 ? 1 : value;
}

// The size that stands in for the form's design size at run time: the parent, or with S the
// screen, rounded to whole units.
FrameSizeI Reference (const FrameCtlSpec & ctl, const FrameSizeI & parentSize) {
    if (!(ctl.flags & FRAME_FORM_SCREEN))
        return parentSize;
    float w, h;
    FrameScreenGetUnits(&w, &h);
    return { MathRoundToInt(w), MathRoundToInt(h) };
}

// The frame's control with its form and the size it is placed against; null without one.
const FrameCtlSpec * GetPlacing (const Frame * frame, const FrameSizeI & parentSize, const FrameDlgSpec ** form,
    FrameSizeI * reference) {
    const FrameCtlSpec * ctl = GetControl(frame);
    if (!ctl)
        return nullptr;
    *form = FindForm(ctl->formHash);
    // Holds because forms are never removed once a control refers to them.
    ASSERT(*form);
    *reference = Reference(*ctl, parentSize);
    return ctl;
}

} // namespace

void FrameFormsLoadFile (const wchar_t filename[], bool reload) {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, filename)) {
        // A name that yields an archive file id is logged as that number and not as text.
        if (const uint32_t fileId = ExtractArchiveFileId(filename, nullptr))
            LogMsg(FRAME_FORM_LOG, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsgW(FRAME_FORM_LOG, L"Frame: Failed to load form file %s", filename);
        ProfileClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar_t * form = ProfileSectionEnumNext(sections))
        LoadSection(profile, form, reload);
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
}

// The first registration of a name wins and later ones return silently, so the call can be
// repeated for each frame that uses the form. Values are cast and not clamped, so they must fit
// the 16-bit fields.
void FrameFormRegisterSpec (const wchar_t formName[], const FrameSizeI & designSize, unsigned count,
    const FrameFormControl controls[]) {
    const uint32_t hash = StrHashI(formName);
    if (FindForm(hash))
        return;
    // All or nothing, unlike a file's controls: with 65530 entries in the table, 5 more fit and 6
    // refuse the whole form.
    if (s_ctlSpecs.Count() + count > FRAME_FORM_CTL_MAX) {
        LogMsgW(FRAME_FORM_LOG, L"Frame: Form '%s' refused: the control table is full", formName);
        return;
    }
    FrameDlgSpec * dlg = InsertForm(hash);
    dlg->width = (uint16_t)designSize.w;
    dlg->height = (uint16_t)designSize.h;
    dlg->ctlCount = (uint16_t)count;
    for (unsigned index = 0; index < count; ++index) {
        const FrameFormControl & src = controls[index];
        FrameCtlSpec * ctl = s_ctlSpecs.New();
        *ctl = { src.childCode, hash, src.flags | FRAME_FORM_FROM_CODE, (int16_t)src.x, (int16_t)src.y,
            (uint16_t)src.width, (uint16_t)src.height, (uint16_t)src.minWidth, (uint16_t)src.minHeight };
    }
}

// Binds only the children that exist now; one created later needs another call. An unknown form
// changes nothing, and children the new form does not mention keep their earlier binding.
void FrameFormApply (Frame * frame, const wchar_t formName[]) {
    const uint32_t hash = StrHashI(formName);
    const FrameDlgSpec * dlg = FindForm(hash);
    if (!dlg)
        return;
    frame->form.m_formHash = hash;
    const unsigned first = dlg->firstCtl;
    const unsigned end = first + dlg->ctlCount;
    for (unsigned index = first; index < end; ++index) {
        const FrameCtlSpec & ctl = s_ctlSpecs[index];
        // The key is a child code or a name hash depending on where the control came from, so the
        // two need different lookups.
        Frame * child = (ctl.flags & FRAME_FORM_FROM_CODE) ? FrameRelationFindChild(frame, ctl.key)
                                                          : FrameRelationFindNamed(frame, ctl.key);
        if (!child)
            continue;
        // An index is stored because a pointer would go stale when the table grows.
        child->form.m_ctlSpec = index;
        FrameRectQueue(child, false);
    }
}

// Answers for the frame the form was applied to, not for a child placed by one of its controls.
FrameSizeI FrameFormGetDesignSize (const Frame * frame) {
    if (frame->form.m_formHash == FRAME_FORM_NONE)
        return { 0, 0 };
    const FrameDlgSpec * dlgSpec = FindForm(frame->form.m_formHash);
    ASSERT(dlgSpec);
    return { dlgSpec->width, dlgSpec->height };
}

// The minimum size is reported apart; FrameFormGetSize does not apply it.
FrameSizeI FrameFormGetLimit (const Frame * frame) {
    const FrameCtlSpec * ctl = GetControl(frame);
    return ctl ? FrameSizeI{ ctl->minWidth, ctl->minHeight } : FrameSizeI{ 0, 0 };
}

// Tells an unbound frame from one placed at 0, 0, since FrameFormGetPosition returns the same
// point for both.
bool FrameFormHasControl (const Frame * frame) {
    return frame->form.m_ctlSpec != FRAME_FORM_NONE;
}

FramePointI FrameFormGetPosition (const Frame * frame, const FramePointI & parentOffset, const FrameSizeI & parentSize,
    const FrameSizeI & frameSize) {
    const FrameDlgSpec * form;
    FrameSizeI R;
    const FrameCtlSpec * ctl = GetPlacing(frame, parentSize, &form, &R);
    if (!ctl)
        return { 0, 0 };
    FramePointI pos;
    // Left is tested first, so a control with both L and R keeps its x and FrameFormGetSize does
    // the stretching. R alone keeps the gap to the right edge: x 150 and width 40 in a form of 200
    // leave 10; in a parent of 300 a frame of 40 lands at 150 + 40 + 300 - 200 - 40 = 250 and ends
    // at 290.
    if (ctl->flags & FRAME_FORM_LEFT)
        pos.x = ctl->x;
    else if (ctl->flags & FRAME_FORM_RIGHT)
        pos.x = ctl->x + ctl->width + R.w - form->width - frameSize.w;
    else
        pos.x = Centred(ctl->x, ctl->width, R.w, form->width, frameSize.w);
    // The vertical axis is decided on its own, so L without T or B gives a fixed x and a centred
    // y.
    if (ctl->flags & FRAME_FORM_TOP)
        pos.y = ctl->y;
    else if (ctl->flags & FRAME_FORM_BOTTOM)
        pos.y = ctl->y + ctl->height + R.h - form->height - frameSize.h;
    else
        pos.y = Centred(ctl->y, ctl->height, R.h, form->height, frameSize.h);
    // So far the position is in screen coordinates; taking off the parent's offset makes it
    // relative to the parent like the others. Screen x 500 with the parent at 120 gives 380.
    if (ctl->flags & FRAME_FORM_SCREEN) {
        pos.x -= parentOffset.x;
        pos.y -= parentOffset.y;
    }
    return pos;
}

FrameSizeI FrameFormGetSize (const Frame * frame, const FrameSizeI & parentSize) {
    const FrameDlgSpec * form;
    FrameSizeI R;
    const FrameCtlSpec * ctl = GetPlacing(frame, parentSize, &form, &R);
    if (!ctl)
        return { 0, 0 };
    FrameSizeI size = { ctl->width, ctl->height };
    const uint32_t across = FRAME_FORM_LEFT | FRAME_FORM_RIGHT;
    // Both letters keep both margins: width 100 in a form of 200 becomes 200 in a parent of 300.
    // In a parent of 90 the sum is -10 and is raised to 1. A width of 0 is not stretched and stays
    // 0.
    if (size.w && (ctl->flags & across) == across)
        size.w = AtLeastOne(size.w + R.w - form->width);
    const uint32_t upDown = FRAME_FORM_TOP | FRAME_FORM_BOTTOM;
    if (size.h && (ctl->flags & upDown) == upDown)
        size.h = AtLeastOne(size.h + R.h - form->height);
    return size;
}

//===========================================================================
// Public calls
//===========================================================================
void FrameFormsLoad (const wchar_t filename[]) {
    ASSERT(filename);
    FrameFormsLoadFile(filename, false);
}

// An id of 0 applies the form to the root frame.
void FrameSetName (FrameId frameId, const wchar_t formName[]) {
    ASSERT(formName);
    FrameFormApply(frameId ? FrameFromId(frameId) : FrameGetRoot(), formName);
}

void FrameFormRegister (FrameId frameId, const wchar_t formName[], const FrameSizeI & designSize, unsigned count,
    const FrameFormControl controls[]) {
    ASSERT(frameId);
    ASSERT(formName);
    ASSERT(count);
    ASSERT(controls);
    // Registration comes first because FrameFormApply ignores unknown forms. If the name was
    // already taken, the frame gets the controls registered earlier, not these.
    FrameFormRegisterSpec(formName, designSize, count, controls);
    FrameFormApply(FrameFromId(frameId), formName);
}
