// The choice pages of character creation (see charcreatepages.h).
#include "vd/ui/game/charcreate/charcreatepages.h"
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/const/constchar.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/char/uichmodel.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uicardselect.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uinamecreator.h"
#include "vd/ui/uipregame.h"

namespace {

// Card faces: art loaded single-level; a disabled card's own copy is greyed.
const uint32_t CARD_TEXTURE_FLAGS   = GR_TEXTURE_SINGLE_LEVEL;
// A greyed face is recoloured with GrTextureAdjustColor in CardMaterial, so it needs the
// modification flag; a face of an enabled card is not altered after loading and does without it.
const uint32_t CARD_GREY_FLAGS      = GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t CARD_OP              = 7;
const uint32_t CARD_ART_FLAGS       = 448;
const uint32_t CARD_TARGET_FLAGS    = 384;
const float    GREY_SATURATION      = 0.3f;
const float    GREY_VALUE           = 0.8f;
const uint32_t CARDS_STYLE          = 0x80;
const unsigned CARDS_TEXT_STYLE     = 9;

const uint32_t SOUND_NAME_CHANGED   = 175334;
const float    FADE_SECONDS         = 0.5f;

// A page object; the pre-handler hands it the class's own messages (70 up) and the
// broadcasts it subscribed to.
class CPage : public UiCtlInstance {
public:
    // A message of the class's own (70 up) or a subscribed broadcast; true when handled.
    virtual bool OnMessage (uint32_t msgId, void * data, void * result) = 0;

protected:
    // Children are looked up by code at each use instead of being kept as ids, so the lookup still
    // finds the right carousel after CreateCards has destroyed one and made another under the same
    // code.
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The data points at the slot that holds the create param, and the slot holds the context
    // pointer; null data gives null and trips the assert. The page stores the bare pointer and
    // does not release it, so the context has to outlive the page.
    static CharCreateContext * TakeContext (void * data) {
        CharCreateContext * context = data ? *(CharCreateContext **)data : nullptr;
        ASSERT(context && "msg.createParam");
        return context;
    }
};

// False leaves the message to the rest of UiCtlInstanceProc. That is the result for messages below
// FRAME_MSG_EX, and also while hdr.param or the pointer behind it is null, when there is no page
// object to call.
bool PagePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.msgId < FRAME_MSG_EX || !hdr.param || !*hdr.param)
        return false;
    *answer = 0;
    // The cast from the instance base holds because the classes instantiated with this
    // pre-handler, directly or through AdPre and NamePre, derive from CPage. A page built on
    // UiCtlInstance alone must not use it.
    return static_cast<CPage *>(UiCtlInstanceGet(hdr))->OnMessage(hdr.msgId, data, result);
}

void PlayFileSound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// A card face over an archive texture; greyed (on a copy of its own) for a disabled card.
HGrMaterial CardMaterial (uint32_t fileId, bool greyed) {
    // Loads the texture, recolours a duplicate for a disabled card, and wraps the result in a
    // one-stage material. The caller owns the returned material and destroys it once the carousel
    // has it.
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, greyed ? CARD_GREY_FLAGS : CARD_TEXTURE_FLAGS);
    if (greyed) {
        HGrTexture own = GrTextureDuplicate(texture);
        // The loaded texture is given up as soon as the duplicate exists, so whichever path ran
        // there is one texture handle left to release after the material is made.
        GrTextureDestroy(texture);
        texture = own;
        GrTextureAdjustColor(texture, 0, 1, 0, GREY_SATURATION, GREY_VALUE);
    }
    const uint32_t op = CARD_OP, stageFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, CARD_ART_FLAGS, 0);
    // Drops this function's own hold on the texture; from here the material is what keeps the art
    // alive.
    GrTextureDestroy(texture);
    return material;
}

// A new carousel in place of the old one.
FrameId CreateCards (FrameId page, uint32_t code, const UiCardSelectParams & params, int layer) {
    // The old carousel goes first because the new one takes the same child code. Its cards and
    // selection go with it, so the caller must add the cards and select again.
    UiDestroyChild(page, code);
    // FrameCreate takes a non-const param pointer, hence the local copy; it exists only during
    // this call.
    UiCardSelectParams copy = params;
    const FrameId cards = FrameCreate(page, CARDS_STYLE, code, UiCardSelectProc, &copy, L"CardSelect");
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    // Layer 0 means leaving the frame on the layer it was created with. The play style page passes
    // -1, the other pages 0.
    if (layer)
        FrameSetLayer(cards, layer);
    return cards;
}

// Appends card index (the carousel keeps its own reference on the material) with its label.
void AddCard (FrameId cards, uint32_t index, bool enabled, HGrMaterial material, const float rect[4],
              const wchar_t label[]) {
    // The add message carries no index, while the caption that follows is addressed by one. So
    // index must equal the number of cards already in the carousel: callers add from 0 upwards
    // without gaps, otherwise the caption lands on another card.
    UiCardAdd add = { enabled ? 1u : 0u, material, { rect[0], rect[1], rect[2], rect[3] } };
    FrameSendMsg(cards, UI_CARDSELECT_MSG_ADD, &add, nullptr);
    UiCardCaption caption = { index, 0, 0, label };
    FrameSendMsg(cards, UI_CARDSELECT_MSG_SET_CAPTION, &caption, nullptr);
}

void SelectCard (FrameId cards, uint32_t index) {
    // The index travels in the pointer value itself, not behind it.
    FrameSendMsg(cards, UI_CARDSELECT_MSG_SET_SELECTED, (void *)(uintptr_t)index, nullptr);
}

const float    FULL_RECT[4] = { 0, 0, 1, 1 };
// Start value for asking the carousel for its selection; if nothing is written to it, the parent
// receives 0xFFFFFFFF and not card 0.
const uint32_t NO_CARD      = 0xFFFFFFFF;

//===========================================================================
// Play style
//===========================================================================
const UiCardSelectParams PVPPVM_CARDS = { 0.6f, 0.6f, -0.2f, 0, 1.0f, 4 };
const uint32_t PVPPVM_BACK_STYLE      = 0x22000;
const uint32_t PVPPVM_NEXT_STYLE      = 0x24000;
const uint32_t PVPPVM_TITLE_STYLE     = 0x24000;
const uint32_t PVPPVM_RESTRICT_STYLE  = 0x24000;
const TextId   TEXT_BACK              = 27;
const TextId   TEXT_NEXT              = 28;
const TextId   TEXT_PLAY_STYLE_TITLE  = 379;
const uint32_t BOTTOM_BAR_LAYER       = 0;

