// The template summary, its skill and equipment panels, the template tooltip and the
// list's wait panel (templates.h).
#include "vd/ui/game/templates/templateslocal.h"
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/account/acctstore.h"
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/gmtipskill.h"

namespace {

// Shows one template as a title, an error line, a panel of skills or of equipment and, by style, a
// button for its code. Messages set the summary's title, name, agent and data or stored id, and
// each runs the same refresh: settle the type, read a stored template, swap the panel if the type
// changed, then send the panel the agent and the data. The panels keep their own copy and rebuild
// their content when it differs. The tooltip wraps a summary in its tip style, and the functions
// at the end make the text lines and the skill ranks. Layouts count y upwards from the bottom
// edge, so they start at the height and subtract.
const TextId   TEXT_NO_NAME       = 3;
const TextId   TEXT_LITERAL       = 8;
const TextId   TEXT_JOIN          = 9;
const TextId   TEXT_TWO_PROFS     = 767;
const TextId   TEXT_ATTRIB_RANK   = 47348;
const TextId   TEXT_NOT_A_CODE    = 47349;
const TextId   TEXT_NOT_READ      = 47350;
const TextId   TEXT_UNREADABLE    = 47351;
const TextId   TEXT_CODE          = 59953;
const uint32_t COLOR_TITLE        = 0xFFFFEAB8;
const unsigned TITLE_TEXT_STYLE   = 7;
const uint32_t COLOR_ERROR        = 0xFFFC423B;
const uint32_t PANEL_STYLE        = 0x300;
const uint32_t PANEL_MSG_AGENT    = 70;
const uint32_t PANEL_MSG_DATA     = 71;
// Any one of these reasons is enough to put the secondary profession in the warning colour.
const uint32_t SECONDARY_FLAGS    = TEMPLATES_ERROR_SECONDARY_LOCKED | TEMPLATES_ERROR_SECONDARY_NOT_OWNED
                                  | TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP;
const float    SKILL_IMAGE        = 40;
const float    SKILL_IMAGE_TIP    = 32;
const float    ITEM_IMAGE         = 36;
const float    GAP                = 4;
// Items in this slot or a later one are left out of the equipment panel, so it shows slots 0 to 6.
const uint32_t COSTUME_FIRST      = 7;

// Wraps plain text into a coded string, the form that the text controls and TextConcat take here.
std::wstring Literal (const wchar_t text[]) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, text, 0);
}

// A profession's name, in the warning colour when refused.
std::wstring ProfessionName (uint32_t profession, bool warn) {
    // A number out of range falls back to profession 0, which keeps the table lookup within
    // bounds.
    const CodedString * name = TextFromId(ConstCharGetProfessionText(profession < CHAR_PROFESSIONS ? profession : 0));
    if (!warn)
        return name;
    // The warning colour is markup around the name, so a line built from this belongs in a frame
    // made by CreateMarkedText.
    std::wstring text = Literal(L"<c=@Warning>");
    text = TextConcat(text.c_str(), name);
    return TextConcat(text.c_str(), Literal(L"</c>").c_str());
}

FrameId CreateText (FrameId parent, uint32_t code, const wchar_t coded[]) {
    const CtlTextCreateParam param = { coded };
    const FrameId text = FrameCreate(parent, 0, code, CtlTextProc, (void *)&param, nullptr);
    FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    return text;
}

// A line whose profession names may carry the warning's markup.
FrameId CreateMarkedText (FrameId parent, uint32_t code, const wchar_t coded[]) {
    // The control takes the address of the string pointer itself, not a parameter struct as in
    // CreateText. That address is of this function's argument and ends with the call.
    const FrameId text = FrameCreate(parent, 0, code, CtlTextMlProc, (void *)&coded, nullptr);
    FrameSetMouseFlags(text, 0, FRAME_MOUSE_ALL);
    return text;
}

// A missing or hidden frame measures as 0 by 0. The layouts below rely on this to give no room to
// lines that are switched off.
FrameSizeF Measure (FrameId frame, float width) {
    FrameSizeF size = {};
    if (frame && FrameIsShown(frame))
        FrameMeasure(frame, &size, { width, 0 });
    return size;
}

