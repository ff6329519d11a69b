// The deck builder (see gmdeckbuilder.h).
#include "vd/ui/game/gmdeckbuilder.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/char/charstats.h"
#include "vd/comm/commcli.h"
#include "vd/const/constchar.h"
#include "vd/const/constdeck.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/attributes/attributes.h"
#include "vd/ui/game/controls/gmctlskimage.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmposseroster.h"
#include "vd/ui/game/gmskbar.h"
#include "vd/ui/game/gmskhelpers.h"
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/uiart.h"

namespace {

// Builds the deck builder window from nested controls and computes the skills and professions it
// offers. The window's SetAgent passes the chosen agent down by GM_DECK_MSG_SET_AGENT to the
// attribute and skills panels, and the skills panel hands it on to its build view, bar and list;
// each part then refreshes itself on the messages it subscribed to. Clicks that change the view
// write a preference, and the panels follow when the preference message comes back. The list's
// contents come from GmDeckBuilderSkills, and its selection is remembered per agent in the
// GmContext, so it outlives the window.
const uint32_t PROFESSIONS          = 11;
const uint32_t MAP_FLAG_PVP         = 0x40000;
const uint32_t MAP_TYPE_PVP         = 4;
const uint32_t RESTRICTED           = SKILLFLAG_LIMITED | SKILLFLAG_MAP_LIMITED;
// A sealed deck with more cards than this is filtered by profession even when the unfiltered
// option is set.
const unsigned SEALED_UNFILTERED_MAX = 1000;
const uint32_t SEALED_SIZE_MAX      = 1000;     // far past any deck the maps deal
const unsigned HERO_WORD_FLAG       = 7;        // the hero record's eighth word
const uint32_t PREF_ATTRIBS_OPEN    = 11;
// The attribute panel: the list under its collapsible header.
const uint32_t ATTRIB_CHILD_LIST    = 0;
const uint32_t ATTRIB_CHILD_HEADER  = 1;
const uint32_t PREF_LIST_VIEW       = 12;
const uint32_t PREF_SEEN            = 49;
const uint32_t PREF_CONCISE         = 50;
const uint32_t PREF_SEALED_SEED     = 34;
const uint32_t PREF_SEALED_SIZE     = 35;
// The first of five consecutive flags, 73 to 77, one for each sealed deck option.
const uint32_t PREF_SEALED_OPTION   = 73;
const uint32_t SEALED_DEFAULT_SIZE  = 20;
const uint32_t CHAT_SYSTEM          = 10;
const TextId   TEXT_NONE            = 3;
const TextId   TEXT_HERO_YES        = 10;
const TextId   TEXT_HERO_NO         = 11;
const TextId   TEXT_TITLE           = 35886;
const TextId   TEXT_TITLE_KIND5     = 78942;
const TextId   TEXT_TITLE_AGENT     = 51772;
const TextId   TEXT_PROFESSION_PAIR = 44162;
const TextId   TEXT_LABEL           = 44161;
const TextId   TEXT_POINTS          = 57737;
const TextId   TEXT_LIST_HEADER     = 44160;
const TextId   TEXT_EMPTY           = 43670;
const TextId   TEXT_WARNING         = 43669;
const TextId   TEXT_WARNING_KIND5   = 78941;
const TextId   TEXT_SLOT_EMPTY      = 58888;
const TextId   TEXT_SLOT_EMPTY_KIND5 = 78940;
const TextId   TEXT_SLOT            = 58889;
const TextId   TEXT_SEALED          = 82871;
const uint32_t LABEL_COLOR          = 0xFFFFEAB8;
const float    LINE                 = 18;
const float    CHOOSER_H            = 56;
const float    CHOOSER_H_MAX        = 96;
const float    ATTRIB_W             = 260;
const float    TOGGLE_W             = 64;
const float    TOGGLE_H             = 12;
const float    BAR_H                = 64;
const uint32_t TOGGLE_ART           = 277152;           // four 64 x 16 states, one above another
const uint32_t TOGGLE_STYLES        = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_CLICK_ON_DOWN;
const float    TOGGLE_ART_H         = 16;
const float    TOGGLE_ART_RAISE     = 5;
const float    GAP                  = 4;

bool IsKind5 () { return MissionCliMapIsKind5(); }
bool InOutpost () { return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST; }
// Only an active hero counts; agent 0 is turned away before the lookup.
bool IsHero (uint32_t agent) { return agent && CharCliHeroFindByAgent(agent) != nullptr; }
// The test for 0 matters while no character is controlled: without it, having no agent would equal
// having no controlled agent.
bool IsControlled (uint32_t agent) { return agent && agent == CharCliAgentGetControlled(); }

// The GmContext word that remembers the list selection of an agent; null for a hero past
// the seventh or an agent that is neither.
uint32_t * SelectionWord (uint32_t agent) {
    GmContext * context = GmContextGet();
    if (!context || !agent)
        return nullptr;
    if (IsControlled(agent))
        return &context->deckState;
    // The word is picked by the hero's position in the enumeration, not by its id: the third
    // active hero uses heroDeckState[2]. The eighth and later ones get null, so their selection is
    // not remembered.
    unsigned cursor = 0;
    for (unsigned i = 0; const CharCliActiveHero * hero = CharCliHeroEnum(&cursor); ++i) {
        if (hero->agent == agent)
            return i < GM_CONTEXT_HEROES ? &context->heroDeckState[i] : nullptr;
    }
    return nullptr;
}

// The last gate before a skill enters the list: 0 and ids past the table are dropped without a
// message, so callers may pass what the server or a mapping gave them.
void Add (TArray<uint32_t> * skills, uint32_t skill) {
    if (skill && skill < SKILLS)
        skills->Add(skill);
}

//===========================================================================
// Attribute panel
//===========================================================================
class CAttribPanel : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId list = FrameCreate(m_frameId, 0x1300, ATTRIB_CHILD_LIST, AttribListProc, nullptr, nullptr);
        // The list and the header both start from the preference, so they agree before the first
        // change message arrives.
        FrameShow(list, PrefGetFlag(PREF_ATTRIBS_OPEN) != 0);
        const FrameId header = FrameCreate(m_frameId, 0x300, ATTRIB_CHILD_HEADER, UiCtlGroupHeaderProc, nullptr,
            nullptr);
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)PrefGetFlag(PREF_ATTRIBS_OPEN), nullptr);
        Header();
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_POINTS);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_ATTRIB_TOTAL);
        FrameSubscribeMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_DECK_MSG_SET_AGENT: {
                const uint32_t agent = (uint32_t)(uintptr_t)data;
                if (agent != m_agent) {
                    // The new agent is stored before Header runs, because Header reads its points
                    // from m_agent.
                    m_agent = agent;
                    Header();
                    FrameSendMsg(FrameGetChild(m_frameId, ATTRIB_CHILD_LIST), ATTRIB_LIST_MSG_SET_AGENT, data, nullptr);
                }
                return 0;
            }
            case CHAR_UI_MSG_ATTRIB_POINTS:
            case CHAR_UI_MSG_ATTRIB_TOTAL:
                // The record starts with the agent it is about; changes to other agents leave the
                // header alone.
                if (data && *(const uint32_t *)data == m_agent)
                    Header();
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                // The first word is the flag that changed and the second its new value. The list
                // is opened and closed here, not where the header is clicked.
                if (data && ((const uint32_t *)data)[0] == PREF_ATTRIBS_OPEN) {
                    FrameShow(FrameGetChild(m_frameId, ATTRIB_CHILD_LIST), ((const uint32_t *)data)[1] != 0);
                    FrameInvalidateLayout(m_frameId);
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == ATTRIB_CHILD_HEADER && notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN)
            PrefSetFlag(PREF_ATTRIBS_OPEN, (uint32_t)notify.value1);
    }
    void OnLayout (void * data) override {
        // The header along the top, the list under it (y grows upward).
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // A panel 300 high gives the list 300 - 18 - 4 = 278 and puts the header, 22 high, on top
        // of it. In a panel lower than the header the list gets 0 rather than a negative height.
        const float listH = std::max(layout.height - LINE - GAP, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_CHILD_HEADER), { 0, listH }, { layout.width, LINE + GAP });
        FrameSetRect(FrameGetChild(m_frameId, ATTRIB_CHILD_LIST), { 0, 0 }, { layout.width, listH });
    }