// One row per card. The label for a disabled card is created under restrictChild with the
// restriction text when it is first needed, and found again by that code afterwards.
struct PlayCard {
    uint32_t        file;
    TextId          label;
    TextId          restriction;
    uint32_t        restrictChild;
    const wchar_t * restrictName;
};
// The row number is the card index, and m_enabled is filled by the CHARCREATE_PLAY_ constants but
// read by row number. The order here must therefore match those constants; the chosen index is
// also what the parent receives.
const PlayCard s_playCards[] = {
    { 164471, 380, 384,   CHARCREATE_PVPPVM_CHILD_PVM_RESTRICT, L"TxtPvmRestrict" },   // role-playing
    { 164473, 382, 85988, CHARCREATE_PVPPVM_CHILD_PVP_RESTRICT, L"TxtPvpRestrict" },   // PvP
};

// Shows the two kinds of play as cards and reports the chosen index to the parent as
// UI_PREGAME_CHOICE_CREATE. Unlike the later pages it takes no creation context, so it can run
// before one exists.
class CPvpPvmPage : public CPage {
public:
    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        const CtlBtnCreateParam back = { TextFromId(TEXT_BACK) };
        FrameCreate(frame, PVPPVM_BACK_STYLE, CHARCREATE_PVPPVM_CHILD_BACK, UiCtlBtnProc, (void *)&back, L"Back");
        const CtlBtnCreateParam next = { TextFromId(TEXT_NEXT) };
        FrameCreate(frame, PVPPVM_NEXT_STYLE, CHARCREATE_PVPPVM_CHILD_NEXT, UiCtlBtnProc, (void *)&next, L"Next");
        CtlTextCreateParam title = { TextFromId(TEXT_PLAY_STYLE_TITLE) };
        FrameSetLayer(FrameCreate(frame, PVPPVM_TITLE_STYLE, CHARCREATE_PVPPVM_CHILD_TITLE, UiCtlTitleProc, &title,
            L"Title"), 1);

        // A kind of play is enabled when its campaign mask has at least one bit set. The masks are
        // read here once; the page subscribes to no mask change, so the cards keep this state for
        // its lifetime.
        m_enabled[CHARCREATE_PLAY_ROLE] = MissionCliGetCampaignMask() != 0;
        m_enabled[CHARCREATE_PLAY_PVP] = MissionCliGetPvpCampaignMask() != 0;
        const FrameId cards = CreateCards(frame, CHARCREATE_PVPPVM_CHILD_CARDS, PVPPVM_CARDS, -1);
        for (unsigned i = 0; i < ARRSIZE(s_playCards); ++i) {
            HGrMaterial material = CardMaterial(s_playCards[i].file, !m_enabled[i]);
            AddCard(cards, i, m_enabled[i], material, FULL_RECT, TextFromId(s_playCards[i].label));
            GrMaterialDestroy(material);
        }
        // Role-playing is preferred when both kinds are enabled. With neither enabled the page
        // selects no card itself.
        if (m_enabled[CHARCREATE_PLAY_ROLE])
            SelectCard(cards, CHARCREATE_PLAY_ROLE);
        else if (m_enabled[CHARCREATE_PLAY_PVP])
            SelectCard(cards, CHARCREATE_PLAY_PVP);
        FrameSetName(frame, L"CharCreate-PvpPvm");
    }

    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // A paint message names the layers being drawn as bits; the banner belongs to layer 0, so
        // it is drawn when bit 0 (value 1) is set and not again for the other layers.
        if (render.layers & (1u << BOTTOM_BAR_LAYER))
            UiArtDrawBanner(m_frameId, render.width, BOTTOM_BAR_LAYER);
    }

    void OnShow (void * data) override {
        // The data serves as a flag: the carousel is restarted when it is non-null, and a null
        // value leaves the carousel as it is.
        if (data)
            FrameSendMsg(Child(CHARCREATE_PVPPVM_CHILD_CARDS), UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The frame id is copied up front, and no member is read after FrameNotifyParent in the
        // cases below. Keep it so: the parent may react by leaving the page, and the object may
        // then be gone when the call returns.
        const FrameId frame = m_frameId;
        switch (notify.childCode) {
            case CHARCREATE_PVPPVM_CHILD_NEXT:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    uint32_t selected = NO_CARD;
                    FrameSendMsg(Child(CHARCREATE_PVPPVM_CHILD_CARDS), UI_CARDSELECT_MSG_GET_SELECTED, nullptr,
                        &selected);
                    PlayFileSound(CHAR_CREATE_CLICK_SOUND_FILE);
                    FrameNotifyParent(frame, UI_PREGAME_CHOICE_CREATE, selected, 0);
                }
                break;
            case CHARCREATE_PVPPVM_CHILD_BACK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    // The page is disabled before the parent hears of the choice, and nothing in
                    // this class enables it again.
                    FrameEnable(frame, false);
                    FrameNotifyParent(frame, UI_PREGAME_CHOICE_BACK, 0, 0);
                    PlayFileSound(CHAR_CREATE_CLICK_SOUND_FILE);
                }
                break;
            case CHARCREATE_PVPPVM_CHILD_CARDS: {
                if (notify.notifyId == UI_CARDSELECT_NOTIFY_SELECTED) {
                    // For this notification value1 is the address of a UiCardNotify, to be read
                    // during the call.
                    const UiCardNotify & picked = *(const UiCardNotify *)notify.value1;
                    // A selection without the flag is just a move within the carousel and is not
                    // passed on; without this test, browsing the cards would already start a
                    // creation.
                    if (picked.flag)
                        FrameNotifyParent(frame, UI_PREGAME_CHOICE_CREATE, picked.index, 0);
                }
                else if (notify.notifyId == UI_CARDSELECT_NOTIFY_HIGHLIGHT) {
                    const UiCardNotify & over = *(const UiCardNotify *)notify.value1;
                    // The index is checked against the table before m_enabled and s_playCards are
                    // read with it. An enabled card has no restriction to show.
                    if (over.index < ARRSIZE(s_playCards) && !m_enabled[over.index])
                        ShowRestriction(over.index, over.flag != 0);
                }
                break;
            }
            default:
                break;
        }
    }

    bool OnMessage (uint32_t, void *, void *) override { return false; }