// The frame's content changed: its size may follow from measuring it, and its children
// are laid out again even when its own size stays.
void Relayout (FrameId frame) {
    FrameUpdateLayout(frame);
    FrameInvalidateLayout(frame);
}

// A panel tests its own frame, so the summary has to pass the tip style on when it creates one.
bool TipMode (FrameId frame) {
    return FrameTestStyles(frame, TEMPLATES_SUMMARY_STYLE_TIP) != 0;
}

//============================================================================
// The skill panel
//============================================================================
class CSkillsPanel : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const bool tip = TipMode(m_frameId);
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) {
            // The slot number is also the child code, so Child(slot) finds the image. The codes of
            // the two text lines must stay outside that range.
            const FrameId image = FrameCreate(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME, slot, GmCtlSkImageProc, nullptr, nullptr);
            if (tip)
                FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
        }
        // Starts hidden with no text; Show brings it up once there are attributes to list.
        FrameShow(CreateText(m_frameId, TEMPLATES_SKILLS_CHILD_ATTRIBS, nullptr), false);
        CreateMarkedText(m_frameId, TEMPLATES_SKILLS_CHILD_PROFESSIONS, TextFromId(TEXT_NO_NAME));
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SECONDARY_BITS);
    }
    // The width is that of the widest part, the height the sum of the parts. Lines of 16 and 32
    // over images of 40 give 16 + 32 + 40 + 4 = 92.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float image = TipMode(m_frameId) ? SKILL_IMAGE_TIP : SKILL_IMAGE;
        const FrameSizeF profs = Measure(Child(TEMPLATES_SKILLS_CHILD_PROFESSIONS), 0);
        const FrameSizeF attribs = Measure(Child(TEMPLATES_SKILLS_CHILD_ATTRIBS), 0);
        *measure.answer = { std::max({ profs.w, attribs.w, image * ACCOUNT_TEMPLATE_SKILLS }),
                            profs.h + attribs.h + image + GAP };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Takes the lines from the top down. In a height of 100, lines of 16 and 20 get y 84 and
        // 64, which leaves the top of the images at 60 after the gap.
        float y = layout.height;
        for (uint32_t code : { TEMPLATES_SKILLS_CHILD_PROFESSIONS, TEMPLATES_SKILLS_CHILD_ATTRIBS }) {
            const FrameSizeF size = Measure(Child(code), layout.width);
            y -= size.h;
            FrameSetRect(Child(code), { 0, y }, { layout.width, size.h });
        }
        // A tooltip keeps its fixed image size; elsewhere the images share the panel's width
        // equally, so the row fills it at any width.
        const float image = TipMode(m_frameId) ? SKILL_IMAGE_TIP : std::max(0.0f, layout.width / ACCOUNT_TEMPLATE_SKILLS);
        const float top = std::max(0.0f, y - GAP);
        // The row hangs from top, and when room runs short it is cut rather than pushed below the
        // panel: with top at 30 and an image of 40, y becomes 0 and the height 30.
        for (uint32_t slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot)
            FrameSetRect(Child(slot), { slot * image, std::max(0.0f, top - image) }, { image, std::min(image, top) });
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PANEL_MSG_AGENT:
                // Of all the panel shows, just the professions line depends on the agent, so the
                // images and attributes are left alone.
                m_agent = (uint32_t)(uintptr_t)data;
                Professions();
                return 0;
            case PANEL_MSG_DATA: {
                ASSERT(data);
                const AccountTemplateDataSkill & skills = *(const AccountTemplateDataSkill *)data;
                // The first data has to pass even if it is all zero, since it would then equal the
                // initial copy; m_shown sees to that. Later, equal data saves setting each image
                // and tip again.
                if (m_shown && !memcmp(&skills, &m_data, sizeof(m_data)))
                    return 0;
                m_data = skills;
                m_shown = true;
                Show();
                return 0;
            }
            // The secondary professions open to the agent decide whether the line carries a
            // warning, so a change for this agent redoes it. News about other agents is ignored.
            case CHAR_UI_MSG_SECONDARY_BITS: {
                const CharCliAgentPair * pair = (const CharCliAgentPair *)data;
                if (pair && m_agent && pair->agent == m_agent)
                    Professions();
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Professions () {
        // Without an agent the flags stay zero and no name is marked. When the template can be
        // applied, the check must have left them zero as well, which the assert holds it to.
        uint32_t flags = 0;
        if (m_agent && TemplatesSkillsCanApply(m_agent, m_data, &flags))
            ASSERT(!flags);
        CtlTextMlSetText(Child(TEMPLATES_SKILLS_CHILD_PROFESSIONS), TemplatesSkillsProfessionsLine(m_data, flags).c_str());
        Relayout(m_frameId);
    }
    void Show () {
        Professions();
        // The map's row is asked only while a map is known.
        const uint32_t mapId = MissionCliGetMapId();
        const bool onMap = mapId < MISSIONS;
        const uint32_t mapFlags = onMap ? MissionCliGetMapFlags() : 0, mapType = onMap ? MissionCliGetMapType() : 0;
        const bool tip = TipMode(m_frameId);
        // The test comes before the decrement, so the body runs from the last slot down to 0
        // inclusive and stops without using the wrapped value.
        for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0; ) {
            const FrameId image = Child(slot);
            // Skills of a file were checked by the store's reader; one it let through out
            // of range shows as empty.
            uint32_t skill = m_data.skill[slot] < SKILLS ? m_data.skill[slot] : 0;
            // From here on skill is the one to show on this map, which may differ from the stored
            // one. The image, the tip and the rank all use it.
            skill = TemplatesSummarySkill(skill, mapFlags, mapType, mapId);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
            // In a tooltip the images take no mouse, so a tip on them could not be reached.
            if (tip)
                continue;
            // The image frames are reused from one template to the next, so an empty slot must
            // also drop the tip its last skill left.
            if (skill) {
                const TipSkillMsgCreate record = { skill, 0, TIP_SKILL_POWER_RANK, 0, TemplatesSkillRank(m_data, skill) };
                FrameSetTip(image, 0, GmTipSkillProc, &record, sizeof(record));
            }
            else
                FrameClearTip(image);
        }
        const std::wstring attribs = TemplatesSkillsAttribLine(m_data);
        const FrameId line = Child(TEMPLATES_SKILLS_CHILD_ATTRIBS);
        // With no attributes the old text stays in the control, which does no harm because the
        // line is hidden right after.
        if (!attribs.empty())
            CtlTextSetCodedText(line, attribs.c_str());
        FrameShow(line, !attribs.empty());
        Relayout(m_frameId);
    }

    AccountTemplateDataSkill m_data = {};
    uint32_t                 m_agent = 0;
    bool                     m_shown = false;
};