private:
    void Header () {
        const FrameId header = FrameGetChild(m_frameId, ATTRIB_CHILD_HEADER);
        // The points available are signed and the text takes an unsigned number: a value of -3 is
        // shown as 0 instead of wrapping to a huge one.
        const CodedString * text = m_agent
            ? TextEncode(TEXT_POINTS, TEXT_PARAM_NUM_FIRST, (uint32_t)std::max(CharCliAttribGetPointsAvail(m_agent), 0),
                  TEXT_PARAM_NUM_FIRST + 1, CharCliAttribGetPointsTotal(m_agent), 0)
            : TextFromId(TEXT_NONE);
        FrameSendMsg(header, UI_CTLGROUP_MSG_SET_NAME, (void *)text, nullptr);
    }

    uint32_t m_agent = 0;
};

//===========================================================================
// Build view: eight rows of a skill image and its text
//===========================================================================
class CBuildView : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // Child codes carry the row: the image of hot key h is child h and its text is child
        // GM_DECK_BUILD_ROWS + h. Place, Refresh and OnChildNotify rely on this numbering.
        for (uint32_t h = 0; h < GM_DECK_BUILD_ROWS; ++h)
            FrameCreate(m_frameId, 0x300, h, GmCtlSkImageProc, nullptr, nullptr);
        for (uint32_t h = 0; h < GM_DECK_BUILD_ROWS; ++h)
            FrameCreate(m_frameId, 0x300, GM_DECK_BUILD_ROWS + h, CtlTextMlProc, nullptr, nullptr);
        Refresh();
        for (uint32_t msg : { CHAR_UI_MSG_ATTRIB_CHANGED, CHAR_UI_MSG_SKILL_BAR_CHANGED, CHAR_UI_MSG_TITLE, UI_MSG_PREF_FLAG_CHANGED })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case GM_DECK_MSG_SET_AGENT:
                if ((uint32_t)(uintptr_t)data != m_agent) {
                    m_agent = (uint32_t)(uintptr_t)data;
                    Refresh();
                }
                return 0;
            case CHAR_UI_MSG_ATTRIB_CHANGED:
            case CHAR_UI_MSG_SKILL_BAR_CHANGED:
                if (data && *(const uint32_t *)data == m_agent)
                    Refresh();
                return 0;
            case CHAR_UI_MSG_TITLE:
                // This message is not filtered by agent: a title change redraws the rows whoever
                // is shown.
                Refresh();
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                // The concise setting affects the texts, so the rows are encoded again when it
                // changes.
                if (data && ((const uint32_t *)data)[0] == PREF_CONCISE)
                    Refresh();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Only the texts, whose codes start at GM_DECK_BUILD_ROWS, can switch to the list view
        // this way; the images' notifications are ignored.
        if (notify.childCode >= GM_DECK_BUILD_ROWS && notify.notifyId == 7 && notify.value1 == 1)
            PrefSetFlag(PREF_LIST_VIEW, 1);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        FrameSizeF size = { measure.width, 0 };
        // Passing a size makes Place add up the heights without moving anything, so measuring and
        // layout cannot disagree on a row's height.
        Place(measure.width, 0, &size);
        *measure.answer = size;
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        Place(layout.width, layout.height, nullptr);
    }

