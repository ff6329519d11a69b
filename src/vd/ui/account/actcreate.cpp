// The account creation wizard (see account.h) with the row mechanism, buttons, side art
// and field helpers that the account wizards share (actwizard.h).
#include "vd/ui/account/account.h"
#include <cstring>
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uitip.h"
#include "vd/ui/uilocal.h"

//===========================================================================
// Rows
//===========================================================================
void ActWizardRefresh (FrameId frame, const ActWizardRow rows[], unsigned count, int state, bool hasNext) {
    // Rows are created lazily, on the first refresh whose state is in their mask, and from then on
    // hidden and shown, not destroyed. That is why CActCreate::SendAddress can still read the
    // address page while the email page is showing.
    for (unsigned i = 0; i < count; ++i) {
        const ActWizardRow & row = rows[i];
        FrameId child = FrameGetChild(frame, row.code);
        // The range test must come before the shift, since shifting a 32-bit value by a negative
        // count or by 32 and more is undefined. A state out of range matches no row, so the rows
        // that exist are hidden and none is created.
        if (state < 0 || state >= 32 || !(row.states & (1u << state))) {
            if (child)
                FrameShow(child, false);
            continue;
        }
        if (child)
            FrameShow(child, true);
        else {
            child = FrameCreate(frame, 0, row.code, row.proc, nullptr, row.name);
            // The art class and the layer are set at creation alone; repeating this on a later
            // refresh would add the class a second time.
            if (row.artPanel)
                FrameAddClass(child, UiArtPanelProc, 0);
            FrameSetLayer(child, row.layer);
        }
        // Refresh runs again while the user is working in a page, for instance after an address
        // edit. Focus that is already somewhere inside the row is left there, otherwise the caret
        // would jump out of the field being typed in.
        if (row.focus && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        if (row.enableByNext)
            FrameEnable(child, hasNext);
    }
}

// Rows not yet created are skipped, but hidden ones are included, so a page that is out of sight
// does not keep an old enabled state. Unlocking respects the next state: with enable true and
// hasNext false, a row marked enableByNext stays disabled.
void ActWizardEnableAll (FrameId frame, const ActWizardRow rows[], unsigned count, bool enable, bool hasNext) {
    for (unsigned i = 0; i < count; ++i)
        if (const FrameId child = FrameGetChild(frame, rows[i].code))
            FrameEnable(child, enable && (!rows[i].enableByNext || hasNext));
}

namespace {

//===========================================================================
// Buttons, fields and art
//===========================================================================
const uint32_t STYLE_BACK     = 0x2000 | 0x20000;
const uint32_t STYLE_NEXT     = 0x4000 | 0x20000;
const TextId   TEXT_CANCEL = 24, TEXT_NEXT = 28, TEXT_PREV = 27, TEXT_CREATE = 447;

// The shared body of the four wizard buttons. Label and styles matter just while the base class is
// being set up; other messages go down the class chain, where UiCtlBtnProc does the work of a
// button.
uint32_t WizardButton (const FrameMsgHdr & hdr, void * data, void * result, TextId label, uint32_t styles) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActWizardBase(data, UiCtlBtnProc, label, styles);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const uint32_t STATUS_STYLES      = 0x300;

const uint32_t FILE_SIDE_ART      = 191398;
const uint32_t FILE_SIDE_ART_ALT  = 191400;
const float    SIDE_ART_HEIGHT    = 380;
const float    SIDE_ART_RIGHT     = 8;
const uint32_t SIDE_ART_OP        = 7;
const uint32_t SIDE_ART_TEX_FLAGS = 410;
const uint32_t SIDE_ART_MATERIAL_FLAGS = 0x3E0;
// Modifiable, so that the colour is adjusted in a copy of the shared file texture.
const uint32_t SIDE_ART_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL
    | GR_TEXTURE_DRIVER_SINGLE;
// An index, not a mask: the render message's layers are tested against 1 << 1, which is 2.
const unsigned SIDE_ART_LAYER     = 1;
const unsigned SIDE_ART_VARIANTS  = 3;
struct SideArtColor {
    float hue, saturation;
};
// By variant 0, 1, 2.
const SideArtColor s_sideArt[SIDE_ART_VARIANTS] = { { 0, 1 }, { -3, 1 }, { -1.6f, 0.46f } };
const SideArtColor s_sideArtAlt[SIDE_ART_VARIANTS] = { { 0, 1 }, { -3, 1 }, { -2.5f, 1 } };

// The colour-adjusted art by file (plain, alternative) and variant: made when first
// drawn, released when the class shuts down.
HGrMaterial s_sideArtMaterials[2][SIDE_ART_VARIANTS];

// Bit 4 wins over bit 8, so a param of 12 gives variant 1, as 4 does. The result is always 0 to 2
// and can index the colour tables and the material cache without a further check.
unsigned SideArtVariant (uint32_t param) {
    return (param & 4) ? 1 : (param & 8) ? 2 : 0;
}

// Each slot is set back to null after its material is destroyed, because ActPanelArtMaterial takes
// a non-null slot as ready for use and would hand out a dead handle.
void SideArtRelease () {
    for (auto & row : s_sideArtMaterials)
        for (HGrMaterial & material : row) {
            GrMaterialDestroy(material);
            material = nullptr;
        }
}

} // namespace

// To be called during FRAME_MSG_BASE_CLASS, whose data is the record changed here. The styles are
// added through a pointer that may be null, in which case they are dropped; the base proc and the
// text are set regardless.
void ActWizardBase (void * baseClassData, FrameProc base, TextId text, uint32_t styles) {
    FrameMsgBaseClass & record = *(FrameMsgBaseClass *)baseClassData;
    record.baseProc = base;
    if (record.styles)
        *record.styles |= styles;
    // Rows are created without a param: the text is the row's own.
    UiDlgSetBaseText(baseClassData, TextFromId(text));
}

uint32_t ActBtnCancelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return WizardButton(hdr, data, result, TEXT_CANCEL, 0);
}