//============================================================================
// The equipment panel
//============================================================================
class CEquipPanel : public UiCtlInstance {
public:
    // Just the profession line is made up front. Image creates the item frames when first needed,
    // so Child can return zero for them.
    void OnCreate (void *) override {
        FrameShow(CreateMarkedText(m_frameId, TEMPLATES_EQUIP_CHILD_PROFESSION, nullptr), false);
    }
    // One row for each visible item. Two items, the first with two upgrades, need a width of 3 *
    // 36 = 108 and a height of 72 beside the profession line's.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const FrameSizeF prof = Measure(Child(TEMPLATES_EQUIP_CHILD_PROFESSION), 0);
        float width = prof.w;
        unsigned rows = 0;
        // Item j has child code j + 1 and its upgrade u, counted from 1, has j + u * 10 + 1: item
        // 2 is 3, its upgrades 13 and 23. The codes stay distinct for up to ten items.
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_ITEMS; ++j)
            if (const FrameId image = Child(j + 1); image && FrameIsShown(image)) {
                ++rows;
                unsigned images = 1;
                for (uint32_t u = 1; u <= ACCOUNT_TEMPLATE_UPGRADES; ++u)
                    images += Child(j + u * 10 + 1) && FrameIsShown(Child(j + u * 10 + 1)) ? 1 : 0;
                width = std::max(width, images * ITEM_IMAGE);
            }
        *measure.answer = { width, prof.h + rows * ITEM_IMAGE };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameSizeF prof = Measure(Child(TEMPLATES_EQUIP_CHILD_PROFESSION), layout.width);
        float y = layout.height - prof.h;
        FrameSetRect(Child(TEMPLATES_EQUIP_CHILD_PROFESSION), { 0, y }, { layout.width, prof.h });
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_ITEMS; ++j) {
            const FrameId image = Child(j + 1);
            // A hidden item uses up no row, so the visible ones close up. Its upgrades need no
            // placing, as Show hides them with it.
            if (!image || !FrameIsShown(image))
                continue;
            y -= ITEM_IMAGE;
            // Column 0 is the item itself; the upgrades follow to its right.
            for (uint32_t u = 0; u <= ACCOUNT_TEMPLATE_UPGRADES; ++u)
                if (const FrameId part = Child(j + u * 10 + 1))
                    FrameSetRect(part, { u * ITEM_IMAGE, std::max(0.0f, y) }, { ITEM_IMAGE, ITEM_IMAGE });
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PANEL_MSG_AGENT:
                m_agent = (uint32_t)(uintptr_t)data;
                // Before any data has come there is nothing to judge against the agent, and the
                // line stays hidden.
                if (m_shown)
                    Profession();
                return 0;
            case PANEL_MSG_DATA: {
                ASSERT(data);
                const AccountTemplateDataEquip & equip = *(const AccountTemplateDataEquip *)data;
                // As in the skill panel, the first data passes even when it equals the zeroed
                // copy.
                if (m_shown && !memcmp(&equip, &m_data, sizeof(m_data)))
                    return 0;
                m_data = equip;
                m_shown = true;
                Show();
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // Finds or creates the image for a code, then sets its content and shows it. Frames are kept
    // between templates, so the content has to be sent on every call, not just at creation.
    FrameId Image (uint32_t code, const GmCtlItemSet & set) {
        FrameId image = Child(code);
        if (!image) {
            const GmCtlItemCreate create = { 0, 0, 0, GM_CTL_ITEM_TYPES };
            image = FrameCreate(m_frameId, 0, code, GmCtlItemImageProc, (void *)&create, nullptr);
            if (TipMode(m_frameId))
                FrameSetMouseFlags(image, 0, FRAME_MOUSE_ALL);
        }
        FrameSendMsg(image, GM_ITEM_MSG_SET_ITEM, (void *)&set, nullptr);
        FrameShow(image, true);
        return image;
    }
    // Hides rather than destroys, so that Image can use the frame again. A frame that was not yet
    // made is passed over.
    void Hide (uint32_t code) {
        if (const FrameId frame = Child(code))
            FrameShow(frame, false);
    }
    void Profession () {
        uint32_t flags = 0, profession = TEMPLATES_PROFESSION_ANY;
        // With no agent given, the player's controlled character is the one the equipment is
        // judged against.
        const uint32_t agent = m_agent ? m_agent : CharCliAgentGetControlled();
        // The return value is not needed: the flags choose the colour, and the profession written
        // back chooses whether there is a line.
        TemplatesEquipmentCanApply(agent, m_data, &flags, &profession);
        const FrameId line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
        if (profession < CHAR_PROFESSIONS)
            CtlTextMlSetText(line, ProfessionName(profession, (flags & TEMPLATES_ERROR_PROFESSION) != 0).c_str());
        // Equipment that fits any profession leaves a value outside the range, and the line is
        // then hidden.
        FrameShow(line, profession < CHAR_PROFESSIONS);
        Relayout(m_frameId);
    }
    void Show () {
        Profession();
        // The counts come with the data, so both this one and the upgrade count are held to the
        // size of their arrays.
        const uint32_t count = std::min(m_data.itemCount, ACCOUNT_TEMPLATE_ITEMS);
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_ITEMS; ++j) {
            const AccountTemplateItem & item = m_data.items[j];
            // Entries past the count, those in a costume slot and those without an item number are
            // hidden together with their upgrades.
            const bool shown = j < count && item.slot < COSTUME_FIRST && item.pvpItem;
            if (!shown) {
                // Starting at u = 0 takes in the item's own image along with its upgrades.
                for (uint32_t u = 0; u <= ACCOUNT_TEMPLATE_UPGRADES; ++u)
                    Hide(j + u * 10 + 1);
                continue;
            }
            Image(j + 1, { item.color, item.pvpItem, GM_CTL_ITEM_PVP });
            const uint32_t upgrades = std::min(item.upgradeCount, ACCOUNT_TEMPLATE_UPGRADES);
            // Here u counts from 0, so the code uses u + 1: the first upgrade of item 2 is 2 + 10
            // + 1 = 13, the same as in measuring and layout.
            for (uint32_t u = 0; u < ACCOUNT_TEMPLATE_UPGRADES; ++u) {
                if (u < upgrades && item.unlock[u])
                    Image(j + (u + 1) * 10 + 1, { 0, item.unlock[u], GM_CTL_ITEM_UNLOCK });
                else
                    Hide(j + (u + 1) * 10 + 1);
            }
        }
        // Profession has asked for a layout already, but before the images changed; the rows have
        // to be measured again now.
        Relayout(m_frameId);
    }

    AccountTemplateDataEquip m_data = {};
    uint32_t                 m_agent = 0;
    bool                     m_shown = false;
};