private:
    // Hot key 0's row at the top, the others under it (y grows upward, from height).
    void Place (float width, float height, FrameSizeF * size) {
        // Counts downward from the top edge, while rectangles are given from the bottom; the
        // difference is taken at the placing below.
        float y = 0;
        for (uint32_t h = 0; h < GM_DECK_BUILD_ROWS; ++h) {
            const FrameId text = FrameGetChild(m_frameId, GM_DECK_BUILD_ROWS + h);
            float rowH = 3 * LINE + 4;
            // Taken before the row grows, so the texts of all rows start at the same x: 3 * 18 + 4
            // = 58, plus 4.5, gives 62.5.
            const float textX = rowH + LINE / 4;
            FrameSizeF want = { 0, 0 };
            // The height depends on the width the text may use, so it is measured at the width it
            // will get. The floor of 1 keeps a very narrow window from asking for a zero or
            // negative width.
            FrameMeasure(text, &want, { std::max(width - textX, 1.0f), 0 });
            rowH = std::max(rowH, want.h);
            if (!size) {
                // With a height of 700 and rows of 58, the first row's bottom is at 642 and the
                // second's at 700 - 76 - 58 = 566.
                const float bottom = height - y - rowH;
                FrameSetRect(FrameGetChild(m_frameId, h), { 0, bottom }, { rowH, rowH });
                FrameSetRect(text, { textX, bottom }, { std::max(width - textX, 1.0f), rowH });
            }
            // The last row adds its spacing too: eight rows of the least height measure 8 * (58 +
            // 18) = 608.
            y += rowH + LINE;
        }
        if (size)
            size->h = y;
    }
    void Refresh () {
        for (uint32_t h = GM_DECK_BUILD_ROWS; h--;) {
            uint32_t skill = 0, copy = 0;
            if (m_agent)
                CharCliSkillBarGetSlot(m_agent, h, &skill, &copy);
            // An id past the skill table is shown as an empty slot; ConstSkillGetData below must
            // not be asked for it.
            if (skill >= SKILLS)
                skill = 0;
            const FrameId image = FrameGetChild(m_frameId, h);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, (void *)(uintptr_t)m_agent, nullptr);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
            TArray<wchar_t> text;
            // Opens the grey colour for the whole row. The closing tag after the branches belongs
            // to it, so both branches must append between the two.
            TextAppendEncode(&text, 8, TEXT_PARAM_STR_FIRST, L"<c=#B0B0B0>", 0);
            if (!skill)
                TextAppendId(&text, IsKind5() ? TEXT_SLOT_EMPTY_KIND5 : TEXT_SLOT_EMPTY);
            else {
                TArray<wchar_t> name;
                TextAppendEncode(&name, 8, TEXT_PARAM_STR_FIRST, L"<c=@Label>", 0);
                TextAppendId(&name, ConstSkillGetData(skill).nameText);
                TextAppendEncode(&name, 8, TEXT_PARAM_STR_FIRST, L"</c>", 0);
                // With an agent the description shows the numbers for that agent's attribute rank.
                const CodedString * desc = m_agent
                    ? GmSkGetDescriptionAtRank(skill, GmSkGetAttributeRank(skill, m_agent)) : GmSkGetDescription(skill);
                TArray<wchar_t> descCopy;
                // A skill without a description gets the neutral text, so the encoding below
                // receives a string for both of its parameters.
                TextAppendCoded(&descCopy, desc ? desc : TextFromId(TEXT_NONE));
                TextAppendEncode(&text, TEXT_SLOT, TEXT_PARAM_CODED_FIRST, name.Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                    descCopy.Ptr(), 0);
            }
            TextAppendEncode(&text, 8, TEXT_PARAM_STR_FIRST, L"</c>", 0);
            CtlTextMlSetText(FrameGetChild(m_frameId, GM_DECK_BUILD_ROWS + h), text.Ptr());
        }
    }

    uint32_t m_agent = 0;
};

//===========================================================================
// View toggle: a check box drawn as art alone, checked for the build view
//===========================================================================
HFrameImageList s_toggleArt;
// How many toggles are alive. They share one image list, which the first creates and the last
// destroys.
unsigned        s_toggles;