private:
    // Fades a card's restriction label in or out. The label is created hidden on the first
    // highlight and then stays a child of the page, so later highlights just fade it.
    void ShowRestriction (uint32_t card, bool active) {
        const PlayCard & row = s_playCards[card];
        FrameId label = Child(row.restrictChild);
        if (!label) {
            // The highlight ended for a card whose label was never made, so there is nothing to
            // fade out.
            if (!active)
                return;
            CtlTextCreateParam param = { TextFromId(row.restriction) };
            label = FrameCreate(m_frameId, PVPPVM_RESTRICT_STYLE, row.restrictChild, CtlTextProc, &param,
                row.restrictName);
            FrameAddClass(label, UiCtlTipProc, 0);
            // Opacity 0 makes the first fade below run from 0 to 1 instead of starting with a
            // fully visible label.
            FrameSetOpacity(label, 0);
            FrameSetName(m_frameId, L"CharCreate-PvpPvm");
        }
        // Starting at the present opacity lets a fade turn round midway without a jump: if the
        // highlight ends when the label has reached 0.6, it goes from 0.6 to 0, again over 0.5
        // seconds.
        const float from = FrameGetOpacity(label);
        FrameFade(label, from, active ? 1.0f : 0.0f, FADE_SECONDS, 0);
    }

    // Indexed like s_playCards; filled in OnCreate and read when a card is highlighted.
    bool m_enabled[ARRSIZE(s_playCards)] = {};
};

//===========================================================================
// Campaign page and its advertisement
//===========================================================================
const UiCardSelectParams CHAPTER_CARDS = { 0.5f, 0.5f, 0, 0.5f, 1.0f, 5 };
// Chapters count from 1 and cards from 0, so card i stands for chapter i + 1. This count sizes
// both the card art and the advertisement table, which must grow together with it.
const unsigned CHAPTER_CARD_COUNT      = 3;
const uint32_t s_chapterFiles[CHAPTER_CARD_COUNT] = { 164429, 164431, 205456 };
const wchar_t  CHAPTER_FORM[]          = L"CharCreate-Chapter";

// Writes each selected chapter straight into the creation context and moves the wizard on when the
// selection is flagged. Picking a disabled card opens an advertisement as a child of the page
// instead.
class CChapterPage : public CPage {
public:
    void OnCreate (void * data) override {
        m_context = TakeContext(data);
        Build();
        FrameSetName(m_frameId, CHAPTER_FORM);
        // The subscription comes after the first Build; from then on a change of the campaign
        // masks reaches OnMessage through PagePre and builds the carousel anew.
        FrameSubscribeMsg(m_frameId, UI_MSG_CAMPAIGN_MASKS_CHANGED);
    }

    void OnShow (void * data) override {
        if (data)
            FrameSendMsg(Child(CHARCREATE_PAGE_CHILD_CARDS), UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHARCREATE_PAGE_CHILD_CARDS)
            return;
        if (notify.notifyId == UI_CARDSELECT_NOTIFY_SELECTED) {
            const UiCardNotify & picked = *(const UiCardNotify *)notify.value1;
            // Card 2, the last one, gives chapter 3. An index of 0xFFFFFFFF would wrap to chapter
            // 0, which the first assert catches; the second catches indices past the table.
            const uint32_t chapter = picked.index + 1;
            ASSERT(chapter && "chapter");
            ASSERT(chapter <= CHAPTER_CARD_COUNT);
            const FrameId frame = m_frameId;
            // The context is told of every selection, flagged or not, so it follows the player's
            // browsing; the flag decides only whether the wizard goes on to the next page.
            m_context->SetChapter(chapter);
            if (picked.flag)
                FrameNotifyParent(frame, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, 0);
        }
        else if (notify.notifyId == UI_CARDSELECT_NOTIFY_DISABLED && notify.value1 < CHAPTER_CARD_COUNT) {
            // Here value1 is the card index itself, not the address of a UiCardNotify as in the
            // selected case. An advertisement already open is destroyed first because the new one
            // uses the same child code, and the index goes on to it by value as its create param.
            UiDestroyChild(m_frameId, CHARCREATE_CHAPTER_CHILD_AD);
            FrameCreate(m_frameId, 0, CHARCREATE_CHAPTER_CHILD_AD, CharCreateAdProc, (void *)notify.value1,
                L"Advertisement");
            FrameSetName(m_frameId, CHAPTER_FORM);
        }
    }

    bool OnMessage (uint32_t msgId, void *, void *) override {
        if (msgId != UI_MSG_CAMPAIGN_MASKS_CHANGED)
            return false;
        // This replaces the carousel and also writes the default chapter to the context, so a
        // chapter the player had picked gives way to the highest one now enabled.
        Build();
        return true;
    }

private:
    // Cards for chapters 1..3, enabled by the campaign mask of the character's kind;
    // the highest enabled one (or chapter 1) is chosen.
    void Build () {
        const FrameId cards = CreateCards(m_frameId, CHARCREATE_PAGE_CHILD_CARDS, CHAPTER_CARDS, 0);
        const uint32_t mask = m_context->IsPvp() ? MissionCliGetPvpCampaignMask() : MissionCliGetCampaignMask();
        uint32_t chosen = 1;
        for (uint32_t chapter = 1; chapter <= CHAPTER_CARD_COUNT; ++chapter) {
            // The shift binds tighter than the and, so chapter n is tested with bit n and bit 0
            // plays no part. With mask 6 (binary 110) chapters 1 and 2 are enabled and chapter 3
            // is greyed.
            const bool enabled = (mask & 1u << chapter) != 0;
            // The loop climbs, so the last enabled chapter wins: mask 6 ends with chapter 2 and
            // card 1 selected. With no bit set for chapters 1 to 3 the start value 1 remains,
            // although its card is disabled.
            if (enabled)
                chosen = chapter;
            HGrMaterial material = CardMaterial(s_chapterFiles[chapter - 1], !enabled);
            AddCard(cards, chapter - 1, enabled, material, FULL_RECT, TextFromId(ConstChapterGetNameText(chapter)));
            GrMaterialDestroy(material);
        }
        SelectCard(cards, chosen - 1);
        // Set explicitly, so that the context agrees with the selected card whether or not the
        // carousel reports a selection made by code.
        m_context->SetChapter(chosen);
    }

    CharCreateContext * m_context = nullptr;
};

// Indexed by card like s_chapterFiles: card 1 (chapter 2) shows file 164433.
const uint32_t s_adFiles[CHAPTER_CARD_COUNT] = { 205458, 164433, 205460 };
const uint32_t AD_STYLE_BITS    = 0x30;
const uint32_t AD_IMAGE_STYLE   = 0x80;
const uint32_t AD_OK_STYLE      = 0x26000;
const uint32_t AD_COMING_STYLE  = 0x4000;
const uint32_t AD_COMING_COLOR  = 0xFFFFFFFF;
const TextId   TEXT_OK          = 23;
const TextId   TEXT_COMING_SOON = 181;
const unsigned AD_TEXT_STYLE    = 8;
const unsigned AD_URL_ROW       = 11;
// The part of the texture's width that holds the picture: 0.7802734375 of 1024 is exactly 799, so
// the image is laid out 799 by 512 and the strip to the right of it is left off.
const float    AD_IMAGE_U       = 0.7802734375f;
const float    AD_IMAGE_WIDTH   = 1024;
const float    AD_IMAGE_HEIGHT  = 512;
const uint32_t AD_IMAGE_FLAGS   = 0x3E0;