//============================================================================
// The summary
//============================================================================
class CSummary : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // A tooltip takes no mouse, so a code button in it could not be clicked; the two styles
        // exclude each other.
        ASSERT(!(FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) && TipMode(m_frameId)));
        if (TipMode(m_frameId))
            FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameSubscribeMsg(m_frameId, ACCOUNT_TEMPLATE_UI_MSG_REPLACED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == TEMPLATES_SUMMARY_CHILD_CODE && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            OpenCode();
    }
    // A gap follows each part that has a height, the last one too. A title of 20 and a panel of 92
    // give 20 + 4 + 92 + 4 = 120, and a missing part adds nothing.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF total = {};
        for (uint32_t code : { TEMPLATES_SUMMARY_CHILD_TITLE, TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_SKILLS,
                               TEMPLATES_SUMMARY_CHILD_EQUIP, TEMPLATES_SUMMARY_CHILD_CODE }) {
            const FrameSizeF size = Measure(Child(code), 0);
            total.w = std::max(total.w, size.w);
            total.h += size.h ? size.h + GAP : 0;
        }
        *measure.answer = total;
    }
    // Title, error, panel from the top; the code button under them at the right.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float y = layout.height;
        for (uint32_t code : { TEMPLATES_SUMMARY_CHILD_TITLE, TEMPLATES_SUMMARY_CHILD_ERROR, TEMPLATES_SUMMARY_CHILD_SKILLS,
                               TEMPLATES_SUMMARY_CHILD_EQUIP }) {
            const FrameId child = Child(code);
            if (!child)
                continue;
            const FrameSizeF size = Measure(child, layout.width);
            y -= size.h;
            FrameSetRect(child, { 0, std::max(0.0f, y) }, { layout.width, size.h });
            y -= GAP;
        }
        // The button keeps its own size and sits against the right edge; y is already one gap
        // below the last part.
        if (const FrameId code = Child(TEMPLATES_SUMMARY_CHILD_CODE)) {
            const FrameSizeF size = Measure(code, 0);
            FrameSetRect(code, { std::max(0.0f, layout.width - size.w), std::max(0.0f, y - size.h) }, size);
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case TEMPLATES_SUMMARY_MSG_TITLE:
                // The text is copied into the member, so the sender's buffer need not outlive the
                // message. Null clears it and lets the name or the file name show again.
                m_title = data ? (const wchar_t *)data : L"";
                Refresh();
                return 0;
            case TEMPLATES_SUMMARY_MSG_NAME:
                m_name = data ? (const wchar_t *)data : L"";
                Refresh();
                return 0;
            case TEMPLATES_SUMMARY_MSG_AGENT:
                m_agent = (uint32_t)(uintptr_t)data;
                Refresh();
                return 0;
            case TEMPLATES_SUMMARY_MSG_EQUIP:
                ASSERT(data);
                m_equip = *(const AccountTemplateDataEquip *)data;
                // Clearing the id makes Refresh use the data just given instead of reading the
                // stored template over it. The skills message does the same.
                m_templateId = 0;
                m_type = TEMPLATES_TYPE_EQUIP;
                Refresh();
                return 0;
            case TEMPLATES_SUMMARY_MSG_SKILLS:
                ASSERT(data);
                m_skills = *(const AccountTemplateDataSkill *)data;
                m_templateId = 0;
                m_type = TEMPLATES_TYPE_SKILL;
                Refresh();
                return 0;
            case TEMPLATES_SUMMARY_MSG_STORED:
                m_templateId = (uint32_t)(uintptr_t)data;
                // The type of a stored template is looked up on each refresh, so none is kept
                // here. An id of zero therefore empties the summary.
                m_type = TEMPLATES_TYPE_NONE;
                Refresh();
                return 0;
            case ACCOUNT_TEMPLATE_UI_MSG_REPLACED:
                // The shown template was replaced in the store and must be read again. The first
                // test keeps id 0 from matching when the data was given directly.
                if (m_templateId && (uint32_t)(uintptr_t)data == m_templateId)
                    Refresh();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void    Remove (uint32_t code) {
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    }
    // Empty text removes the child altogether, so it takes neither height nor gap. Otherwise the
    // child is created once and then just given new text and colour.
    void    SetText (uint32_t code, const std::wstring & coded, uint32_t color) {
        if (coded.empty()) {
            Remove(code);
            return;
        }
        FrameId text = Child(code);
        if (!text) {
            text = CreateText(m_frameId, code, nullptr);
            // The style is set at creation alone, as it stays with the frame; the colour is sent
            // each time.
            if (code == TEMPLATES_SUMMARY_CHILD_TITLE)
                FrameSetTextStyle(text, TITLE_TEXT_STYLE);
        }
        CtlTextSetCodedText(text, coded.c_str());
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }
    void    Activate (uint32_t type);
    void    Refresh ();
    void    OpenCode ();

    uint32_t                 m_agent = 0;
    // The type of the panel that exists now. It can differ from m_type, which is NONE for a stored
    // template, so OpenCode goes by this one.
    uint32_t                 m_activeSummaryType = TEMPLATES_TYPE_NONE;
    uint32_t                 m_type = TEMPLATES_TYPE_NONE;     // of the data given, NONE for none
    // This and m_skills also receive what Refresh reads from the store, so they hold the data
    // behind the visible panel in both cases.
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skills = {};
    uint32_t                 m_templateId = 0;
    std::wstring             m_name;
    std::wstring             m_title;
};