uint32_t ActBtnNextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return WizardButton(hdr, data, result, TEXT_NEXT, STYLE_NEXT);
}

uint32_t ActBtnPrevProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return WizardButton(hdr, data, result, TEXT_PREV, STYLE_BACK);
}

// Shares its style bits with Next. The two do not show together in the creation wizard: Next
// belongs to the start and address states, Create to the email state.
uint32_t ActBtnCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return WizardButton(hdr, data, result, TEXT_CREATE, STYLE_NEXT);
}

// The image starts as the bad one, so a page reads as unfinished until its first check. Without a
// list the control gets a null image pointer. The parameter structs live on this stack frame, so
// pointers to them end with the call.
FrameId ActStatusImageCreate (FrameId parent, uint32_t code, const wchar_t name[], HFrameImageList list) {
    const CtlImageListImage image = { list, ACTCR_IMAGE_BAD };
    const CtlImageListCreateParam param = { list ? &image : nullptr };
    return FrameCreate(parent, STATUS_STYLES, code, CtlImageListProc, (void *)&param, name);
}

// Does nothing without a list, which matches ActStatusImageCreate accepting a null one.
void ActStatusImageSet (FrameId image, HFrameImageList list, uint32_t index) {
    if (image && list)
        CtlImageListSetImage(image, list, index);
}

FrameId ActLabelCreate (FrameId parent, uint32_t code, const wchar_t name[], const wchar_t codedText[],
    uint32_t styles) {
    CtlTextCreateParam param = { codedText };
    return FrameCreate(parent, styles, code, ActTextClassProc, &param, name);
}

// The limit travels as a number inside the pointer argument, not as the address of a variable, so
// the receiver must cast it back and not dereference it.
FrameId ActEditCreate (FrameId parent, uint32_t code, const wchar_t name[], unsigned chars, uint32_t styles) {
    const FrameId edit = FrameCreate(parent, styles, code, ActEditBoxClassProc, nullptr, name);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)chars, nullptr);
    return edit;
}