// The advertisement for a chapter that is not enabled: a picture, a notice, a link and an Ok
// button. It takes no context and removes itself on Ok, so the chapter page does not have to
// handle its closing.
class CAdPage : public CPage {
public:
    void OnCreate (void * data) override {
        // The create param is the card number stored in the pointer value, so one dereference of
        // data yields the number; it must not be followed as a pointer, as TakeContext does with
        // its param.
        const uint32_t card = (uint32_t)(uintptr_t)*(void **)data;
        ASSERT(card < CHAPTER_CARD_COUNT);
        const FrameId frame = m_frameId;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(s_adFiles[card], path);
        HGrTexture texture = GrTextureCreateFromFile(path, CARD_TEXTURE_FLAGS);
        const uint32_t op = CARD_OP, stageFlags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, AD_IMAGE_FLAGS, 0);
        GrTextureDestroy(texture);
        const CtlImgImage image = { material, { AD_IMAGE_U, 1 }, { 0, 0 },
                                    { AD_IMAGE_WIDTH * AD_IMAGE_U, AD_IMAGE_HEIGHT } };
        const CtlImgCreateParam imageParam = { &image };
        FrameCreate(frame, AD_IMAGE_STYLE, CHARCREATE_AD_CHILD_IMAGE, CtlImgProc, (void *)&imageParam, L"Image");
        // This function's hold on the material ends once the image control has been created with
        // it. The image description above is on the stack too, so it is valid only while OnCreate
        // runs.
        GrMaterialDestroy(material);

        const CtlBtnCreateParam ok = { TextFromId(TEXT_OK) };
        FrameCreate(frame, AD_OK_STYLE, CHARCREATE_AD_CHILD_OK, UiCtlBtnProc, (void *)&ok, L"Ok");
        CtlTextCreateParam coming = { TextFromId(TEXT_COMING_SOON) };
        const FrameId comingSoon = FrameCreate(frame, AD_COMING_STYLE, CHARCREATE_AD_CHILD_COMING, CtlTextProc,
            &coming, L"ComingSoon");
        // The colour message takes the address of the colour, not its value, which is why a local
        // variable is needed.
        uint32_t color = AD_COMING_COLOR;
        FrameSendMsg(comingSoon, CTLTEXT_MSG_COLOR, &color, nullptr);
        FrameSetTextStyle(comingSoon, AD_TEXT_STYLE);
        FrameSetLayer(comingSoon, 1);
        // The link control's create param is a row number passed by value in the pointer, not a
        // struct like the params of the button and the text.
        const FrameId url = FrameCreate(frame, 0, CHARCREATE_AD_CHILD_URL, UiCtlUrlProc, (void *)(uintptr_t)AD_URL_ROW,
            L"Url");
        FrameSetTextStyle(url, AD_TEXT_STYLE);
        FrameSetLayer(url, 1);
        FrameSetName(frame, L"CharCreate-AdOstrevan");
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The page destroys its own frame from inside a notification, so this must stay the last
        // thing done here; no member may be read afterwards.
        if (notify.childCode == CHARCREATE_AD_CHILD_OK && notify.notifyId == CTLBTN_NOTIFY_CLICKED)
            FrameDestroy(m_frameId);
    }

    bool OnMessage (uint32_t, void *, void *) override { return false; }
};

bool AdPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // Answered ahead of PagePre and without the page object, so it does not matter whether one
    // exists yet. The bits are added to the styles already asked for, and true ends the handling
    // here.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        *((FrameMsgBaseClass *)data)->styles |= AD_STYLE_BITS;
        *answer = 0;
        return true;
    }
    return PagePre(hdr, data, result, answer);
}

//===========================================================================
// Profession page
//===========================================================================
const float    PROFESSION_CARD_U       = 0.8984375f;
// With PROFESSION_CARD_U this is the far corner of the part of the texture shown on a card; the
// other pages show the full texture with FULL_RECT.
const float    PROFESSION_CARD_V       = 0.876953125f;
// Profession numbers start at 1, so both tables below are read with profession - 1. Profession 7,
// for example, has card file 164441 and description 426; a new profession needs an entry in each
// table at the same place.
const unsigned PROFESSION_FIRST        = 1;
const unsigned PROFESSION_LAST         = 10;
const uint32_t s_professionFiles[PROFESSION_LAST] = {
    164455, 164451, 164447, 164449, 164445, 164443, 164441, 164453, 205464, 205462,
};
const TextId   s_professionDescriptions[PROFESSION_LAST] = {
    425, 428, 429, 430, 431, 432, 426, 427, 31546, 31547,
};
const uint32_t PROFESSION_DESC_STYLE   = 0x24100;
const uint32_t PROFESSION_NAME_STYLE   = 0x24000;
const unsigned PROFESSION_NAME_TEXT_STYLE = 8;
const float    PROFESSION_DESC_TOP     = 68;
// The languages whose profession cards need the name spelled out beside them.
const unsigned s_nameLanguages[]       = { 1, 6, 7, 8 };

// Offers the available professions as cards. A pick is only a request through the context: the
// name and description stay as they are until CR_MSG_PROFESSION reports the profession the context
// then holds.
class CProfessionPage : public CPage {
public:
    void OnCreate (void * data) override {
        m_context = TakeContext(data);
        const FrameId frame = m_frameId;
        // Both texts are created empty; SetTexts fills them below, and so has to run after these
        // children exist.
        FrameAddClass(FrameCreate(frame, PROFESSION_DESC_STYLE, CHARCREATE_PROFESSION_CHILD_DESC, CtlTextProc,
            nullptr, nullptr), UiCtlTipProc, 0);
        const FrameId name = FrameCreate(frame, PROFESSION_NAME_STYLE, CHARCREATE_PROFESSION_CHILD_NAME, CtlTextProc,
            nullptr, L"Name");
        FrameSetTextStyle(name, PROFESSION_NAME_TEXT_STYLE);
        FrameAddClass(name, UiCtlTipProc, 0);
        BuildCards();
        SetTexts();
        FrameSetName(frame, L"CharCreate-Profession");
        // Needs the name child made above. The subscriptions follow last, when everything their
        // handlers touch is in place.
        ApplyLanguage();
        for (uint32_t msg : { CR_MSG_CHAPTER, CR_MSG_PROFESSION, CR_MSG_SEX, (uint32_t)FRAME_MSG_FONT_SET })
            FrameSubscribeMsg(frame, msg);
    }