// Swaps the panel for one of another type. With the same type it returns at once, which keeps the
// panel and with it the copy it compares new data against.
void CSummary::Activate (uint32_t type) {
    if (type == m_activeSummaryType)
        return;
    // The panel's child code is its type + 1. That has to agree with the skills and equipment
    // codes by which OnMeasure and OnLayout find it.
    if (m_activeSummaryType < TEMPLATES_TYPE_NONE)
        Remove(m_activeSummaryType + 1);
    m_activeSummaryType = type;
    const bool button = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON) != 0;
    if (type < TEMPLATES_TYPE_NONE) {
        const uint32_t styles = PANEL_STYLE | (TipMode(m_frameId) ? TEMPLATES_SUMMARY_STYLE_TIP : 0);
        FrameCreate(m_frameId, styles, type + 1,
            type == TEMPLATES_TYPE_SKILL ? UiCtlInstanceProc<CSkillsPanel> : UiCtlInstanceProc<CEquipPanel>, nullptr, nullptr);
        // The button serves both types, so it survives a change from skills to equipment and goes
        // when no panel is left.
        if (button && !Child(TEMPLATES_SUMMARY_CHILD_CODE)) {
            const CtlBtnCreateParam label = { TextFromId(TEXT_CODE) };
            FrameCreate(m_frameId, 0, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc, (void *)&label, nullptr);
        }
    }
    else
        Remove(TEMPLATES_SUMMARY_CHILD_CODE);
}