// Makes the label and its edit as siblings under the parent. The label is what comes back; callers
// reach the edit through FrameGetChild with editCode, as the address page does.
FrameId ActFieldCreate (FrameId parent, const ActField & field) {
    const FrameId label = ActLabelCreate(parent, field.labelCode, field.labelName, TextFromId(field.label));
    ActEditCreate(parent, field.editCode, field.editName, field.chars, field.styles);
    return label;
}

// True means the message is consumed and the caller should stop there. The image list is offered
// the messages other than the base class one, so its owner must route them through here for the
// status images to follow the class's life.
bool ActPageClassMsg (const FrameMsgHdr & hdr, void * data, UiArtClassImageList * images) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlDefDlgProc;
        return true;
    }
    return images->OnClassMsg(hdr);
}

namespace {

uint32_t BorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    return FrameDefProc(hdr, data, result);
}

} // namespace

FrameId ActBorderCreate (FrameId parent, uint32_t code, const wchar_t name[]) {
    const FrameId border = FrameCreate(parent, 0, code, BorderProc, nullptr, name);
    FrameAddClass(border, UiCtlBorderProc, 0);
    // The negative layer keeps the border behind the controls it surrounds, whatever the order in
    // which they were created; the address page makes a label before its border.
    FrameSetLayer(border, -1);
    return border;
}

// Bit 1 selects the file and the colour table together, bits 4 and 8 the variant. The address
// page's param 5 is 4 + 1: the alternative file with variant 1, hence hue -3 and saturation 1.
ActPanelArt ActPanelArtGet (uint32_t param) {
    const unsigned variant = SideArtVariant(param);
    const SideArtColor & color = (param & 1) ? s_sideArtAlt[variant] : s_sideArt[variant];
    return { (param & 1) ? FILE_SIDE_ART_ALT : FILE_SIDE_ART, color.hue, color.saturation };
}

HGrMaterial ActPanelArtMaterial (uint32_t param) {
    // A reference into the cache, so the assignment further down fills the slot itself. Params
    // that differ in other bits share a slot: 5 and 13 both lead to [1][1].
    HGrMaterial & material = s_sideArtMaterials[param & 1][SideArtVariant(param)];
    // The texture work is done once per slot. If creation yields null, the slot stays empty and
    // the next draw tries again.
    if (material)
        return material;
    const ActPanelArt art = ActPanelArtGet(param);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(art.file, path);
    const HGrTexture file = GrTextureCreateFromFile(path, SIDE_ART_TEXTURE_FLAGS);
    HGrTexture adjusted = GrTextureDuplicate(file);
    GrTextureAdjustColor(adjusted, 0, 1, art.hue, art.saturation, 1);
    const uint32_t op = SIDE_ART_OP, texFlags = SIDE_ART_TEX_FLAGS;
    material = GrMaterialCreate(1, &adjusted, &op, &texFlags, nullptr, nullptr, SIDE_ART_MATERIAL_FLAGS, 0);
    // Both texture handles are given up once the material is made. The material alone stays in the
    // cache, until SideArtRelease destroys it.
    GrTextureDestroy(adjusted);
    GrTextureDestroy(file);
    return material;
}

