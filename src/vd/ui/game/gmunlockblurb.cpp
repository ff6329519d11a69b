// The unlock blurb (see gmnotice.h): one entry of the game view's "UnlockBlurb" queue
// telling of a newly unlocked hero, item, map or skill. It shows for the larger of 6 s
// and its description's reading time, plus 1 s, posts its chat line when it shows, then
// fades out over 1 s; a click removes it. The records come from the account and
// character clients with server values: an unknown hero, map or skill, or a blurb
// without a name, is logged and not shown.
#include "vd/ui/game/gmnotice.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "vd/account/accountcli.h"
#include "vd/comm/commcli.h"
#include "vd/composite/composite.h"
#include "vd/const/consthero.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmqueueentry.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/uireauth.h"

namespace {

const uint32_t TEXT_STYLES        = 0x80300;
const uint32_t DESC_STYLES        = 0x300;
const unsigned TITLE_TEXT_STYLE   = 9;
const unsigned NAME_TEXT_STYLE    = 8;
const unsigned DESC_TEXT_STYLE    = 0;
const uint32_t NAME_COLOR         = 0xFFFFEAB8;
const uint32_t TEXTML_MSG_COLOR3  = 78;
const uint32_t ICON_STYLES        = 0x2000;
const uint32_t DOLL_STYLES        = 0xD000;
// Lower bound for the reading time, and the whole time for a blurb without a description.
const float    MIN_SECONDS        = 6;
const float    ICON_HEIGHT        = 64;
const float    ITEM_ICON_WIDTH    = 52;
const float    ICON_GAP           = 8;
const float    TITLE_GAP          = 2;
// The description wraps at this width or wider, so that a short title and name do not squeeze it
// into a tall, narrow column.
const float    MIN_DESC_WIDTH     = 200;

const uint32_t ITEM_TEXOP         = 7;
const uint32_t ITEM_LAYERFLAGS    = 18;
const uint32_t ITEM_MATERIAL      = 0x3E0;

// Title and chat are text ids, icon is the child code OnLayout looks up. The row index is the
// blurb's kind.
struct KindTexts {
    uint32_t title;
    uint32_t chat;
    uint32_t icon;          // the icon's child code
};
// Rows stand in kind order and must match the cases of Create: 0 hero, 1 item, 2 map, 3 skill. A
// new kind needs both a row here and a case there.
const KindTexts s_kinds[GM_UNLOCK_BLURB_KINDS] = {
    { 55785, 55786, GM_UNLOCK_BLURB_CHILD_DOLL },
    { 1154,  1157,  GM_UNLOCK_BLURB_CHILD_IMAGE },
    { 1155,  1158,  GM_UNLOCK_BLURB_CHILD_MAP },
    { 1156,  1159,  GM_UNLOCK_BLURB_CHILD_SKILL },
};

// The texts stand in a column to the right of the icon. m_seconds is 0 until the reading time is
// known, which is at once without a description and otherwise when the description's text has
// arrived.
class CUnlockBlurb : public CGmTimedEntry {
public:
    // The parameter is the address of a pointer to the record, hence the double indirection.
    // Create must run before the texts are added, because it fills the name and description they
    // show.
    void OnCreate (void * data) override {
        const GmUnlockBlurb * unlock = data ? *(const GmUnlockBlurb * const *)data : nullptr;
        ASSERT(unlock && "msg.createParam");
        FrameSetOpacity(m_frameId, 0);
        FrameAddClass(m_frameId, UiCtlTipProc, 1);
        // The kind is checked before it can index s_kinds. A rejected blurb keeps m_kind at 0, so
        // a layout or measure that still reaches it reads a valid row.
        if (!unlock->data || unlock->kind >= GM_UNLOCK_BLURB_KINDS) {
            LogMsg(2, "Unlock blurb: kind %u without its record is not shown", unlock->kind);
            Drop();
            return;
        }
        m_kind = unlock->kind;
        // A known record can still have an empty name: SetName then leaves m_name without
        // elements, and the blurb is dropped although Create succeeded and may already have made
        // its icon.
        if (!Create(unlock->data) || !m_name.Count()) {
            Drop();
            return;
        }
        AddText(GM_UNLOCK_BLURB_CHILD_TITLE, TEXT_STYLES, TextFromId(s_kinds[m_kind].title), TITLE_TEXT_STYLE);
        const FrameId name = AddText(GM_UNLOCK_BLURB_CHILD_NAME, TEXT_STYLES, m_name.Ptr(), NAME_TEXT_STYLE);
        uint32_t color = NAME_COLOR;
        FrameSendMsg(name, TEXTML_MSG_COLOR3, &color, nullptr);
        FrameSetUserData(name, m_kind);
        AddText(GM_UNLOCK_BLURB_CHILD_DESCRIPTION, DESC_STYLES, m_description, DESC_TEXT_STYLE);
        // Without a description there is nothing to read: the time is known at once.
        if (!m_description)
            m_seconds = MIN_SECONDS;
    }