// Settles title, error and type first, and touches the children afterwards. A stored template is
// read afresh each time, so a replaced one shows its new content.
void CSummary::Refresh () {
    std::wstring title, error;
    uint32_t type = m_type;
    if (m_templateId) {
        title = Literal(AccountCliTemplateGetFileName(m_templateId));
        type = AccountCliTemplateGetType(m_templateId);
        uint32_t code = ACCOUNT_TEMPLATE_ERROR_NONE;
        // Whatever is not a skill template is read as equipment, into the same members that
        // directly given data uses.
        const bool read = type == TEMPLATES_TYPE_SKILL ? AccountCliTemplateLoadSkills(m_templateId, &m_skills, &code)
                                                       : AccountCliTemplateLoadEquipment(m_templateId, &m_equip, &code);
        if (!read) {
            error = TextFromId(TemplatesSummaryErrorText(code));
            // A failed read counts as no type, so Activate below removes the panel and the code
            // button, and the title and error remain.
            type = TEMPLATES_TYPE_NONE;
        }
    }
    // Later assignments win: a title set by message beats the name, and the name beats the file
    // name. The title is taken as coded text already, while the name is wrapped.
    if (!m_name.empty())
        title = Literal(m_name.c_str());
    if (!m_title.empty())
        title = m_title;
    // Has to come before the lookup of the panel below, which may be created just here.
    Activate(type);
    if (type < TEMPLATES_TYPE_NONE) {
        const FrameId panel = Child(type + 1);
        // The agent goes first so that the panel judges the new data against the right one. In the
        // other order the profession line would be made with the old agent and then again.
        FrameSendMsg(panel, PANEL_MSG_AGENT, (void *)(uintptr_t)m_agent, nullptr);
        FrameSendMsg(panel, PANEL_MSG_DATA, type == TEMPLATES_TYPE_SKILL ? (void *)&m_skills : (void *)&m_equip, nullptr);
    }
    SetText(TEMPLATES_SUMMARY_CHILD_ERROR, error, COLOR_ERROR);
    SetText(TEMPLATES_SUMMARY_CHILD_TITLE, title, COLOR_TITLE);
    Relayout(m_frameId);
    // The window gives the summary the height it asks: a tooltip measures it again, a
    // dialog of a set size lays its children out again.
    Relayout(FrameGetParent(m_frameId));
}