// Added to a panel as an extra class, with the art param given to FrameAddClass arriving as
// hdr.classFlags. Rendering goes on to FrameDefProc after the art is added, so the rest of the
// panel is still drawn.
uint32_t ActPanelArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The materials are shared by all panels using this class, so they go at class shutdown
        // and not when a single panel closes.
        case FRAME_MSG_CLASS_SHUTDOWN:
            SideArtRelease();
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (!(render.layers & (1u << SIDE_ART_LAYER)))
                break;
            // Anchored to the y1 edge with a fixed height, and as wide as the panel less 8. A
            // panel from (0, 0) to (400, 500) gets art from (0, 120) to (392, 500); one lower than
            // 380 has art starting before its own y0.
            const FrameRectF rect = { render.frame.x0, render.frame.y1 - SIDE_ART_HEIGHT,
                render.frame.x1 - SIDE_ART_RIGHT, render.frame.y1 };
            if (const HGrMaterial material = ActPanelArtMaterial(hdr.classFlags))
                FrameContentAddMaterial(hdr.frameId, rect, material, { 0, 0 }, { 1, 1 }, SIDE_ART_LAYER, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Derives a class from CtlTextProc: the base is named once, and the other messages reach it
// through FrameDefProc.
uint32_t ActTextClassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t ActEditBoxClassProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiCtlEditBoxProc;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Adds style bits and leaves the base proc as it is, unlike ActWizardBase. Meant for
// FRAME_MSG_BASE_CLASS, and does nothing when the record carries no styles pointer.
void ActScreenStyles (void * baseClassData) {
    const FrameMsgBaseClass & base = *(const FrameMsgBaseClass *)baseClassData;
    if (base.styles)
        *base.styles |= ACT_SCREEN_STYLES;
}

uint32_t ActCreateBottomBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const unsigned LAYER = 1;
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & (1u << LAYER))
            UiArtDrawBanner(hdr.frameId, render.width, LAYER);
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The start page
//===========================================================================
namespace {

const uint32_t START_CHILD_BORDER = 1, START_CHILD_BANNER = 4, START_CHILD_HEADER = 6;
const uint32_t STYLE_CHOICE = 0x40000;
const TextId   TEXT_START_CREATE = 162, TEXT_START_HEADER = 160;
const uint32_t FILE_BANNER = 192400;
const unsigned HEADER_TEXT_STYLE = 8;

uint32_t BannerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Tests bit 0, so the banner is drawn in its own frame's layer 0. This is separate from
        // the frame's layer among its siblings, which CStartPage sets to 1.
        if (render.layers & 1) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(FILE_BANNER, path);
            FrameContentAddArt(hdr.frameId, render.frame, path, { 512, 64 }, { 0, 0, 512, 64 }, SIDE_ART_OP, 0, 0,
                nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}

// The page changes no wizard state itself. It reports the click as ACTCREATE_START_NOTIFY_CHOSEN
// with value 1, and CActCreate accepts exactly that value.
class CStartPage : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        ActBorderCreate(frame, START_CHILD_BORDER, L"BorderCreate");
        const wchar_t * label = TextFromId(TEXT_START_CREATE);
        // The button takes the address of the text pointer as its param, not the text. The
        // wizard's row buttons are created without a param and get their text through
        // ActWizardBase instead.
        FrameCreate(frame, STYLE_CHOICE, ACTCREATE_START_CHILD_CREATE, UiCtlBtnProc, &label, L"BtnCreate");
        const FrameId header = ActLabelCreate(frame, START_CHILD_HEADER, L"Header", TextFromId(TEXT_START_HEADER));
        FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        const FrameId banner = FrameCreate(frame, 0, START_CHILD_BANNER, BannerProc, nullptr, L"ImgBanner");
        FrameSetLayer(banner, 1);
        FrameSetName(frame, L"ActCreate-CreateLogin");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == ACTCREATE_START_CHILD_CREATE && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameNotifyParent(m_frameId, ACTCREATE_START_NOTIFY_CHOSEN, 1, 0);
    }
};

//===========================================================================
// The wizard
//===========================================================================
const uint32_t STATE_2 = 1u << ACTCREATE_STATE_START, STATE_3 = 1u << ACTCREATE_STATE_ADDRESS,
               STATE_5 = 1u << ACTCREATE_STATE_EMAIL;