    void OnFontChange (void *) override {
        // The check is repeated on a font change, as the language may have changed with it and the
        // name may now have to appear or disappear.
        ApplyLanguage();
    }

    void OnShow (void * data) override {
        if (data)
            FrameSendMsg(Child(CHARCREATE_PAGE_CHILD_CARDS), UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const FrameId desc = Child(CHARCREATE_PROFESSION_CHILD_DESC);
        FrameSizeF size;
        // The description may take at most half the page's width and is then centred by the width
        // it really needs: on a page 800 wide the limit is 400, and a text measuring 300 is placed
        // at x = 250. Vertically y + h stays 68 short of the page height, however many lines there
        // are.
        FrameMeasure(desc, &size, { layout.width / 2, layout.height });
        FrameSetRect(desc, { (layout.width - size.w) / 2, layout.height - PROFESSION_DESC_TOP - size.h }, size);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHARCREATE_PAGE_CHILD_CARDS || notify.notifyId != UI_CARDSELECT_NOTIFY_SELECTED)
            return;
        const UiCardNotify & picked = *(const UiCardNotify *)notify.value1;
        // The index counts the cards on offer, not professions. Since unavailable professions are
        // skipped, it has to go through m_offered to become a profession number.
        ASSERT(picked.index < m_offered.Count() && "index < m_offered.Count()");
        const FrameId frame = m_frameId;
        m_context->RequestProfession(m_offered[picked.index]);
        if (picked.flag)
            FrameNotifyParent(frame, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, 0);
    }

    bool OnMessage (uint32_t msgId, void *, void * result) override {
        switch (msgId) {
            // The caller's result must be a TArray<uint32_t>. The sex page answers the same
            // message code with a CharCreateSexInfo, so a sender has to know the page's class
            // first, as CharCreateProfessionGetOffered checks. The list is copied and stays usable
            // after the cards are rebuilt.
            case CHARCREATE_PAGE_MSG_GET_INFO:
                ASSERT(result);
                ((TArray<uint32_t> *)result)->Assign(m_offered.Ptr(), m_offered.Count());
                return true;
            case CR_MSG_SEX:
                BuildCards();
                SetTexts();
                return true;
            // A new chapter can change which professions are offered. The texts are left alone
            // here, since they follow the profession and are renewed when CR_MSG_PROFESSION comes.
            case CR_MSG_CHAPTER:
                BuildCards();
                return true;
            case CR_MSG_PROFESSION:
                SetTexts();
                return true;
            default:
                return false;
        }
    }

private:
    void BuildCards () {
        // The last parameter is 8 for chapter 1 and 10 for the others, but it does not decide
        // which cards appear: IsProfessionAvailable does that in the loop below.
        const UiCardSelectParams params = { 0.33296215534210205f, 1.3f, 0, 0.988988995552063f, 1.0f,
                                            m_context->GetChapter() == 1 ? 8u : 10u };
        const FrameId cards = CreateCards(m_frameId, CHARCREATE_PAGE_CHILD_CARDS, params, 0);
        // The list is emptied together with the carousel because entry i must describe card i at
        // all times.
        m_offered.SetCount(0);
        const float rect[4] = { 0, 0, PROFESSION_CARD_U, PROFESSION_CARD_V };
        for (uint32_t profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
            if (!m_context->IsProfessionAvailable(profession))
                continue;
            HGrMaterial material = CardMaterial(s_professionFiles[profession - 1], false);
            // The count before the Add is the new card's index. If professions 1, 3 and 5 are
            // available, m_offered becomes { 1, 3, 5 } on cards 0, 1 and 2, and picking card 1
            // requests profession 3.
            AddCard(cards, m_offered.Count(), true, material, rect, TextFromId(ConstCharGetProfessionText2(profession)));
            GrMaterialDestroy(material);
            m_offered.Add(profession);
            // Profession 1 is preselected when it is offered. The card is selected only after its
            // number is in m_offered, because a selection report arriving at once would be checked
            // against that list in OnChildNotify.
            if (profession == PROFESSION_FIRST)
                SelectCard(cards, m_offered.Count() - 1);
        }
    }

    // The confirmed profession's name and description; a profession past the table (the
    // server's word) shows neither.
    void SetTexts () {
        const uint32_t profession = m_context->GetProfession();
        const bool known = profession >= PROFESSION_FIRST && profession <= PROFESSION_LAST;
        if (!known)
            LogMsg(2, "Character creation: no texts for profession %u", profession);
        // The 0 for an unknown profession is only a placeholder; both uses below test known before
        // resolving the text.
        const TextId nameText = known ? ConstCharGetProfessionText(profession) : 0;
        CtlTextSetCodedText(Child(CHARCREATE_PROFESSION_CHILD_NAME), known ? TextFromId(nameText) : L"");
        CtlTextSetCodedText(Child(CHARCREATE_PROFESSION_CHILD_DESC), known
            ? TextEncode(s_professionDescriptions[profession - 1], TEXT_PARAM_CODED_FIRST, TextFromId(nameText), 0)
            : L"");
        // The new description may need another size, and OnLayout is where it is measured and
        // centred.
        FrameInvalidateLayout(m_frameId);
    }

    void ApplyLanguage () {
        // Language 7 is in the list, so the name is shown; language 0 is not, so it is hidden.
        // SetTexts fills the name even while it is hidden, so showing it later needs no new text.
        const unsigned language = TextGetLanguage();
        bool shown = false;
        for (unsigned named : s_nameLanguages)
            shown = shown || named == language;
        FrameShow(Child(CHARCREATE_PROFESSION_CHILD_NAME), shown);
    }

    CharCreateContext * m_context = nullptr;
    // Profession numbers in card order, rebuilt by BuildCards together with the carousel.
    TArray<uint32_t>    m_offered;
};

//===========================================================================
// Sex page
//===========================================================================
const uint32_t RENDER_TARGET_CAP    = 0x80000;
// The sex value is also the card index and the index into the stills, labels, targets and models.
const unsigned SEXES                = 2;
const uint32_t s_sexStills[SEXES]   = { 164467, 164465 };
const TextId   s_sexLabels[SEXES]   = { 421, 420 };
const float    SEX_CARD_WIDTH       = 0.4f;
// The preview's camera: behind and a little below the attach point, z down.
const float    SEX_EYE_BACK         = 67.06707f;
// Exactly twice SEX_TARGET_BELOW. With z pointing down, the eye is 1.40 below the attach point and
// the target 0.70 below it, so over the distance of 67 the camera looks very slightly upwards.
const float    SEX_EYE_BELOW        = 1.401402f;
const float    SEX_TARGET_BELOW     = 0.700701f;
const float    SEX_HALF_ANGLE       = 0.1563034951686859f;
const float    SEX_FAR              = 1000;
const unsigned SEX_LIST_GROWTH      = 64;