class CViewToggle : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        if (!s_toggles++) {
            s_toggleArt = UiArtCreateImageList({ TOGGLE_ART, GR_FORMAT_ARGB8888, 1, 0, { 64, 16 }, { 64, 64 }, 4 });
        }
    }
    void OnDestroy () override {
        // Destroying more toggles than were created would wrap the unsigned count and leave the
        // shared art's lifetime wrong.
        ASSERT(s_toggles && "s_toggles");
        if (!--s_toggles) {
            FrameImageListDestroy(s_toggleArt);
            // Cleared so that no handle to the destroyed list remains until the next first toggle
            // creates a new one.
            s_toggleArt = nullptr;
        }
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CONTENT:
            case FRAME_MSG_INSETS:
                // Answering here keeps the base button from adding its own content and insets
                // around the art.
                return 0;       // the art is all it draws
            case FRAME_MSG_RENDER: {
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                uint32_t checked = 0;
                // The checked state is kept by the base button, so the toggle asks its own frame
                // instead of holding a copy.
                FrameSendMsg(m_frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
                const uint32_t image = GmDeckViewToggleImage(checked != 0, FrameIsMouseOver(m_frameId));
                // The art is taller than the button and stands a little above it.
                const FrameRectF rect = { 0, TOGGLE_ART_RAISE - (TOGGLE_ART_H - render.height), render.width,
                                          TOGGLE_ART_RAISE + render.height };
                // At the measured height of 12 the art runs from 5 - (16 - 12) = 1 up to 5 + 12 =
                // 17: its full 16, not squeezed into the button.
                FrameContentAddImage(m_frameId, s_toggleArt, image, rect, 0, nullptr);
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
                // The image depends on the mouse, so the content is redrawn; the break then lets
                // the base button handle the message as well.
                FrameInvalidateContent(m_frameId);
                break;
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { TOGGLE_W, TOGGLE_H };
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
};

bool ViewTogglePre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    // Static because its address is handed out through baseParam and must stay valid after this
    // function returns.
    static const CtlBtnCreateParam s_noCaption = { nullptr };
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    // Makes the toggle a UiCtlBtnProc button. The styles are added to those the creator passed,
    // not put in their place.
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    *base.styles |= TOGGLE_STYLES;
    base.baseProc = UiCtlBtnProc;
    base.baseParam = (void *)&s_noCaption;
    *answer = 0;
    return true;
}

//===========================================================================
// Skills panel
//===========================================================================
class CSkillsPanel : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId toggle = FrameCreate(m_frameId, 0x100, GM_DECK_SKILLS_CHILD_TOGGLE, GmDeckViewToggleProc,
            nullptr, nullptr);
        FrameSetLayer(toggle, 1);
        // The box is checked for the build view while the preference stands for the list view,
        // hence the negation here and in the preference message.
        FrameSendMsg(toggle, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)!PrefGetFlag(PREF_LIST_VIEW), nullptr);
        const CtlViewChildParams page = { 0, GmDeckBuildViewProc, nullptr };
        FrameCreate(m_frameId, 0x20000, GM_DECK_SKILLS_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
        FrameCreate(m_frameId, 0x11100, GM_DECK_SKILLS_CHILD_BAR, GmSkBarProc, nullptr, nullptr);
        const FrameId list = FrameCreate(m_frameId, 0x1100, GM_DECK_SKILLS_CHILD_LIST, GmCtlSkListProc, nullptr,
            nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF, (void *)(uintptr_t)1, nullptr);
        // The warning exists only outside an outpost, so the layout and ViewSwitch look it up
        // before using it.
        if (!InOutpost()) {
            const CtlTextCreateParam warning = { TextFromId(IsKind5() ? TEXT_WARNING_KIND5 : TEXT_WARNING) };
            const FrameId text = FrameCreate(m_frameId, 0x24100, GM_DECK_SKILLS_CHILD_WARNING, CtlTextProc,
                (void *)&warning, nullptr);
            FrameSetLayer(text, 1);
        }
        // A seed of 0 means no sealed deck; it stays so unless the map deals one and the
        // preferences hold a seed.
        m_sealed = GmDeckSealed {};
        if (ConstMapIsSealedDeck(MissionCliGetMapId())) {
            m_sealed.seed = PrefGetValue(PREF_SEALED_SEED);
            // The stored size is clamped before it can reach the deck generator in
            // GmDeckBuilderSkills.
            m_sealed.size = std::min(PrefGetValue(PREF_SEALED_SIZE), SEALED_SIZE_MAX);
            for (unsigned i = 0; i < 5; ++i)
                m_sealed.options[i] = PrefGetFlag(PREF_SEALED_OPTION + i);
        }
        if (m_sealed.seed)
            CommCliPostText(CHAT_SYSTEM, TextFromId(TEXT_SEALED));
        // Comes before ViewSwitch because it may create the text for an empty list, which decides
        // whether the list is shown.
        Refill();
        // Needed even after Refill: UpdateEmpty switches the view only when the empty text appears
        // or goes away, and a list with skills in it changes nothing there.
        ViewSwitch();
        for (uint32_t msg : { UI_MSG_PROFESSION_CHANGED, CHAR_UI_MSG_SKILL_COPIES_ADDED, CHAR_UI_MSG_SKILL_BAR_CHANGED, CHAR_UI_MSG_LEARNED_CHANGED,
                              CHAR_UI_MSG_SKILL_COPY_REMOVED, ACCOUNT_UI_MSG_SKILL_UNLOCKED, ACCOUNT_UI_MSG_SKILLS_REPLACED, UI_MSG_PREF_FLAG_CHANGED,
                              CHAR_UI_MSG_SEALED_SEED, UI_MSG_SKILL_LIST_FILTER })
            FrameSubscribeMsg(m_frameId, msg);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == GM_DECK_MSG_SET_AGENT) {
            SetAgent((uint32_t)(uintptr_t)data);
            return 0;
        }
        // The UI messages below carry records whose first word is read; the sealed deck's
        // seed comes as the value itself.
        const uint32_t word = data && hdr.msgId >= FRAME_MSG_GAME && hdr.msgId != CHAR_UI_MSG_SEALED_SEED
            ? *(const uint32_t *)data : 0;
        switch (hdr.msgId) {
            case UI_MSG_PROFESSION_CHANGED:
                // Only a hero's list is filtered by its professions outside a sealed deck, so a
                // change for the controlled character needs no refill here.
                if (data && word == m_agent && IsHero(m_agent))
                    Refill();
                return 0;
            case CHAR_UI_MSG_SKILL_COPIES_ADDED:
                // The controlled character's list follows the copies it owns and a hero's list the
                // account's unlocked skills; that is why this message and the unlock message below
                // test for different agents.
                if (data && IsControlled(m_agent))
                    AddCopy(word);
                return 0;
            case ACCOUNT_UI_MSG_SKILL_UNLOCKED:
                if (data && IsHero(m_agent))
                    AddCopy(word);
                return 0;
            case CHAR_UI_MSG_SKILL_COPY_REMOVED:
                if (data && IsControlled(m_agent))
                    RemoveCopy(word);
                return 0;
            case CHAR_UI_MSG_SKILL_BAR_CHANGED:
                // On a map of kind 5 the list is read from the bar itself, so a changed bar means
                // a changed list; elsewhere the bar has no part in it.
                if (data && word == m_agent && IsKind5())
                    Refill();
                return 0;
            case CHAR_UI_MSG_LEARNED_CHANGED:
                if (IsControlled(m_agent))
                    Refill();
                return 0;
            case ACCOUNT_UI_MSG_SKILLS_REPLACED:
                if (IsHero(m_agent))
                    Refill();
                return 0;
            case CHAR_UI_MSG_SEALED_SEED:
                // A new seed starts with a size of 20, the five options on and the profession
                // filter in force. A seed of 0 is ignored and leaves the deck as it was.
                if (const uint32_t seed = (uint32_t)(uintptr_t)data) {
                    m_sealed = GmDeckSealed { seed, SEALED_DEFAULT_SIZE, { 1, 1, 1, 1, 1 }, 0 };
                    Refill();
                }
                return 0;
            case UI_MSG_SKILL_LIST_FILTER:
                if (data) {
                    const SkillListFilterMsg & msg = *(const SkillListFilterMsg *)data;
                    // A count past the limit drops the whole message, before a field is changed,
                    // so the former deck stays in place.
                    if (msg.count > SEALED_SIZE_MAX) {
                        LogMsg(2, "Deck builder: sealed deck of %u skills dropped", msg.count);
                        return 0;
                    }
                    m_sealed.seed = msg.seed;
                    m_sealed.size = msg.count;
                    for (unsigned i = 0; i < 5; ++i)
                        m_sealed.options[i] = msg.flags[i];
                    m_sealed.unfiltered = msg.value;
                    Refill();
                }
                return 0;
            case UI_MSG_PREF_FLAG_CHANGED:
                if (data && word == PREF_LIST_VIEW) {
                    // The second word is the new value of the list view flag, so the box gets its
                    // opposite.
                    FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE), CTLBTN_MSG_SET_CHECKED,
                        (void *)(uintptr_t)!((const uint32_t *)data)[1], nullptr);
                    ViewSwitch();
                }
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == GM_DECK_SKILLS_CHILD_TOGGLE && notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
            // Only the preference is flipped; the box and the views follow from the preference
            // message, which also covers changes made elsewhere.
            PrefSetFlag(PREF_LIST_VIEW, !PrefGetFlag(PREF_LIST_VIEW));
            return;
        }
        if (notify.childCode != GM_DECK_SKILLS_CHILD_LIST)
            return;
        switch (notify.notifyId) {
            case 3:
                RememberSelection();
                break;
            case GM_CTL_SKILL_LIST_NOTIFY_ICON_SIZE: {
                // The list has no icon size of its own: the bar writes it straight into the place
                // the list supplied, so the two show icons of one size.
                FrameSizeF * dims = (FrameSizeF *)notify.value2;
                if (dims)
                    FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_BAR), GM_SKBAR_MSG_QUERY_ICON_SIZE,
                        nullptr, dims);
                break;
            }
            case GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG:
                // Skills can be dragged out of the list only in an outpost, the same condition
                // GmDeckBuilderDropAnswer sets for drops.
                if (uint32_t * allowed = (uint32_t *)notify.value2)
                    *allowed = InOutpost() ? 1 : 0;
                break;
            default:
                break;
        }
    }
    // Saves the selection for the next time the window opens; if the list is already gone, the
    // remembered word is left as it is.
    void OnDestroy () override { RememberSelection(); }
    void OnLayout (void * data) override {
        // y grows upward: the toggle in the top right corner; under it the build view, or
        // the bar with the list under it and the warning along the bottom.
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE),
            { layout.width - TOGGLE_W, layout.height - TOGGLE_H }, { TOGGLE_W, TOGGLE_H });
        // A panel 500 high leaves 500 - 12 - 4 = 484. The bar takes 420 to 484 and the list 18 to
        // 416, with the warning line below and a gap of 4 under the bar.
        const float rest = std::max(layout.height - TOGGLE_H - GAP, 0.0f);
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_VIEW), { 0, 0 }, { layout.width, rest });
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_BAR), { 0, rest - BAR_H }, { layout.width, BAR_H });
        const float listH = std::max(rest - BAR_H - GAP - LINE, 0.0f);
        // The list and the text for an empty list share one place, because ViewSwitch shows at
        // most one of them.
        for (uint32_t code : { GM_DECK_SKILLS_CHILD_LIST, GM_DECK_SKILLS_CHILD_EMPTY })
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameSetRect(child, { 0, LINE }, { layout.width, listH });
        if (const FrameId warning = FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_WARNING))
            FrameSetRect(warning, { 0, 0 }, { layout.width, LINE });
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_LIST); }
    void SetAgent (uint32_t agent) {
        if (agent == m_agent)
            return;
        // Must run before m_agent changes: the list still shows the old agent, and its selection
        // would otherwise be stored in the new agent's word.
        RememberSelection();
        m_agent = agent;
        // The build view is a page inside the view control, so the message goes to the page and
        // not to the child itself.
        FrameSendMsg(CtlViewGetPage(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_VIEW)), GM_DECK_MSG_SET_AGENT,
            (void *)(uintptr_t)agent, nullptr);
        FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_BAR), GM_SKBAR_MSG_SET_AGENT,
            (void *)(uintptr_t)agent, nullptr);
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        const wchar_t * name = agent ? CharCliAgentGetName(agent) : nullptr;
        TArray<wchar_t> header;
        TextAppendEncode(&header, TEXT_LIST_HEADER, TEXT_PARAM_CODED_FIRST, name ? name : TextFromId(TEXT_NONE), 0);
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_SET_HEADER, (void *)header.Ptr(), nullptr);
        // Comes last, when m_agent and the list's own agent are both the new one, and also
        // restores the selection remembered for it.
        Refill();
    }
    void RememberSelection () {
        uint32_t * word = SelectionWord(m_agent);
        if (!word || !List())
            return;
        // Zeroed first, so that a list without a selection stores 0, which Refill reads as nothing
        // to restore.
        SkillListEntry selected = {};
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &selected);
        *word = selected.skillId;
    }
    void AddCopy (uint32_t skill) {
        // The list holds mapped skills, so the one gained is mapped the same way; 0 means there is
        // nothing to show.
        const uint32_t shown = GmDeckBuilderMapSkill(skill);
        if (!shown)
            return;
        const SkillListEntry entry = { shown, 0 };
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
        UpdateEmpty();
    }
    // A skill the controlled character lost: one copy of what the list shows for it,
    // when the list holds one; lists built from the bar or a sealed deck are rebuilt.
    void RemoveCopy (uint32_t skill) {
        if (IsKind5() || (m_sealed.seed && IsControlled(m_agent))) {
            Refill();
            return;
        }
        const uint32_t shown = GmDeckBuilderMapSkill(skill);
        uint32_t copies = 0;
        if (shown)
            FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)shown, &copies);
        // Asks for the count first, so a removal is sent only for a skill the list holds.
        if (!copies) {
            LogMsg(2, "Deck builder: skill %u lost, but the list holds no copy of it", skill);
            return;
        }
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, (void *)(uintptr_t)shown, nullptr);
        UpdateEmpty();
    }
    void Refill () {
        const FrameId list = List();
        if (!list)
            return;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        TArray<uint32_t> skills;
        // Without an agent the list stays cleared, and UpdateEmpty then puts up the text for an
        // empty list.
        if (m_agent)
            GmDeckBuilderSkills(m_agent, m_sealed, &skills);
        for (unsigned i = 0; i < skills.Count(); ++i) {
            const SkillListEntry entry = { skills[i], 0 };
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (void *)&entry, nullptr);
        }
        UpdateEmpty();
        const uint32_t * word = SelectionWord(m_agent);
        // The remembered word may name a skill the new list lacks, after a change of profession
        // for instance; it is selected only when a copy is present.
        if (word && *word && *word < SKILLS) {
            uint32_t copies = 0;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(uintptr_t)*word, &copies);
            if (copies)
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(uintptr_t)*word, nullptr);
        }
    }
    // Brings the empty text in step with the list: created when the list has run empty, destroyed
    // when it has filled. If neither happened it returns without a new layout, which matters as
    // AddCopy calls it for single skills.
    void UpdateEmpty () {
        uint32_t empty = 0;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        const FrameId text = FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        if (empty && !text) {
            const CtlTextCreateParam param = { TextFromId(TEXT_EMPTY) };
            FrameSetLayer(FrameCreate(m_frameId, 0x24100, GM_DECK_SKILLS_CHILD_EMPTY, CtlTextProc, (void *)&param,
                nullptr), 1);
        }
        else if (!empty && text)
            FrameDestroy(text);
        else
            return;
        ViewSwitch();
    }
    void ViewSwitch () {
        const bool listView = PrefGetFlag(PREF_LIST_VIEW) != 0;
        const FrameId empty = FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        FrameShow(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_VIEW), !listView);
        for (uint32_t code : { GM_DECK_SKILLS_CHILD_BAR, GM_DECK_SKILLS_CHILD_WARNING, GM_DECK_SKILLS_CHILD_EMPTY })
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameShow(child, listView);
        // The empty text takes the list's place, so the list is hidden as long as that text
        // exists, even in the list view.
        FrameShow(List(), listView && !empty);
        FrameShow(FrameGetChild(m_frameId, GM_DECK_SKILLS_CHILD_TOGGLE), true);
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t     m_agent = 0;
    // Used for the controlled character alone; heroes are listed from the account's unlocked
    // skills even while a seed is set.
    GmDeckSealed m_sealed = {};
};