    // A left click removes the blurb at once (the press's fifth word is the click flag).
    void OnButtonDown (void * data) override {
        const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && mouse.over)
            FrameDestroy(m_frameId);
    }

    // Waits for the description's text to arrive, since its length decides how long the blurb
    // stays. Notices from other children are ignored, and so is an arrival once m_seconds is set.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != GM_UNLOCK_BLURB_CHILD_DESCRIPTION || notify.notifyId != CTL_TEXTML_NOTIFY_ARRIVED ||
            m_seconds != 0)
            return;
        TArray<wchar_t> text;
        CtlTextMlGetText(notify.childId, &text);
        // A text that reads in 4 s gives 6, one that reads in 9.5 s gives 9.5; Show adds its
        // second later, making 7 and 10.5. An empty array is read as an empty string instead of
        // through its pointer.
        Ready(std::max(MIN_SECONDS, GmCalcTextReadSeconds(text.Count() ? text.Ptr() : L"")), 0);
    }

    // The doll is told the blurb's opacity on each tick, so that it fades together with the frame
    // around it. CreateDoll subscribes to the tick; blurbs without a doll find no child here.
    void OnFrameTick (void *) override {
        if (const FrameId doll = FrameGetChild(m_frameId, GM_UNLOCK_BLURB_CHILD_DOLL)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
        }
    }

    // Heights count upwards from the bottom edge, so the column is filled from layout.height down.
    // In a height of 100 the icon's bottom is at 36; a title 20 high leaves 80, less the gap 78,
    // and a name 18 high then leaves 60.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float iconWidth = IconWidth();
        if (const FrameId icon = FrameGetChild(m_frameId, s_kinds[m_kind].icon))
            FrameSetRect(icon, { 0, layout.height - ICON_HEIGHT }, { iconWidth, ICON_HEIGHT });
        // A layout 300 wide leaves the texts 228 beside a 64 wide icon and 240 beside an item's
        // 52. One narrower than the icon column gives 0, not a negative width.
        const float x = iconWidth + ICON_GAP, width = std::max(0.0f, layout.width - x);
        float top = layout.height;
        top = Stack(GM_UNLOCK_BLURB_CHILD_TITLE, x, width, top) - TITLE_GAP;
        // One line of description height is left blank under the name; OnMeasure adds the same
        // line.
        top = Stack(GM_UNLOCK_BLURB_CHILD_NAME, x, width, top) - FrameGetStyleTextHeight(DESC_TEXT_STYLE);
        if (const FrameId desc = FrameGetChild(m_frameId, GM_UNLOCK_BLURB_CHILD_DESCRIPTION))
            FrameSetRect(desc, { x, 0 }, { width, std::max(0.0f, top) });
    }

    // The description is measured last, because its wrapping width depends on the title and name.
    // With those 120 and 150 wide it wraps at 200; if it then comes out 190 wide, a skill blurb
    // asks for 190 + 64 + 8 = 262.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // A blurb dropped at its creation has no texts: it measures its icon's size.
        FrameSizeF title = {}, name = {}, desc = {};
        MeasureText(GM_UNLOCK_BLURB_CHILD_TITLE, measure.width, &title);
        MeasureText(GM_UNLOCK_BLURB_CHILD_NAME, measure.width, &name);
        float width = std::max(title.w, name.w);
        float height = title.h + name.h + 2 * TITLE_GAP;
        MeasureText(GM_UNLOCK_BLURB_CHILD_DESCRIPTION, std::max(width, MIN_DESC_WIDTH), &desc);
        width = std::max(width, desc.w);
        height += FrameGetStyleTextHeight(DESC_TEXT_STYLE) + desc.h;
        *measure.answer = { width + IconWidth() + ICON_GAP, std::max(height, ICON_HEIGHT) };
    }