// A one-shot switch for tests, set by CharCreateSexFailNextTarget and cleared by the MakeTargets
// call that obeys it. It is shared by the whole process, not tied to a page.
bool s_failNextTarget;

// Shows both sexes as cards, either as live models drawn into a texture per card or as still
// pictures. m_capable fixes at creation whether textures may be tried; m_targets tells whether
// they are in use now and changes with device resets.
class CSexPage : public CPage {
public:
    ~CSexPage () {
        ReleaseTargets();
        // The entries start as null and are filled late in OnCreate, so a page destroyed before
        // that has nothing to release here. Each model gets back the one reference OnCreate took.
        for (CUiCharModel * model : m_models)
            if (model)
                model->Release();
        // The flag pairs this release with the add in OnCreate; without it, a page that never took
        // the lights would drop another user's reference.
        if (m_lights)
            UiCharLightsRelease();
    }

    void OnCreate (void * data) override {
        m_context = TakeContext(data);
        const FrameId frame = m_frameId;
        m_capable = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & RENDER_TARGET_CAP) != 0;
        // Read before the targets are made, so a reset that comes after this point shows up as a
        // difference in OnRenderElapsed.
        m_resetCount = GrDeviceGetResetCount(nullptr);
        if (m_capable)
            MakeTargets();

        // The height is the card width of 0.4 multiplied by the target's height over its width, so
        // the card has the proportions of the texture drawn on it and the character is not
        // stretched.
        const UiCardSelectParams params = { SEX_CARD_WIDTH,
            SEX_CARD_WIDTH * (float)CHARCREATE_SEX_TARGET_HEIGHT / (float)CHARCREATE_SEX_TARGET_WIDTH, -0.2f, 0, 1.0f,
            4 };
        const FrameId cards = CreateCards(frame, CHARCREATE_PAGE_CHILD_CARDS, params, 0);
        for (unsigned sex = 0; sex < SEXES; ++sex) {
            // The still is loaded only when there are no targets. Otherwise the card gets the
            // target's material, which the page keeps because Render goes on drawing into its
            // texture.
            HGrMaterial still = m_targets ? nullptr : CardMaterial(s_sexStills[sex], false);
            AddCard(cards, sex, m_context->IsSexAvailable(sex), m_targets ? m_material[sex] : still, FULL_RECT,
                TextFromId(s_sexLabels[sex]));
            GrMaterialDestroy(still);
        }
        SelectCard(cards, m_context->GetSex());

        UiCharLightsAddRef();
        m_lights = true;
        // The models are made even when the device cannot draw them, because UpdateModels uses
        // both without a null check. They must exist before it is called, and so must the
        // carousel, to which it sends a message for each card.
        for (CUiCharModel *& model : m_models) {
            model = new CUiCharModel();
            model->AddRef();
        }
        UpdateModels();
        // Not CR_MSG_SEX: both sexes are shown side by side, so a sex change alters neither.
        for (uint32_t msg : { (uint32_t)FRAME_MSG_BEFORE_DRAW, CR_MSG_CHAPTER, CR_MSG_PROFESSION, CR_MSG_SEX_STORE })
            FrameSubscribeMsg(frame, msg);
    }

    void OnShow (void * data) override {
        if (data)
            FrameSendMsg(Child(CHARCREATE_PAGE_CHILD_CARDS), UI_CARDSELECT_MSG_RESTART, nullptr, nullptr);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHARCREATE_PAGE_CHILD_CARDS || notify.notifyId != UI_CARDSELECT_NOTIFY_SELECTED)
            return;
        const UiCardNotify & picked = *(const UiCardNotify *)notify.value1;
        ASSERT(picked.index < SEXES && "index < SEXES");
        const FrameId frame = m_frameId;
        m_context->SetSex(picked.index);
        if (picked.flag)
            FrameNotifyParent(frame, CHAR_CREATE_PAGE_NOTIFY_NEXT, 0, 0);
    }

    void OnRenderElapsed (void * data) override {
        // A hidden page does no drawing and does not look at the reset count either. A reset that
        // happens meanwhile is not lost: the stored count still differs when the page is next
        // visible.
        if (!m_capable || !FrameIsVisible(m_frameId))
            return;
        const uint32_t resets = GrDeviceGetResetCount(nullptr);
        if (resets != m_resetCount) {
            m_resetCount = resets;
            // After a device reset the targets are released and made anew, and both cards are
            // given a fresh material, since the ones they show belong to the old textures. If the
            // remake fails, the cards get the stills, and the next attempt waits for another
            // reset.
            ReleaseTargets();
            MakeTargets();
            for (unsigned sex = 0; sex < SEXES; ++sex) {
                HGrMaterial still = m_targets ? nullptr : CardMaterial(s_sexStills[sex], false);
                UiCardMaterial msg = { sex, m_targets ? m_material[sex] : still };
                FrameSendMsg(Child(CHARCREATE_PAGE_CHILD_CARDS), UI_CARDSELECT_MSG_SET_MATERIAL, &msg, nullptr);
                GrMaterialDestroy(still);
            }
        }
        if (!m_targets)
            return;
        // The data points at the elapsed seconds; without it the models are updated by 0 seconds,
        // which draws them without moving them on.
        const float seconds = data ? *(const float *)data : 0;
        for (unsigned sex = 0; sex < SEXES; ++sex)
            Render(sex, seconds);
    }

    bool OnMessage (uint32_t msgId, void *, void * result) override {
        switch (msgId) {
            case CHARCREATE_PAGE_MSG_GET_INFO:
                ASSERT(result);
                GetInfo((CharCreateSexInfo *)result);
                return true;
            case CR_MSG_PROFESSION:
            case CR_MSG_SEX_STORE:
                // Both messages can change what the models wear or look like, so both characters
                // are rebuilt, not just the one of the selected sex.
                UpdateModels();
                return true;
            case CR_MSG_CHAPTER:
                // The previews follow the profession the chapter change asks the server for.
                return true;
            default:
                return false;
        }
    }

    // Hands out the page's own handles and model pointers without taking references. They hold
    // only while the page lives, and the textures only until the next device reset; with stills in
    // use the textures are null.
    void GetInfo (CharCreateSexInfo * info) const {
        info->targets = m_targets;
        // Counts the successful makes over the page's life and is not set back on release, so a
        // remake after a reset can be told from the first make.
        info->targetsMade = m_targetsMade;
        for (unsigned sex = 0; sex < SEXES; ++sex) {
            info->texture[sex] = m_texture[sex];
            info->model[sex] = m_models[sex];
        }
    }