//===========================================================================
// The window
//===========================================================================
class CDeckBuilder : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The creation parameter is a pointer to a pointer-sized value holding the agent to start
        // with; null means no wish.
        const uint32_t first = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        FrameSetMouseFlags(m_frameId, 8, 0);
        const FrameId attribs = FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_ATTRIBS, GmDeckAttribPanelProc, nullptr,
            nullptr);
        FrameAddClass(attribs, UiCtlBorderProc, 0);
        FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_PROFESSIONS, UiCtlDropListProc, nullptr, nullptr);
        const FrameId menu = FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_TEMPLATES, TemplatesStorageMenuProc, nullptr,
            nullptr);
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)0, nullptr);
        FrameCreate(m_frameId, 0x300, GM_DECK_CHILD_GAP, UiCtlGapProc, nullptr, nullptr);
        const CtlTextCreateParam label = { TextFromId(TEXT_LABEL) };
        const FrameId text = FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_LABEL, CtlTextProc, (void *)&label, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, (void *)&LABEL_COLOR, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)0x10, nullptr);
        FrameSetTextStyle(text, 8);
        // The roster starts from the controlled character: before the server names one
        // (the window may be opened while the character loads) there is nothing to choose.
        if (CharCliAgentGetControlled())
            FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_CHOOSER, GmPosseRosterProc, nullptr, nullptr);
        else
            LogMsg(2, "Deck builder: no controlled character yet; no agent chooser");
        FrameCreate(m_frameId, 0x100, GM_DECK_CHILD_SKILLS, GmDeckSkillsPanelProc, nullptr, nullptr);
        // On such a map the skills panel fills the window. The other children are created all the
        // same and hidden, so code that addresses them needs no special case.
        if (IsKind5()) {
            for (uint32_t code : { GM_DECK_CHILD_ATTRIBS, GM_DECK_CHILD_PROFESSIONS, GM_DECK_CHILD_GAP,
                                   GM_DECK_CHILD_LABEL, GM_DECK_CHILD_CHOOSER, GM_DECK_CHILD_TEMPLATES })
                if (const FrameId child = FrameGetChild(m_frameId, code))
                    FrameShow(child, false);
        }
        uint32_t selected = 0;
        if (const FrameId chooser = FrameGetChild(m_frameId, GM_DECK_CHILD_CHOOSER)) {
            if (first)
                FrameSendMsg(chooser, POSSE_MSG_SELECT, (void *)(uintptr_t)first, nullptr);
            // Asked again after the wish was sent, because the chooser has the last word: the
            // window follows what it really selected and uses the wished agent only when it
            // reports none.
            FrameSendMsg(chooser, POSSE_MSG_GET_SELECTION, &selected, nullptr);
        }
        SetAgent(selected ? selected : first);
        // Clears the flag only when the attribute panel can be seen, so not on a map of kind 5.
        if (FrameIsShown(attribs))
            PrefSetFlag(PREF_SEEN, 0);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_SECONDARY_BITS);
        FrameSubscribeMsg(m_frameId, UI_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(m_frameId, GM_UI_MSG_DECK_BUILDER_QUERY);
    }
    void OnDestroy () override {
        // Cleared before the broadcast, so that a listener asking back gets no agent; the null
        // value of the broadcast tells the same.
        m_agent = 0;
        FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_AGENT, nullptr, nullptr);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_DROP_QUERY:
                return DropAnswer(data);
            case CHAR_UI_MSG_SECONDARY_BITS:
            case UI_MSG_PROFESSION_CHANGED:
                // Both messages change which secondary professions are offered or selected, so the
                // drop list is built anew for the agent shown.
                if (data && *(const uint32_t *)data == m_agent)
                    FillProfessions();
                return 0;
            case GM_UI_MSG_DECK_BUILDER_QUERY:
                // Other windows ask while this one lives; one being torn down has no agent.
                if (result && !FrameIsDestroying(m_frameId))
                    *(uint32_t *)result = m_agent;
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != 6)
            return;
        if (notify.childCode == GM_DECK_CHILD_PROFESSIONS) {
            const FrameId list = FrameGetChild(m_frameId, GM_DECK_CHILD_PROFESSIONS);
            // The index is checked against the count below, which also covers a list with nothing
            // selected if that is told by an index past the end.
            const uint32_t index = CtlDropListGetSelection(list);
            if (m_agent && index < CtlDropListGetCount(list))
                // Message 71: the agent's secondary profession.
                CharCliTemplateSkillsApply(m_agent, CtlDropListGetValue(list, index));
        }
        else if (notify.childCode == GM_DECK_CHILD_CHOOSER)
            SetAgent((uint32_t)notify.value1);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId skills = FrameGetChild(m_frameId, GM_DECK_CHILD_SKILLS);
        if (IsKind5()) {
            FrameSetRect(skills, { 0, 0 }, { layout.width, layout.height });
            return;
        }
        // y grows upward: from the top the label, the chooser, then the profession list and
        // the storage menu over the attribute panel on the left, the skills on the right.
        float y = layout.height - LINE;
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_CHILD_LABEL), { 0, y }, { layout.width, LINE });
        // The roster's dolls grow with its width: it gets the height they take.
        const FrameId chooser = FrameGetChild(m_frameId, GM_DECK_CHILD_CHOOSER);
        FrameSizeF roster = { 0, CHOOSER_H };
        if (chooser)
            FrameMeasure(chooser, &roster, { layout.width, 0 });
        // The roster gets between 56 and 96 whatever it asks for. Without a chooser the 56 stay
        // reserved, so the panels below keep their place.
        y -= std::min(std::max(roster.h, CHOOSER_H), CHOOSER_H_MAX);
        if (chooser)
            FrameSetRect(chooser, { 0, y }, { layout.width, layout.height - LINE - y });
        y -= GAP;
        // Taken before the profession row is subtracted, so the skills panel's top is level with
        // the profession list and not with the attribute panel.
        const float panelsH = std::max(y, 0.0f);
        y -= LINE + 6;
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_CHILD_PROFESSIONS), { 0, y }, { ATTRIB_W - 30, LINE + 6 });
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_CHILD_TEMPLATES), { ATTRIB_W - 26, y }, { 26, LINE + 6 });
        y -= GAP + 2;
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_CHILD_GAP), { 0, y }, { ATTRIB_W, 2 });
        y -= GAP;
        FrameSetRect(FrameGetChild(m_frameId, GM_DECK_CHILD_ATTRIBS), { 0, 0 }, { ATTRIB_W, std::max(y, 0.0f) });
        FrameSetRect(skills, { ATTRIB_W + GAP, 0 }, { std::max(layout.width - ATTRIB_W - GAP, 0.0f), panelsH });
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { 640, 520 };
    }