// Each of the three pages has one state of its own; Cancel belongs to the first state and Prev to
// the two after it. Next and Create are the rows enabled by the presence of a next state. A new
// state needs a bit in these masks and a title in StateTitle.
const ActWizardRow s_rows[] = {
    { ACTCREATE_ROW_ADDRESS,    L"Address",    ActCrAddressProc,       STATE_3, 0, true, false, true },
    { ACTCREATE_ROW_BOTTOM_BAR, L"BottomBar",  ActCreateBottomBarProc, ACT_WIZARD_ALL_STATES, -1, false, false, false },
    { ACTCREATE_ROW_EMAIL,      L"Email",      ActCrEmailProc,         STATE_5, 0, true, false, true },
    { ACTCREATE_ROW_CANCEL,     L"BtnCancel",  ActBtnCancelProc,       STATE_2, 1, false, false, false },
    { ACTCREATE_ROW_CREATE,     L"BtnCreate",  ActBtnCreateProc,       STATE_5, 1, false, true, false },
    { ACTCREATE_ROW_START,      L"Login",      ActCreateStartPageProc, STATE_2, 0, false, false, true },
    { ACTCREATE_ROW_NEXT,       L"BtnNext",    ActBtnNextProc,         STATE_2 | STATE_3, 1, false, true, false },
    { ACTCREATE_ROW_PREV,       L"BtnPrev",    ActBtnPrevProc,         STATE_3 | STATE_5, 1, false, false, false },
    { ACTCREATE_ROW_TITLE,      L"TopBarText", UiCtlTitleProc,         ACT_WIZARD_ALL_STATES, 1, false, false, false },
};

TextId StateTitle (int state) {
    switch (state) {
        case ACTCREATE_STATE_START:   return 78;
        case ACTCREATE_STATE_ADDRESS: return 75;
        case ACTCREATE_STATE_EMAIL:   return 76;
        default:                      return TEXT_ID_NONE;
    }
}

const float    FADE_SECONDS  = 0.25f;
const TextId   TEXT_CREATED  = 298;
// The account creation's transaction kind.
const unsigned KIND_CREATE_ACCOUNT = 0;

// The pages report through OnChildNotify, which changes m_state and then calls Refresh to bring
// the rows, buttons and title in line. A request locks the controls until OnNetEvent or the
// closing of the error box releases them.
class CActCreate : public UiCtlInstance {
public:
    UiInterfaceState m_state { ACTCREATE_STATES, ACTCREATE_STATE_START };
    int32_t          m_territory = -1;

    bool HasNext () const {
        return m_state.GetNextState() != UiInterfaceState::NONE;
    }

    // To be called after a change of the current or next state, since m_state itself does not
    // touch the frames.
    void Refresh () {
        ASSERT(m_state.ValidateState(m_state.GetState()));
        ActWizardRefresh(m_frameId, s_rows, ARRSIZE(s_rows), m_state.GetState(), HasNext());
        const TextId title = StateTitle(m_state.GetState());
        // The title is itself a row, so on the first call it exists just because ActWizardRefresh
        // ran before this.
        if (const FrameId text = FrameGetChild(m_frameId, ACTCREATE_ROW_TITLE))
            CtlTextSetCodedText(text, title != TEXT_ID_NONE ? TextFromId(title) : nullptr);
        FrameSetName(m_frameId, L"ActCreate-Base");
    }

    void OnCreate (void * data) override {
        // Results of net requests come as posted events, so without this subscription OnNetEvent
        // would not see the answer to Create.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
        if (const int32_t * territory = *(const int32_t * const *)data)
            m_territory = *territory == -1 ? 0 : *territory;
        Refresh();
    }

    void OnFontChange (void *) override {
        Refresh();
    }

    void EnableAll (bool enable) {
        ActWizardEnableAll(m_frameId, s_rows, ARRSIZE(s_rows), enable, HasNext());
    }

    // The way out for both Cancel and the dismissed success message. The fade flag leaves the
    // destruction to the end of the 0.25 seconds, so the frame id is still good for the
    // notification.
    void Close () {
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
        FrameNotifyParent(m_frameId, ACTCREATE_NOTIFY_CLOSED, 0, 0);
        NetCliLogout();
    }