private:
    // Both targets or neither: a device that cannot make or draw one keeps the stills.
    void MakeTargets () {
        GrDeviceFlush(nullptr);
        bool made = true;
        // The loop stops at the first failure, so the second sex is not tried once the first has
        // failed.
        for (unsigned sex = 0; made && sex < SEXES; ++sex) {
            m_texture[sex] = GrTextureCreateRenderTarget({ CHARCREATE_SEX_TARGET_WIDTH,
                CHARCREATE_SEX_TARGET_HEIGHT }, false);
            const uint32_t op = CARD_OP, stageFlags = 0;
            // A texture that could not be made gives a null material, which the next line counts
            // as failure without asking the device to validate it.
            m_material[sex] = m_texture[sex] ? GrMaterialCreate(1, &m_texture[sex], &op, &stageFlags, nullptr,
                nullptr, CARD_TARGET_FLAGS, 0) : nullptr;
            made = m_material[sex] && GrDeviceValidateMaterial(nullptr, m_material[sex]);
        }
        made = made && GrDeviceValidate(nullptr);
        // The test switch is looked at only when everything else has succeeded. After a real
        // failure it stays set and takes effect at the next make that would have worked.
        if (made && s_failNextTarget) {
            s_failNextTarget = false;
            made = false;
        }
        if (!made) {
            LogMsg(2, "Character creation: the device refused the sex previews' render targets; showing stills");
            // The first sex may already have its texture and material when the second fails; this
            // clears both sexes, so no half-made set remains.
            ReleaseTargets();
            return;
        }
        m_targets = true;
        ++m_targetsMade;
    }

    // Runs on destruction, before a remake and after a failed make. The handles are nulled so that
    // calling it again does not destroy anything twice, and m_targets goes false with them to keep
    // Render from using them.
    void ReleaseTargets () {
        for (unsigned sex = 0; sex < SEXES; ++sex) {
            GrMaterialDestroy(m_material[sex]);
            GrTextureDestroy(m_texture[sex]);
            m_material[sex] = nullptr;
            m_texture[sex] = nullptr;
        }
        m_targets = false;
    }

    // Both characters in the context's current word for their sex, dressed in the
    // chapter's starter items and the first slot's dye.
    void UpdateModels () {
        // A PvP character takes its zero-based chapter index plus 1, so index 0 dresses as chapter
        // 1. Otherwise the chosen chapter counts, and 0, when none is chosen yet, also becomes 1.
        const uint32_t chapter = m_context->IsPvp() ? m_context->GetChapterIndex() + 1
            : (m_context->GetChapter() ? m_context->GetChapter() : 1);
        const uint32_t dye = m_context->GetSlotColor(0).color;
        for (unsigned sex = 0; sex < SEXES; ++sex) {
            // The word is asked for per sex, so the card of the sex not selected shows its own
            // character and not a copy of the selected one.
            m_models[sex]->SetAppearance(m_context->GetAppearanceForSex(sex));
            m_models[sex]->DressStarterItems(chapter, dye);
            FrameSendMsg(Child(CHARCREATE_PAGE_CHILD_CARDS), UI_CARDSELECT_MSG_ENABLE, (void *)(uintptr_t)sex,
                nullptr);
        }
    }

    void Render (unsigned sex, float seconds) {
        CUiCharModel * model = m_models[sex];
        // The camera is placed from the attach point as it stands before this call's Update, so it
        // relies on what the model has from earlier calls.
        m_points.SetCount(0);
        model->GetAttachPoints(CHARCREATE_SEX_CAMERA_KEY, &m_points, nullptr);
        const MathVec3 p = m_points.Count() ? m_points[0] : MathVec3 { 0, 0, 0 };
        // The zero vector stands for "no point": it is used when the list is empty, and a point
        // exactly at the origin counts as missing as well. Nothing is drawn in that case.
        const bool found = p.x != 0 || p.y != 0 || p.z != 0;

        // 1000 times the tangent of 0.1563 gives a width of about 157.6 at the far distance; the
        // height follows from the target's proportions, so the view fits the texture without
        // distortion.
        const float w = SEX_FAR * tanf(SEX_HALF_ANGLE);
        const float h = w * (float)CHARCREATE_SEX_TARGET_HEIGHT / (float)CHARCREATE_SEX_TARGET_WIDTH;
        UiCharViewBegin({ p.x, p.y + SEX_EYE_BACK, p.z + SEX_EYE_BELOW }, { p.x, p.y, p.z + SEX_TARGET_BELOW }, w, h,
            SEX_FAR);

        m_list.SetCount(0);
        // The update runs even when no attach point was found, so the model moves on and can
        // supply the point for a later call. Only the drawing is left out.
        model->Update(seconds, &m_list);
        const bool draw = found && m_list.Count();
        if (draw) {
            // Frustum and lights are set for just the models collected this time. This happens
            // between UiCharViewBegin and UiCharViewEnd, while the card's own view is in force.
            GrModelSetFrustumArray(m_list.Count(), m_list.Ptr());
            UiCharLightsApply(m_list.Count(), m_list.Ptr());
        }
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, m_texture[sex], true);
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
        if (draw)
            GrDeviceDrawModels(nullptr, m_list.Count(), m_list.Ptr(), 0);
        // The null target must be set back on every path, also when nothing was drawn; otherwise
        // later drawing would go into this card's texture. There is no early return between
        // UiCharViewBegin and UiCharViewEnd for the same reason.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrDeviceFlush(nullptr);
        UiCharViewEnd();
    }

    CharCreateContext * m_context = nullptr;
    HGrMaterial      m_material[SEXES] = {};
    HGrTexture       m_texture[SEXES] = {};
    CUiCharModel *   m_models[SEXES] = {};
    bool             m_capable = false;     // the device can render to textures
    bool             m_targets = false;     // the targets are made and drawn into
    bool             m_lights = false;
    unsigned         m_targetsMade = 0;
    uint32_t         m_resetCount = 0;
    // A working list like m_points below: Render empties and refills both for each sex, so their
    // content means nothing between calls.
    TArray<HGrModel> m_list { SEX_LIST_GROWTH };
    TArray<MathVec3> m_points;
};