private:
    static uint32_t DropAnswer (void * data) {
        const FrameDragMsg * drag = (const FrameDragMsg *)data;
        if (drag && drag->answer)
            *(uint32_t *)drag->answer = GmDeckBuilderDropAnswer(drag->value, drag->data);
        return 0;
    }
    void SetAgent (uint32_t agent) {
        if (agent == m_agent)
            return;
        // Set before the calls below: FillProfessions reads it, and a window that asks for the
        // agent during the broadcast must get the new one.
        m_agent = agent;
        for (uint32_t code : { GM_DECK_CHILD_ATTRIBS, GM_DECK_CHILD_SKILLS })
            FrameSendMsg(FrameGetChild(m_frameId, code), GM_DECK_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        FrameSendMsg(FrameGetChild(m_frameId, GM_DECK_CHILD_TEMPLATES), TEMPLATES_MENU_MSG_AGENT,
            (void *)(uintptr_t)agent, nullptr);
        FillProfessions();
        const TextId title = IsKind5() ? TEXT_TITLE_KIND5 : TEXT_TITLE;
        const wchar_t * name = agent ? CharCliAgentGetName(agent) : nullptr;
        const FrameId chooser = FrameGetChild(m_frameId, GM_DECK_CHILD_CHOOSER);
        // The name joins the title only where the player can choose between agents; with the
        // chooser missing or hidden the plain title is used.
        if (agent && name && chooser && FrameIsShown(chooser))
            FrameSetTitle(m_frameId, TextEncode(TEXT_TITLE_AGENT, TEXT_PARAM_CODED_FIRST, TextFromId(title),
                TEXT_PARAM_CODED_FIRST + 1, name, 0));
        else
            FrameSetTitle(m_frameId, TextFromId(title));
        // Sent last, when the window's own children already show the new agent.
        FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_AGENT, (void *)(uintptr_t)agent, nullptr);
    }
    void FillProfessions () {
        const FrameId list = FrameGetChild(m_frameId, GM_DECK_CHILD_PROFESSIONS);
        CtlDropListClear(list);
        // With no agent the count stays 0, which leaves the drop list empty and disabled.
        GmDeckProfessions choices = {};
        if (m_agent)
            GmDeckBuilderProfessions(m_agent, &choices);
        const uint32_t primary = m_agent ? CharCliAgentGetPrimaryProfession(m_agent) : 0;
        const CharCliActiveHero * hero = m_agent ? CharCliHeroFindByAgent(m_agent) : nullptr;
        const CharCliHeroData * record = hero ? CharCliHeroFind(hero->hero) : nullptr;
        if (hero && !record)
            LogMsg(2, "Deck builder: hero %u has no record", hero->hero);
        for (unsigned i = 0; i < choices.count; ++i) {
            const uint32_t q = choices.values[i];
            TArray<wchar_t> text;
            // A primary profession of 0 or past the table gets the neutral text instead of a
            // lookup with a bad index.
            const bool known = primary && primary < PROFESSIONS;
            const CodedString * primaryName = TextFromId(known ? ConstCharGetProfessionText(primary) : TEXT_NONE);
            // Choice 0 means no secondary profession and shows the primary's name alone; the
            // others show the pair.
            if (!q)
                TextAppendCoded(&text, primaryName);
            else
                TextAppendEncode(&text, TEXT_PROFESSION_PAIR, TEXT_PARAM_CODED_FIRST, primaryName,
                    TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstCharGetProfessionText(q)), 0);
            if (record)
                TextAppendId(&text, ((const uint32_t *)record)[HERO_WORD_FLAG] ? TEXT_HERO_YES : TEXT_HERO_NO);
            // The item carries the profession number as its value. OnChildNotify reads it back
            // from there, since the position in the list is not the profession: numbers that are
            // not offered leave gaps.
            CtlDropListAddItem(list, text.Ptr(), q);
        }
        if (choices.count)
            CtlDropListSelect(list, choices.selected);
        FrameEnable(list, choices.enabled);
    }

    uint32_t m_agent = 0;
};

} // namespace