// The code window on this template, named by the title as shown.
void CSummary::OpenCode () {
    // Without a panel there is no template data to encode, for instance after a failed read.
    if (m_activeSummaryType >= TEMPLATES_TYPE_NONE)
        return;
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    if (m_activeSummaryType == TEMPLATES_TYPE_SKILL)
        AccountCliTemplateEncodeSkills(m_skills, code);
    else
        AccountCliTemplateEncodeEquipment(m_equip, code);
    TArray<wchar_t> name;
    // The title child is missing when there is no title; the name then stays empty.
    if (const FrameId title = Child(TEMPLATES_SUMMARY_CHILD_TITLE))
        CtlTextGetText(title, &name);
    // The code and the name are local buffers the request points into, so a receiver must copy
    // them during the broadcast. The agent is 0: the request concerns the template, not who would
    // use it.
    const TemplatesCodeRequest request = { 0, m_activeSummaryType, code, name.Count() ? name.Ptr() : L"" };
    FrameBroadcastMsg(TEMPLATES_UI_MSG_CODE, (void *)&request, nullptr);
}

//============================================================================
// The tooltip and the wait panel
//============================================================================
class CTip : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The creation data points to a pointer to the parameter, hence the double step. Null data
        // becomes a null parameter, which the assert then catches.
        const TemplatesTipParam * param = data ? *(const TemplatesTipParam * const *)data : nullptr;
        ASSERT(param && param->templateId && "msg.createParam");
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        const FrameId summary = FrameCreate(m_frameId, TEMPLATES_SUMMARY_STYLE_TIP, 0, TemplatesSummaryProc, nullptr, nullptr);
        // The agent is sent before the template: the summary is still empty then, and the refresh
        // that reads the template can mark refused professions at once.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(uintptr_t)param->agent, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, (void *)(uintptr_t)param->templateId, nullptr);
    }
    // The tooltip has no size of its own; it takes the summary's and gives it the whole area at
    // layout.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameMeasure(FrameGetChild(m_frameId, 0), measure.answer, { 0, 0 });
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, 0), { 0, 0 }, { layout.width, layout.height });
    }
};