//===========================================================================
// Name page
//===========================================================================
const uint32_t NAME_LABEL_STYLE      = 0x300;
const uint32_t NAME_ENTRY_STYLE      = 0x300;
const TextId   TEXT_NAME_LABEL       = 359;
static_assert(CHARCREATE_NAME_MSG_GET_NAME == CHAR_CREATE_NAME_MSG_GET, "the wizard reads the name with its own message");
static_assert(CHARCREATE_NAME_MSG_GET_NAME == UI_NAME_CREATOR_MSG_GET_NAME, "the page forwards the entry's form");
const unsigned NAME_LABEL_TEXT_STYLE = 7;
const uint32_t NAME_LABEL_COLOR      = 0xFFFFEAB8;
const uint32_t NAME_LABEL_MARGINS    = 0x114;
const uint32_t NAME_ENTRY_MARGINS    = 0x130;
const uint32_t EDGE_TOP              = 0x10;
// Space between label and entry. OnLayout and OnMeasure both use it; if they differed, the page
// would ask for a height that does not fit its own layout.
const float    NAME_GAP              = 4;

// Holds the label and the name entry and passes between them and the wizard: changes of the entry
// become the context's name-valid state, and the wizard's request for the name is handed down to
// the entry.
class CNamePage : public CPage {
public:
    void OnCreate (void * data) override {
        m_context = TakeContext(data);
        const FrameId frame = m_frameId;
        FrameAddClass(frame, CtlDefProc, 0);
        CtlTextCreateParam label = { TextFromId(TEXT_NAME_LABEL) };
        const FrameId text = FrameCreate(frame, NAME_LABEL_STYLE, CHARCREATE_NAME_CHILD_LABEL, CtlTextProc, &label,
            L"Label");
        FrameSetTextStyle(text, NAME_LABEL_TEXT_STYLE);
        uint32_t color = NAME_LABEL_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
        const FrameId entry = FrameCreate(frame, NAME_ENTRY_STYLE, CHARCREATE_NAME_CHILD_ENTRY, UiNameCreatorProc,
            (void *)(uintptr_t)UI_NAME_CREATOR_CHARACTER, L"NameCreator");
        // The entry gets the focus at once, so the player can type without clicking into it first.
        FrameSetFocus(entry);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // The entry also reports while it is being destroyed with the page: nothing to tell then.
        if (notify.childCode != CHARCREATE_NAME_CHILD_ENTRY || notify.notifyId != UI_NAME_CREATOR_NOTIFY_CHANGED
            || FrameIsDestroying(m_frameId))
            return;
        PlayFileSound(SOUND_NAME_CHANGED);
        // Starts at 0, so the name counts as invalid unless the entry says otherwise.
        uint32_t valid = 0;
        FrameSendMsg(notify.childId, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        m_context->SetNameValid(valid != 0);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameRectF rect = { 0, 0, layout.width, layout.height };
        // The same rectangle goes through the three calls in turn: first the label, then the gap
        // at the top edge, then the entry in what remains. Changing the order would move the entry
        // over the label.
        FrameSetMargins(Child(CHARCREATE_NAME_CHILD_LABEL), NAME_LABEL_MARGINS, &rect, nullptr);
        FrameMarginsInset(NAME_GAP, EDGE_TOP, &rect);
        FrameSetMargins(Child(CHARCREATE_NAME_CHILD_ENTRY), NAME_ENTRY_MARGINS, &rect, nullptr);
    }

    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // The two stand one above the other, so the page is as wide as the wider one and as high
        // as both plus the gap: a label of 120 by 20 and an entry of 200 by 30 give 200 by 54.
        FrameSizeF label, entry;
        FrameMeasure(Child(CHARCREATE_NAME_CHILD_LABEL), &label, { measure.width, measure.height });
        FrameMeasure(Child(CHARCREATE_NAME_CHILD_ENTRY), &entry, { measure.width, measure.height });
        *measure.answer = { label.w > entry.w ? label.w : entry.w, label.h + NAME_GAP + entry.h };
    }

    bool OnMessage (uint32_t msgId, void * data, void * result) override {
        // Data and result are passed on untouched, so the caller has to use the entry's own form
        // of them; the page neither checks nor keeps the name.
        if (msgId != CHARCREATE_NAME_MSG_GET_NAME)
            return false;
        FrameSendMsg(Child(CHARCREATE_NAME_CHILD_ENTRY), UI_NAME_CREATOR_MSG_GET_NAME, data, result);
        return true;
    }

private:
    CharCreateContext * m_context = nullptr;
};

bool NamePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    // Makes UiArtPanelProc the base class of the page's frame. Like AdPre, it answers this one
    // message without the page object and leaves the others to PagePre.
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = UiArtPanelProc;
        *answer = 0;
        return true;
    }
    return PagePre(hdr, data, result, answer);
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
uint32_t CharCreatePvpPvmProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPvpPvmPage, PagePre>(hdr, data, result);
}

uint32_t CharCreateChapterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CChapterPage, PagePre>(hdr, data, result);
}

uint32_t CharCreateAdProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAdPage, AdPre>(hdr, data, result);
}

uint32_t CharCreateProfessionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CProfessionPage, PagePre>(hdr, data, result);
}

uint32_t CharCreateSexProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSexPage, PagePre>(hdr, data, result);
}

uint32_t CharCreateNameProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNamePage, NamePre>(hdr, data, result);
}

bool CharCreateSexGetInfo (FrameId page, CharCreateSexInfo * info) {
    ASSERT(info);
    // The class test has to come before the message: another page would answer the same code by
    // writing a different type into info. When false is returned, info is untouched.
    if (!FrameIsValid(page) || !FrameHasClass(page, CharCreateSexProc))
        return false;
    FrameSendMsg(page, CHARCREATE_PAGE_MSG_GET_INFO, nullptr, info);
    return true;
}

void CharCreateSexFailNextTarget () {
    // Takes effect at the next making of targets, when a sex page is created or after a device
    // reset, and is then used up.
    s_failNextTarget = true;
}

unsigned CharCreateProfessionGetOffered (FrameId page, uint32_t professions[], unsigned capacity) {
    if (!FrameIsValid(page) || !FrameHasClass(page, CharCreateProfessionProc))
        return 0;
    TArray<uint32_t> offered;
    FrameSendMsg(page, CHARCREATE_PAGE_MSG_GET_INFO, nullptr, &offered);
    for (unsigned i = 0; i < offered.Count() && i < capacity; ++i)
        professions[i] = offered[i];
    // The full number on offer is returned, not the number written: with 10 professions and a
    // capacity of 8, eight are stored and 10 comes back, so a caller can tell that its array was
    // too small.
    return offered.Count();
}