void GmDeckBuilderProfessions (uint32_t agent, GmDeckProfessions * out) {
    *out = GmDeckProfessions {};
    // The answer for bad data: one choice, no secondary, not enabled. It stands when the
    // professions are out of range or equal, which includes both being 0.
    out->count = 1;
    out->values[0] = 0;
    const uint32_t p = CharCliAgentGetPrimaryProfession(agent);
    const uint32_t s = CharCliAgentGetSecondaryProfession(agent);
    if (p >= PROFESSIONS || s >= PROFESSIONS || p == s) {
        LogMsg(2, "Deck builder: agent %u has professions %u / %u; no secondary offered", agent, p, s);
        return;
    }
    // A hero may take every secondary profession; the character takes those whose bits are set.
    const uint32_t allowed = IsHero(agent) ? 0xFFFFFFFF : CharCliAgentGetSecondaryBits(agent);
    out->count = 0;
    for (uint32_t q = 0; q < PROFESSIONS; ++q) {
        // With primary 1, secondary 3 and bits 2, 3 and 5 set, the values are 2, 3, 5 and selected
        // is 1. The present secondary is listed even when its bit is clear, so there is something
        // to select; 0 is listed only while there is no secondary.
        if (q == s || (q && q != p && ((allowed >> q) & 1))) {
            if (q == s)
                out->selected = out->count;
            out->values[out->count++] = q;
        }
    }
    // The choice can be changed only in an outpost and when there is more than one; elsewhere the
    // list merely shows the present state.
    out->enabled = InOutpost() && out->count > 1;
}