    // The wait child is more than a display: OnNetEvent takes its presence as the sign of a
    // pending request. It must therefore exist before NetCliCreateAccount is called, or the answer
    // could be dropped.
    void Create () {
        EnableAll(false);
        UiDestroyChild(m_frameId, ACTCREATE_CHILD_WAIT);
        FrameCreate(m_frameId, 0, ACTCREATE_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        // Zeroed first, so a field the page does not fill reads as an empty string and not as
        // stack contents.
        ActCrEmailRecord record = {};
        FrameSendMsg(FrameGetChild(m_frameId, ACTCREATE_ROW_EMAIL), ACTCREMAIL_MSG_GET, &record, nullptr);
        NetCliCreateAccount(record.email, record.password);
        memset(&record, 0, sizeof(record));
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t id = notify.notifyId;
        switch (notify.childCode) {
            case ACTCREATE_ROW_START:
                if (id == ACTCREATE_START_NOTIFY_CHOSEN && notify.value1 == 1) {
                    m_state.JumpToState(ACTCREATE_STATE_START);
                    // Choosing does not move on by itself. It gives the start state a next state,
                    // which enables the Next button, and the click on that makes the step.
                    m_state.SetNextState(ACTCREATE_STATE_ADDRESS);
                    Refresh();
                }
                break;
            case ACTCREATE_ROW_NEXT:
                // The next state is checked again here and not left to the disabled button, so
                // GoToNextState is not called with NONE or an invalid target.
                if (id == CTLBTN_NOTIFY_CLICKED && HasNext() && m_state.ValidateState(m_state.GetNextState())) {
                    m_state.GoToNextState();
                    Refresh();
                }
                break;
            case ACTCREATE_ROW_ADDRESS:
                if (id == ACTCRADDRESS_NOTIFY_COMPLETE) {
                    m_state.SetNextState(ACTCREATE_STATE_EMAIL);
                    Refresh();
                }
                else if (id == ACTCRADDRESS_NOTIFY_INCOMPLETE) {
                    // The wizard is held on the address state and its next state is taken away.
                    // The last Refresh is the one that disables Next, as it runs after NONE is
                    // set.
                    m_state.JumpToState(ACTCREATE_STATE_ADDRESS);
                    Refresh();
                    m_state.SetNextState(UiInterfaceState::NONE);
                    Refresh();
                }
                break;
            case ACTCREATE_ROW_EMAIL:
                if (id == ACTCREMAIL_NOTIFY_PASSED || id == ACTCREMAIL_NOTIFY_FAILED) {
                    // READY serves to make HasNext true, which enables the Create button. That
                    // button starts the request and does not step to READY, so the wizard stays on
                    // the email page while it waits.
                    m_state.SetNextState(id == ACTCREMAIL_NOTIFY_PASSED ? ACTCREATE_STATE_READY : UiInterfaceState::NONE);
                    Refresh();
                }
                break;
            case ACTCREATE_ROW_CREATE:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    Create();
                break;
            case ACTCREATE_ROW_PREV:
                if (id == CTLBTN_NOTIFY_CLICKED && m_state.ValidateState(m_state.GetPrevState())) {
                    m_state.GoToPrevState();
                    Refresh();
                }
                break;
            case ACTCREATE_ROW_CANCEL:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    Close();
                break;
            case ACTCREATE_CHILD_SUCCESS:
                if (id == UI_ERROR_NOTIFY_DONE)
                    Close();
                break;
            case ACTCREATE_CHILD_WAIT:
                // This asks for the cancellation and no more. The controls come back when the
                // result arrives with NET_ERROR_CANCELLED and OnNetEvent handles it.
                if (id == DLG_NET_CANCEL_NOTIFY_CANCEL)
                    NetCliCancel(KIND_CREATE_ACCOUNT);
                break;
            case ACTCREATE_CHILD_ERROR:
                if (id == UI_ERROR_NOTIFY_DONE) {
                    // The controls were left disabled when the error was shown, so that nothing
                    // could be resubmitted behind it; dismissing the box is what unlocks them.
                    UiDestroyChild(m_frameId, ACTCREATE_CHILD_ERROR);
                    EnableAll(true);
                }
                break;
            default:
                break;
        }
    }

    void SendAddress () {
        ACCOUNT_ADDRESS address = {};
        FrameSendMsg(FrameGetChild(m_frameId, ACTCREATE_ROW_ADDRESS), ACTCRADDRESS_MSG_GET, &address, nullptr);
        // The order is a contract with NetCliSetAccountAddress: postal code before city, the
        // reverse of the page's field order. The country goes as the displayed name, not the
        // two-letter code, and is empty when none is chosen.
        const wchar_t * const texts[7] = { address.firstName, address.lastName, address.address1, address.address2,
            address.postalCode, address.city, address.country };
        NetCliSetAccountAddress(texts);
    }

    // Checks run from the cheapest to the most specific: the right event, a payload long enough
    // for the error code, a request that is pending. Just then is the wait child removed and the
    // result acted on.
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (posted.key != 0 || posted.code != NET_RESULT_ACCOUNT_CREATED)
            return;
        uint32_t error;
        // The payload must hold at least the 4 bytes of the error code; 3 bytes are logged and
        // dropped. Longer ones pass, as error details may follow the code.
        if (!posted.payload || posted.bytes < sizeof(error)) {
            LogMsg(2, "Account creation result of %u bytes: dropped", posted.bytes);
            return;
        }
        if (!FrameGetChild(m_frameId, ACTCREATE_CHILD_WAIT)) {
            LogMsg(2, "Account creation result without a request: dropped");
            return;
        }
        // Removing the wait child also ends the pending request, so a second result for it would
        // be dropped by the test above.
        UiDestroyChild(m_frameId, ACTCREATE_CHILD_WAIT);
        // Copied out byte by byte, since the payload carries no promise of being aligned for a
        // uint32_t.
        memcpy(&error, posted.payload, sizeof(error));
        if (error == 0) {
            // The controls stay disabled on success, because the one step left is dismissing this
            // message, which closes the wizard.
            UiMessageBoxCreate(m_frameId, ACTCREATE_CHILD_SUCCESS, TextFromId(TEXT_CREATED), false, false);
            // The address page was filled only on the way through it.
            if (m_state.GetState() == ACTCREATE_STATE_EMAIL)
                SendAddress();
        }
        else if (error == NET_ERROR_CANCELLED)
            EnableAll(true);
        else {
            // An older error box is removed first, so that the child code refers to one frame. The
            // whole payload is passed on, not just the code read above.
            UiDestroyChild(m_frameId, ACTCREATE_CHILD_ERROR);
            UiErrorShow(m_frameId, ACTCREATE_CHILD_ERROR, NET_RESULT_ACCOUNT_CREATED, posted.payload, posted.bytes);
        }
    }
};

// Answers the state query before the instance's normal handling; true tells the caller the message
// is done. While the param slot is missing or still empty there is no instance to ask, so the
// message is left to the normal path.
bool CreatePre (const FrameMsgHdr & hdr, void *, void * result, uint32_t * answer) {
    if (hdr.msgId != ACTCREATE_MSG_GET_STATE || !hdr.param || !*hdr.param)
        return false;
    ASSERT(result);
    *(int32_t *)result = static_cast<CActCreate *>(UiCtlInstanceGet(hdr))->m_state.GetState();
    *answer = 0;
    return true;
}

} // namespace

uint32_t ActCreateStartPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStartPage>(hdr, data, result);
}

uint32_t ActCreateProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Handled ahead of the instance template, so the screen styles are in place and no CActCreate
    // is involved. The base proc in the record is left alone.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ActScreenStyles(data);
        return 0;
    }
    return UiCtlInstanceProc<CActCreate, CreatePre>(hdr, data, result);
}