private:
    // The added second is for the fade at the end. The chat line is posted here and not at
    // creation, so that a blurb waiting in the queue does not announce itself early.
    void Show () override {
        StartShow(m_seconds + 1);
        const CodedString * chat = TextEncode(s_kinds[m_kind].chat, TEXT_PARAM_CODED_FIRST, m_name.Ptr(), 0);
        CommCliPostText(COMM_CHANNEL_SYSTEM, chat);
        FrameActivate(m_frameId);
    }

    // The name, description and icon of the kind; false when the record names nothing
    // this client knows.
    bool Create (const void * data) {
        // Each case reads data as a different record type, so the kind must be the one the record
        // was made for; nothing in the record itself can tell a mismatch.
        switch (m_kind) {
            case 0: {
                const AccountMsgFlag & hero = *(const AccountMsgFlag *)data;
                // Number 0 is no hero and is refused along with those past the table. Maps differ:
                // map 0 passes the check below.
                if (hero.bit == 0 || hero.bit >= CONST_HEROES) {
                    LogMsg(2, "Unlock blurb: hero %u is unknown; not shown", hero.bit);
                    return false;
                }
                const ConstHeroClientData & row = ConstHeroGetClientData(hero.bit);
                SetName(TextFromId(row.nameText));
                m_description = Keep(&m_descText, TextFromId(row.text3));
                CreateDoll(hero.first, hero.second);
                return true;
            }
            case 1: {
                const AccountMsgUnlock & item = *(const AccountMsgUnlock *)data;
                // The name is required and must be well-formed coded text before it is stored. A
                // missing or malformed description below merely leaves the blurb without one.
                if (!item.name || !TextValidateCoded(item.name)) {
                    LogMsg(2, "Unlock blurb: item unlock %u without a valid name; not shown", item.unlock);
                    return false;
                }
                SetName(item.name);
                if (item.description && item.description[0] && TextValidateCoded(item.description))
                    m_description = Keep(&m_descText, item.description);
                // The result of the picture is not asked for: an item whose picture fails is still
                // announced, by its texts.
                CreateItemImage(item.fileId);
                return true;
            }
            case 2: {
                const uint32_t map = ((const uint32_t *)data)[0];
                if (map >= MISSIONS) {
                    LogMsg(2, "Unlock blurb: map %u is unknown; not shown", map);
                    return false;
                }
                const ConstMissionClientData & row = ConstMissionGetClientData(map);
                SetName(TextFromId(row.nameText));
                m_description = Keep(&m_descText, TextFromId(row.descText));
                const FrameId thumb = FrameCreate(m_frameId, ICON_STYLES, GM_UNLOCK_BLURB_CHILD_MAP, UiCtlThumbProc,
                    nullptr, nullptr);
                FrameSetMouseFlags(thumb, 0, FRAME_MOUSE_ALL);
                // The map number travels in the pointer argument itself, not behind it; the skill
                // message below does the same.
                FrameSendMsg(thumb, UI_CTLTHUMB_MSG_SET_MAP, (void *)(uintptr_t)map, nullptr);
                return true;
            }
            case 3: {
                const uint32_t skill = ((const uint32_t *)data)[0];
                // This check has to come before ConstSkillGetData, which is then given a skill
                // known to the image control.
                if (!GmCtlSkImageCanShow(skill)) {
                    LogMsg(2, "Unlock blurb: skill %u is unknown or has no icon; not shown", skill);
                    return false;
                }
                SetName(TextFromId(ConstSkillGetData(skill).nameText));
                m_description = Keep(&m_descText, GmSkGetDescription(skill));
                const FrameId icon = FrameCreate(m_frameId, 0, GM_UNLOCK_BLURB_CHILD_SKILL, GmCtlSkImageProc, nullptr,
                    nullptr);
                FrameSetMouseFlags(icon, 0, FRAME_MOUSE_ALL);
                FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
                return true;
            }
            // OnCreate turns away kinds from GM_UNLOCK_BLURB_KINDS up, so this is reached by a
            // kind that was added to the count without a case here.
            default:
                ASSERT(!"No valid case for switch variable 'unlock.type'");
                return false;
        }
    }

    void CreateDoll (uint32_t modelFile, uint32_t geometryFile) {
        const FrameId doll = FrameCreate(m_frameId, DOLL_STYLES, GM_UNLOCK_BLURB_CHILD_DOLL, GmDollProc, nullptr,
            nullptr);
        FrameAddClass(doll, UiCtlBorderProc, 1);
        FrameSetMouseFlags(doll, 0, FRAME_MOUSE_ALL);
        HModel model = nullptr;
        float scale = 1;
        // The model file is required, while a geometry file of 0 is let through. Ids above
        // FILE_ID_MAX are stopped before the composite is asked for.
        const bool files = modelFile && modelFile <= FILE_ID_MAX && geometryFile <= FILE_ID_MAX;
        HComposite composite = files ? CompositeMonsterCreate(modelFile, geometryFile, MathVec3 {}, &model, &scale)
                                     : nullptr;
        // The blurb has no use for the model handle and gives it up at once. It is still null here
        // when the file check failed.
        HandleCloseSafe((HHandle)model);
        if (composite) {
            FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE, &composite, nullptr);
            // The blurb's own reference ends once the doll has been handed the composite. When
            // none could be made, the doll stays as an empty frame and the blurb is shown all the
            // same.
            HandleClose((HHandle)composite);
        }
        else
            LogMsg(2, "Unlock blurb: the hero's files %u and %u make no model", modelFile, geometryFile);
        // The doll starts as invisible as the blurb does; without this it could show at its own
        // opacity before the first tick.
        const float opacity = 0;
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
        const GmDollBackgroundColor background = { 0xFFFFFFFF, 1 };
        FrameSendMsg(doll, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&background, nullptr);
        const GmDollControl control = { 0, 0, 14 };
        FrameSendMsg(doll, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        const GmDollFraming framing = { 3, 1 };
        FrameSendMsg(doll, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    // The item's picture; an unlock without one shows no icon.
    void CreateItemImage (uint32_t fileId) {
        if (!fileId || fileId > FILE_ID_MAX) {
            LogMsg(2, "Unlock blurb: item picture %u is no file; none shown", fileId);
            return;
        }
        HGrTexture texture = (HGrTexture)CompositeLoadUiTexture(fileId);
        if (!texture) {
            LogMsg(2, "Unlock blurb: item picture %u cannot be read; none shown", fileId);
            return;
        }
        HGrMaterial material = GrMaterialCreate(1, &texture, &ITEM_TEXOP, &ITEM_LAYERFLAGS, nullptr, nullptr,
            ITEM_MATERIAL, 0);
        // Closed before the material is checked, so that the texture reference is given up whether
        // or not the material was made.
        HandleClose((HHandle)texture);
        if (!material)
            return;
        const FrameId image = FrameCreate(m_frameId, ICON_STYLES, GM_UNLOCK_BLURB_CHILD_IMAGE, CtlImgProc, nullptr,
            nullptr);
        FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
        CtlImgImage picture = {};
        picture.material = material;
        // Origin 0, 0 and extent 1, 1 take in the whole texture. The natural size of 52 by 64 has
        // to agree with IconWidth for items.
        picture.texExtent = { 1, 1 };
        picture.texOrigin = { 0, 0 };
        picture.naturalSize = { ITEM_ICON_WIDTH, ICON_HEIGHT };
        FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &picture, nullptr);
        HandleClose((HHandle)material);
    }

    // The control gets the address of the coded pointer, or no parameter at all when there is no
    // text, which makes an empty child rather than none.
    FrameId AddText (uint32_t code, uint32_t styles, const wchar_t coded[], unsigned style) {
        const FrameId text = FrameCreate(m_frameId, styles, code, CtlTextMlProc, coded ? &coded : nullptr, nullptr);
        FrameSetTextStyle(text, style);
        FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
        return text;
    }

    // A text at the top of what is left, in its measured height: the new top.
    float Stack (uint32_t code, float x, float width, float top) {
        const FrameId text = FrameGetChild(m_frameId, code);
        // A dropped blurb has no texts, so the column's top passes through unchanged.
        if (!text)
            return top;
        FrameSizeF size = {};
        FrameMeasure(text, &size, { width, 0 });
        FrameSetRect(text, { x, top - size.h }, { width, size.h });
        return top - size.h;
    }

    // A missing child leaves *size as it was, so callers must zero it first.
    void MeasureText (uint32_t code, float width, FrameSizeF * size) {
        if (const FrameId text = FrameGetChild(m_frameId, code))
            FrameMeasure(text, size, { width, 0 });
    }

    void SetName (const wchar_t coded[]) {
        Keep(&m_name, coded);
    }

    // Coded texts from the per-thread buffers are copied before the next one is built.
    static const wchar_t * Keep (TArray<wchar_t> * into, const wchar_t coded[]) {
        // Null and empty texts both give null and leave the array untouched, which is how a
        // missing name or description is recognised.
        if (!coded || !coded[0])
            return nullptr;
        // The terminator is copied too, so that the array can be passed on as a plain string: a
        // text of 3 characters takes 4 elements.
        into->Assign(coded, StrLen(coded) + 1);
        return into->Ptr();
    }

    float IconWidth () const {
        return m_kind == 1 ? ITEM_ICON_WIDTH : ICON_HEIGHT;
    }

    uint32_t        m_kind = 0;
    TArray<wchar_t> m_name;
    TArray<wchar_t> m_descText;
    // Points into m_descText, or is null without a description. Assigning m_descText again would
    // leave it dangling.
    const wchar_t * m_description = nullptr;
};

} // namespace

uint32_t GmUnlockBlurbProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUnlockBlurb>(hdr, data, result);
}