uint32_t GmDeckBuilderDropAnswer (uint32_t dragKind, const void * dragData) {
    const GmSkBarDrag * dragged = (const GmSkBarDrag *)dragData;
    // Only a skill dragged from a bar slot is answered; one that came from the list has no slot to
    // clear.
    if (dragKind == GM_SKBAR_DRAG_SKILL && dragged && dragged->hotKey != GM_SKBAR_HOTKEY_LIST && InOutpost())
        return GM_DECK_DROP_CLEARS_SLOT;
    return 0;
}

uint32_t GmDeckBuilderMapSkill (uint32_t skill) {
    // Returns 0 for an id that has no row, which callers take as nothing to show; the table is not
    // read for it.
    if (!skill || skill >= SKILLS)
        return 0;
    // One of the two signs, the map flag or the map type, is enough to go on to the linked skill.
    if (!(MissionCliGetMapFlags() & MAP_FLAG_PVP) && MissionCliGetMapType() != MAP_TYPE_PVP)
        return skill;
    const ConstSkill & row = ConstSkillGetData(skill);
    // On such maps the linked skill replaces the given one. A skill that already carries
    // SKILLFLAG_DECK_LINKED stays itself, as does one without a valid link.
    if (row.linkedSkill < SKILLS && row.linkedSkill && !(row.flags & SKILLFLAG_DECK_LINKED))
        return row.linkedSkill;
    return skill;
}

void GmDeckBuilderSkills (uint32_t agent, const GmDeckSealed & sealed, TArray<uint32_t> * skills) {
    // Starts from an empty list and takes the first source that fits: the bar on maps of kind 5,
    // the sealed deck, the learned skills, then the account's unlocked ones. The order matters,
    // since a controlled character with a seed would also pass the test for learned skills.
    skills->SetCount(0);
    if (IsKind5()) {
        // Runs from hot key 7 down to 0 and adds the skills as they stand on the bar, without
        // mapping them.
        for (unsigned h = 8; h--;) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillBarGetSlot(agent, h, &skill, &copy);
            Add(skills, skill);
        }
        return;
    }
    const uint32_t primary = CharCliAgentGetPrimaryProfession(agent);
    const uint32_t secondary = CharCliAgentGetSecondaryProfession(agent);
    if (IsControlled(agent) && sealed.seed) {
        TArray<uint32_t> deck;
        ConstSealedDeckGenerate(&deck, sealed.seed, sealed.size, CONST_SEALED_DECK_ALL, false);
        // The unfiltered wish counts only for decks of at most 1000 cards.
        const bool unfiltered = sealed.unfiltered && deck.Count() <= SEALED_UNFILTERED_MAX;
        for (unsigned i = 0; i < deck.Count(); ++i) {
            const uint32_t skill = deck[i];
            if (!skill || skill >= SKILLS)
                continue;
            const ConstSkill & row = ConstSkillGetData(skill);
            const uint32_t x = row.profession;
            // With professions 1 and 3, an ordinary skill of 3 is kept but an elite one of 3 is
            // foreign, while elites of 1 pass. Skills of profession 0 belong to everyone.
            const bool foreign = x && x != primary && (x != secondary || (row.flags & SKILLFLAG_ELITE));
            if (foreign && !unfiltered)
                continue;
            // The filter looks at the dealt skill's own row; mapping to the linked skill comes
            // after it.
            Add(skills, GmDeckBuilderMapSkill(skill));
        }
        return;
    }
    if (IsControlled(agent)) {
        uint32_t cursor = 0, skill = 0, copies = 0;
        while (CharCliSkillEnumLearned(&cursor, &skill, &copies)) {
            // A skill learned three times gives three entries, which is what lets RemoveCopy take
            // away a single one later.
            for (uint32_t c = 0; c < copies; ++c)
                Add(skills, GmDeckBuilderMapSkill(skill));
        }
        return;
    }
    if (IsHero(agent)) {
        const CBitArray * unlocked = nullptr;
        AccountCliGetUnlockedSkills(&unlocked);
        // The account's set may not have arrived yet. The list stays empty until
        // ACCOUNT_UI_MSG_SKILLS_REPLACED makes the panel refill.
        if (!unlocked) {
            LogMsg(2, "Deck builder: no unlocked skills yet for hero agent %u", agent);
            return;
        }
        for (uint32_t skill = 1; skill < SKILLS; ++skill) {
            if (!unlocked->Test(skill))
                continue;
            const ConstSkill & row = ConstSkillGetData(skill);
            // Unlike the sealed deck's filter this one lets elites of the secondary profession
            // through.
            if (row.profession && row.profession != primary && row.profession != secondary)
                continue;
            // A row whose title is TITLES is tied to no title; skills tied to one, and those with
            // a restricting flag, are not offered to heroes.
            if (row.title != TITLES || (row.flags & RESTRICTED))
                continue;
            Add(skills, GmDeckBuilderMapSkill(skill));
        }
        return;
    }
    LogMsg(2, "Deck builder: agent %u is neither the character nor a hero; no skills", agent);
}

uint32_t GmDeckBuilderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CDeckBuilder>(hdr, data, result);
}
uint32_t GmDeckAttribPanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAttribPanel>(hdr, data, result);
}
uint32_t GmDeckSkillsPanelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSkillsPanel>(hdr, data, result);
}
uint32_t GmDeckViewToggleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CViewToggle, ViewTogglePre>(hdr, data, result);
}
uint32_t GmDeckViewToggleImage (bool checked, bool mouseOver) {
    // Gives the index into the four stacked images: 0 plain, 1 under the mouse, 2 checked, 3
    // checked under the mouse. The order must match the art.
    return (checked ? 2u : 0u) + (mouseOver ? 1u : 0u);
}
uint32_t GmDeckBuildViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBuildView>(hdr, data, result);
}