class CWait : public UiCtlInstance {
public:
    // Takes the same pointer to a pointer as the tooltip. The type must be a real one and the kind
    // below TEMPLATES_WAIT_KINDS.
    void OnCreate (void * data) override {
        const TemplatesWaitParam * param = data ? *(const TemplatesWaitParam * const *)data : nullptr;
        ASSERT(param && param->type < TEMPLATES_TYPE_NONE && param->kind < TEMPLATES_WAIT_KINDS);
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
    }
};

} // namespace

//============================================================================
// The lines
//============================================================================
std::wstring TemplatesSkillsProfessionsLine (const AccountTemplateDataSkill & data, uint32_t flags) {
    // Without a valid primary profession the whole line becomes the no-name text, whatever the
    // secondary is.
    if (!data.profPrimary || data.profPrimary >= CHAR_PROFESSIONS)
        return TextFromId(TEXT_NO_NAME);
    const std::wstring primary = ProfessionName(data.profPrimary, (flags & TEMPLATES_ERROR_PROFESSION) != 0);
    // The secondary is named just when the template makes use of it, so one that is set but unused
    // does not appear.
    if (!AccountCliTemplateUsesSecondary(data) || data.profSecondary >= CHAR_PROFESSIONS)
        return primary;
    // The two names are marked separately: a refused primary does not colour the secondary, nor
    // the other way round.
    const std::wstring secondary = ProfessionName(data.profSecondary, (flags & SECONDARY_FLAGS) != 0);
    return TextEncode(TEXT_TWO_PROFS, TEXT_PARAM_CODED_FIRST, primary.c_str(),
        TEXT_PARAM_CODED_FIRST + 1, secondary.c_str(), 0);
}

std::wstring TemplatesSkillsAttribLine (const AccountTemplateDataSkill & data) {
    // Holds indices into the template's attribute arrays, in the order to list them. An attribute
    // and its value share an index, so both are read through it.
    unsigned order[ACCOUNT_TEMPLATE_ATTRIBS];
    const unsigned count = TemplatesAttribLineOrder(data, order);
    std::wstring line;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t attrib = data.attrib[order[i]];
        if (attrib >= CHAR_ATTRIBS)
            continue;
        const std::wstring pair = TextEncode(TEXT_ATTRIB_RANK, TEXT_PARAM_NUM_FIRST, data.attribValue[order[i]],
            TEXT_PARAM_CODED_FIRST, TextFromId(ConstAttribGetNameText(attrib)), 0);
        // The joining text goes before each pair except the first. The test is on the line being
        // empty and not on i, so a skipped attribute at the start leaves no stray joint.
        line = line.empty() ? pair : std::wstring(TextConcat(TextConcatId(line.c_str(), TEXT_JOIN), pair.c_str()));
    }
    return line;
}

// Finds the skill's attribute and returns the rank this template gives it. With attributes 5 and 9
// at ranks 12 and 3, a skill of attribute 9 gets 3. No skill, a skill without an attribute, or one
// the template doesn't list gives 0.
uint32_t TemplatesSkillRank (const AccountTemplateDataSkill & data, uint32_t skill) {
    if (!skill || skill >= SKILLS)
        return 0;
    const uint32_t attrib = ConstSkillGetData(skill).attribute;
    if (attrib >= CHAR_ATTRIBS)
        return 0;
    // The count is held to the array size before it limits the search.
    const unsigned count = std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
    for (unsigned i = 0; i < count; ++i)
        if (data.attrib[i] == attrib)
            return data.attribValue[i];
    return 0;
}

// Two errors have texts of their own; any other code falls back to the general one, so a new error
// still gets a line.
TextId TemplatesSummaryErrorText (uint32_t error) {
    return error == ACCOUNT_TEMPLATE_ERROR_CODE ? TEXT_NOT_A_CODE
         : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_UNREADABLE : TEXT_NOT_READ;
}

// The summary class is local to this source, so other code creates a summary by passing this
// function to FrameCreate, as the tooltip does.
uint32_t TemplatesSummaryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSummary>(hdr, data, result);
}

uint32_t TemplatesTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTip>(hdr, data, result);
}

uint32_t TemplatesWaitProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CWait>(hdr, data, result);
}
