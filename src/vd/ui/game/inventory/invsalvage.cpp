// The salvage dialog (see inv.h): the server offered up to three parts of an item; the
// player keeps one (129), takes the materials (128) or declines (126).
#include "vd/ui/game/inventory/gminvlocal.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "base/rtl/file.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/const/constitem.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t TEXT_CANCEL             = 24;
const uint32_t TEXT_YES                = 25;
const uint32_t TEXT_NO                 = 26;
const uint32_t TEXT_SALVAGE            = 38526;
const uint32_t TEXT_QUESTION_CHOICES   = 38527;
const uint32_t TEXT_NOTE_CHANCE        = 38528;
const uint32_t TEXT_MATERIALS          = 44176;
const uint32_t TEXT_CONFIRM_MATERIALS  = 44177;
const uint32_t TEXT_QUESTION_STACK     = 50580;
const uint32_t TEXT_QUESTION_MATERIALS = 51162;
const uint32_t TEXT_NOTE_MATERIALS     = 52136;

// Both numbers index an image list: 3 is a cell of s_entryImages, which holds eleven, and 13 is a
// cell of s_cellImages, which holds twenty. Changing the art layout means checking these as well.
const uint32_t ENTRY_IMAGE_MATERIALS   = 3;
const uint32_t CELL_IMAGE_SELECTED     = 13;

const uint32_t STYLE_CANCEL            = 0x20000;
const uint32_t STYLE_SALVAGE           = 0x20300;
const uint32_t STYLE_LIST              = 0x18300;
const uint32_t STYLE_CONFIRM           = 0x254030;

const uint32_t ITEM_FLAG_NO_MATERIALS  = 0x1100;
const uint32_t ITEM_FLAG_MATERIALS_SELF = 0x80000;  // the materials entry shows the salvaged item
const uint32_t NAME_ALL                = 0xFF;
const uint32_t NAME_PLAIN              = 1;

const uint32_t CHILD_CONFIRM           = INV_SALVAGE_CHILD_CONFIRM;
const uint32_t CHILD_CANCEL            = INV_SALVAGE_CHILD_CANCEL;
const uint32_t CHILD_SALVAGE           = INV_SALVAGE_CHILD_SALVAGE;
const uint32_t CHILD_NOTE              = INV_SALVAGE_CHILD_NOTE;
const uint32_t CHILD_QUESTION          = INV_SALVAGE_CHILD_QUESTION;
const uint32_t CHILD_LIST              = INV_SALVAGE_CHILD_LIST;
const uint32_t CHILD_PICTURE           = INV_SALVAGE_CHILD_PICTURE;

// Child codes inside one entry, separate from the dialog's own CHILD_ codes. Fill, OnLayout and
// OnMeasure find the entry's children by these codes and keep no frame ids.
const uint32_t ENTRY_CHILD_PICTURE     = 0;
const uint32_t ENTRY_CHILD_DESC        = 1;
const uint32_t ENTRY_CHILD_NAME        = 2;
const uint32_t ENTRY_TEXT_STYLE        = 7;
const float    ENTRY_PICTURE_WIDTH     = 39;
const float    ENTRY_PICTURE_HEIGHT    = 48;
const float    QUESTION_MIN_WIDTH      = 100;
const float    NOTE_INDENT_LINES       = 3.5f;      // seven half-heights of a text line

const uint32_t TITLE_SALVAGE_A         = 45;
const uint32_t TITLE_SALVAGE_B         = 46;

// The file behind these images depends on the character's appearance when GmInvCellImages runs, so
// s_cellImages is given this function instead of a constant description like the other two lists.
HFrameImageList MakeCellImages () {
    return UiArtCreateImageList(GmInvCellImages());
}

// The materials: three 64 x 64 images of art 256 x 64; the entries: eleven of art 256 x 256.
UiArtClassImageList s_materialsImages({ 144535, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 64, 64 },
                                        { 256, 64 }, 3 });
UiArtClassImageList s_cellImages(MakeCellImages);
UiArtClassImageList s_entryImages({ 175137, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 64, 64 },
                                    { 256, 256 }, 11 });

// The item's name for a text parameter; blank for an item the client no longer describes.
const CodedString * NameOf (uint32_t item, uint32_t flags) {
    // Names are asked for only when the item's details are known. Item 0, an undescribed item and
    // a null name all end as an empty string, so callers can hand the result straight to a text
    // parameter.
    const CodedString * name = item && ItemCliIsDetailKnown(item) ? ItemCliGetName(item, flags, 0) : nullptr;
    return name ? name : L"";
}

// Zero stands for "no flags known", so a flag test on item 0 or on an undescribed item reads as
// not set. Callers for whom that difference matters must test ItemCliIsDetailKnown themselves, as
// Fill does.
uint32_t FlagsOf (uint32_t item) {
    const ItemData * data = item && ItemCliIsDetailKnown(item) ? ItemCliGetData(item) : nullptr;
    return data ? data->flags : 0;
}

// The rank of the title's current tier, 0 when the player lacks the title or the server
// never described its tier.
uint32_t TitleRank (uint32_t title) {
    // Ownership is tested first because the next step reads through the pointer CharCliTitleGet
    // returns. The title's first word is the key its tier is looked up by.
    if (!CharCliTitleHas(title))
        return 0;
    const CharCliTitleTier * tier = CharCliTitleFindTier(CharCliTitleGet(title)->words[0]);
    return tier ? tier->rank : 0;
}

//===========================================================================
// A choice entry
//===========================================================================
class CInvSalvageChoice : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        UiArtClassImageListMsg(hdr, { &s_cellImages, &s_entryImages });
        return FrameDefProc(hdr, data, result);
    }

    void OnCreate (void * data) override {
        // The creation data is reached through two pointers: data points at the parameter, which
        // points at the item id. The dialog passes the addresses of its own members, m_choices[i]
        // or m_materialsRecord, so the id lives as long as the dialog does.
        m_item = data ? *(const uint32_t *)*(void * const *)data : 0;
        const CtlTextCreateParam none = { nullptr };
        // The name child starts without text and is made once, here. It has to exist before Fill
        // runs, because Fill replaces the name's text but creates only the picture and the
        // description.
        const FrameId name = FrameCreate(m_frameId, 0, ENTRY_CHILD_NAME, CtlTextProc, (void *)&none, nullptr);
        FrameSetTextStyle(name, ENTRY_TEXT_STYLE);
        FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_ICON_CHANGED);
        Fill();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CTL_FLIST_ITEM_MSG_UNSELECT:
            case CTL_FLIST_ITEM_MSG_SELECT:
                // Both messages share this path, and m_selected follows which of the two arrived.
                // OnPaint reads it for the selection image and the highlight, hence the repaint
                // below.
                m_selected = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECT;
                // Only an item picture takes display flags (the materials art is an image).
                if (const FrameId picture = m_item ? FrameGetChild(m_frameId, ENTRY_CHILD_PICTURE) : 0)
                    FrameSendMsg(picture, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)m_selected, nullptr);
                FrameInvalidateContent(m_frameId);
                return 0;
            case INV_SALVAGE_CHOICE_MSG_ITEM:
                // Here data carries the item id itself, not a pointer to it as in OnCreate. An id
                // of 0 turns the entry into the materials entry.
                m_item = (uint32_t)(uintptr_t)data;
                Fill();
                return 0;
            case UI_MSG_ITEM_ICON_CHANGED:
                // The message names the item whose icon changed. The test for a nonzero m_item
                // keeps a materials entry from reacting to a message that carries 0.
                if (m_item && (uint32_t)(uintptr_t)data == m_item)
                    FrameInvalidateContent(m_frameId);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnButtonDown (void *) override {
        // Pressing the button does not mark the entry as selected by itself. It asks the parent
        // list, and m_selected changes when the list's select or unselect message reaches OnMsg.
        FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    void OnMouseOver (void *) override {
        // OnPaint asks FrameIsMouseOver while drawing the highlight, so a change of hover has to
        // cause a repaint.
        FrameInvalidateContent(m_frameId);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        // Everything painted here belongs to layer 0, so a pass that does not include bit 0 has
        // nothing to draw.
        if (!(render.layers & 1))
            return;
        const FrameRectF picture = { 0, 0, ENTRY_PICTURE_WIDTH, std::min(render.height, ENTRY_PICTURE_HEIGHT) };
        if (m_selected && s_cellImages)
            FrameContentAddImage(m_frameId, s_cellImages, CELL_IMAGE_SELECTED, picture, 0, nullptr);
        UiArtDrawHighlight(m_frameId, picture, 0, m_selected, FrameIsMouseOver(m_frameId), nullptr);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Heights count upward from the bottom edge, so children are placed by subtracting from
        // top. With height 60, a name 14 high and a description 20 high, the picture sits at 12,
        // the name at 46 and the description at 26. An entry lower than 48 is laid out as if it
        // were 48 high.
        const float top = std::max(layout.height, ENTRY_PICTURE_HEIGHT);
        if (const FrameId picture = FrameGetChild(m_frameId, ENTRY_CHILD_PICTURE))
            FrameSetRect(picture, { 0, top - ENTRY_PICTURE_HEIGHT }, { ENTRY_PICTURE_WIDTH, ENTRY_PICTURE_HEIGHT });
        const float left = ENTRY_PICTURE_WIDTH + 4;
        // Clamped at zero so that an entry narrower than the picture and its gap of 4 does not
        // hand a negative width to the text measurement.
        const float width = layout.width > left ? layout.width - left : 0;
        FrameSizeF name = { 0, 0 }, desc = { 0, 0 };
        const FrameId nameFrame = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
        const FrameId descFrame = FrameGetChild(m_frameId, ENTRY_CHILD_DESC);
        // The name is measured before the description because the description hangs directly below
        // it and needs its height. Without a description frame, as in the materials entry, the
        // second block is skipped.
        if (nameFrame) {
            FrameMeasure(nameFrame, &name, { width, 0 });
            FrameSetRect(nameFrame, { left, top - name.h }, { width, name.h });
        }
        if (descFrame) {
            FrameMeasure(descFrame, &desc, { width, 0 });
            FrameSetRect(descFrame, { left, top - name.h - desc.h }, { width, desc.h });
        }
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        if (!measure.answer)
            return;
        const float left = ENTRY_PICTURE_WIDTH + 4;
        // A parent that gives no usable width gets texts measured at 200. Otherwise the texts have
        // what remains beside the picture: a width of 243 less 43 also leaves 200.
        const float width = measure.width > left ? measure.width - left : 200;
        float height = 0, textWidth = 0;
        // Heights add up and widths take the larger, since the two texts are stacked. A name of
        // 120 by 14 over a description of 90 by 20 answers 163 by 48: 43 + 120 across, and the
        // picture's 48 because 34 is lower.
        for (uint32_t code : { ENTRY_CHILD_NAME, ENTRY_CHILD_DESC }) {
            if (const FrameId child = FrameGetChild(m_frameId, code)) {
                FrameSizeF size = { 0, 0 };
                FrameMeasure(child, &size, { width, 0 });
                height += size.h;
                textWidth = std::max(textWidth, size.w);
            }
        }
        *measure.answer = { left + textWidth, std::max(height, ENTRY_PICTURE_HEIGHT) };
    }

private:
    // The picture, texts and tooltip of the item (or of the materials without one).
    void Fill () {
        // After this block m_item is either 0 or an item that validates, so the picture, tooltip
        // and name code below need no further check for a vanished item.
        if (m_item && !ItemCliValidate(m_item)) {
            LogMsg(2, "Salvage: choice item %u is gone", m_item);
            m_item = 0;
        }
        // The picture and description are destroyed and made anew because their kind or existence
        // depends on the item. Fill also runs on a changed item, and without this the new children
        // would be created beside old ones with the same codes. The name child is kept.
        for (uint32_t code : { ENTRY_CHILD_PICTURE, ENTRY_CHILD_DESC })
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameDestroy(child);
        const FrameId name = FrameGetChild(m_frameId, ENTRY_CHILD_NAME);
        // Cleared in every case, since a materials entry sets no tooltip and would otherwise keep
        // the one of the item it showed before.
        FrameClearTip(m_frameId);
        if (m_item) {
            const GmCtlItemCreate picture = { m_item, 0, 0, 0 };
            FrameCreate(m_frameId, 0, ENTRY_CHILD_PICTURE, GmCtlItemImageProc, (void *)&picture, nullptr);
            const uint32_t tip[2] = { m_item, NAME_ALL };
            FrameSetTip(m_frameId, 0, GmTipItemProc, tip, sizeof(tip));
            FrameSetTipOptions(m_frameId, 12, 3, nullptr);
        }
        else {
            const CtlImageListImage image = { s_entryImages, ENTRY_IMAGE_MATERIALS };
            const CtlImageListCreateParam param = { s_entryImages ? &image : nullptr };
            FrameCreate(m_frameId, 0, ENTRY_CHILD_PICTURE, CtlImageListProc, (void *)&param, nullptr);
        }
        // An item flagged ITEM_FLAG_MATERIALS_SELF keeps the picture and tooltip set above but is
        // labelled as materials. The separate detail test is needed because FlagsOf answers 0 for
        // an undescribed item, which alone would look like an ordinary part.
        if (m_item && !(FlagsOf(m_item) & ITEM_FLAG_MATERIALS_SELF) && ItemCliIsDetailKnown(m_item)) {
            TArray<wchar_t> nameText, descText;
            ItemCliBuildNameSimple(m_item, NAME_PLAIN, 0, &nameText, &descText);
            CtlTextSetCodedText(name, nameText.Count() ? nameText.Ptr() : L"");
            const CtlTextCreateParam desc = { descText.Count() ? descText.Ptr() : nullptr };
            const FrameId descFrame = FrameCreate(m_frameId, 0, ENTRY_CHILD_DESC, CtlTextProc, (void *)&desc, nullptr);
            FrameSetMouseFlags(descFrame, 0, 0xFFFFFFFF);
        }
        else {
            CtlTextSetCodedText(name, TextFromId(TEXT_MATERIALS));
        }
        // New texts can change the entry's height and the new picture its looks, so both the
        // layout and the painted content are renewed.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateContent(m_frameId);
    }

    // Zero means the entry stands for the materials and not for an item.
    uint32_t m_item = 0;
    bool     m_selected = false;
};

//===========================================================================
// The dialog
//===========================================================================
class CSalvage : public UiCtlInstance {
public:
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        s_materialsImages.OnClassMsg(hdr);
        return FrameDefProc(hdr, data, result);
    }

    void OnCreate (void * data) override {
        // As with the entries, data points at the parameter pointer. The fields are copied into
        // members here because later messages no longer have the creation data.
        const InvSalvageCreate * create = data ? *(const InvSalvageCreate * const *)data : nullptr;
        ASSERT(create && "msg.createParam");
        m_named = create->named;
        m_salvaged = create->salvaged;
        m_toolId = create->tool;
        // The tool must be nonzero: OnMsg compares it with the item named in each
        // UI_MSG_ITEM_BAG_LEFT message to decide whether the dialog ends.
        ASSERT(m_toolId && "m_toolId");
        for (unsigned i = 0; i < INV_SALVAGE_CHOICES; ++i) {
            // The choices are the server's: one the client does not hold is not offered.
            const uint32_t choice = create->choices[i];
            // A refused choice becomes 0 in place and the others are not moved up, because the
            // index is what Salvage sends back. If the first of three is not held, the second
            // still answers as 1.
            m_choices[i] = choice && ItemCliValidate(choice) ? choice : 0;
            if (choice && !m_choices[i])
                LogMsg(2, "Salvage: offered choice %u is no item held; not offered", choice);
        }
        // More than one item in the salvaged stack switches the dialog to repeated use: it changes
        // the question, keeps the target remembered in OnDestroy and lets Salvage leave the dialog
        // open after a direct materials answer.
        m_stack = m_salvaged && ItemCliValidate(m_salvaged) && ItemCliGetQuantity(m_salvaged) > 1;

        const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, STYLE_CANCEL, CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
        const CtlBtnCreateParam salvage = { TextFromId(TEXT_SALVAGE) };
        FrameCreate(m_frameId, STYLE_SALVAGE, CHILD_SALVAGE, UiCtlBtnProc, (void *)&salvage, nullptr);
        // The note may be absent. Choose and Place look it up by its code and skip it when it was
        // not created.
        if (WantsNote())
            FrameCreate(m_frameId, 0, CHILD_NOTE, CtlTextMlProc, nullptr, nullptr);
        const FrameId question = FrameCreate(m_frameId, 0, CHILD_QUESTION, CtlTextMlProc, nullptr, nullptr);
        // The stack question wins over the other two. Without a stack, one surviving choice is
        // enough for the choices text, and the materials text remains when all were refused or
        // none was offered.
        const uint32_t questionText = m_stack ? TEXT_QUESTION_STACK
                                    : AnyChoice() ? TEXT_QUESTION_CHOICES : TEXT_QUESTION_MATERIALS;
        CtlTextMlSetText(question, TextEncode(questionText, TEXT_PARAM_CODED_FIRST, NameOf(m_named, NAME_ALL), 0));
        const CtlImageListImage image = { s_materialsImages, 0 };
        const CtlImageListCreateParam picture = { s_materialsImages ? &image : nullptr };
        // The picture starts hidden, and Place gives a hidden child no room. It is made before the
        // list is filled because adding the first entry already runs Choose, which shows or hides
        // this child and fills the note.
        FrameShow(FrameCreate(m_frameId, 0, CHILD_PICTURE, CtlImageListProc, (void *)&picture, nullptr), false);

        // The list selects its first entry as it is added, which chooses it here.
        const FrameId list = FrameCreate(m_frameId, STYLE_LIST, CHILD_LIST, CtlFrameListSelProc, nullptr, nullptr);
        // Each entry's code is its choice index, which comes back through OnChildNotify to Choose.
        // With only the second choice held, the list gets a single part entry whose code is 1.
        for (uint32_t i = 0; i < INV_SALVAGE_CHOICES; ++i)
            if (m_choices[i])
                CtlFrameListAddItem(list, 0, i, InvSalvageChoiceProc, &m_choices[i]);
        if (OffersMaterials()) {
            // The record decides what the entry shows: 0 gives the general materials image, the
            // salvaged item's id gives that item's picture. It is set before the entry is added,
            // as the entry reads the id through this address when it is created.
            m_materialsRecord = FlagsOf(m_salvaged) & ITEM_FLAG_MATERIALS_SELF ? m_salvaged : 0;
            CtlFrameListAddItem(list, 0, INV_SALVAGE_ENTRY_MATERIALS, InvSalvageChoiceProc, &m_materialsRecord);
        }
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
    }
    void OnDestroy () override {
        // A stack's dialog stays for the server's next offer: the target stays remembered.
        if (!m_stack) {
            // The pair has the layout a cell broadcasts when a salvage tool is dropped on it,
            // target first and tool second. Two zeros therefore replace the remembered pair with
            // nothing.
            const uint32_t forget[2] = { 0, 0 };
            FrameBroadcastMsg(INV_UI_MSG_SALVAGE, (void *)forget, nullptr);
        }
    }
    // Closing the dialog counts as declining, the same as the cancel button, so the server gets
    // its 126 in this case too.
    void OnCloseQuery (void * result) override {
        if (result)
            *(uint32_t *)result = 1;
        Decline();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == UI_MSG_ITEM_BAG_LEFT) {
            // Losing the tool ends the dialog unanswered: the server decides what remains.
            if (data && ((const uint32_t *)data)[1] == m_toolId)
                FrameDestroy(m_frameId);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    // The children report here: the list passes the chosen entry's code in value1, the two buttons
    // their clicks, and the confirmation its answer. Other child codes are ignored.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        switch (note.childCode) {
            case CHILD_LIST:
                if (note.notifyId == CTL_FLIST_NOTIFY_SELECTED)
                    Choose((uint32_t)note.value1);
                return;
            case CHILD_CANCEL:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Decline();
                return;
            case CHILD_SALVAGE:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Salvage();
                return;
            case CHILD_CONFIRM:
                // Button 6 was labelled "yes" and button 4 "no" in Salvage. Yes sends the
                // materials answer and ends the dialog; no enables the dialog again, which Salvage
                // had disabled, with the selection as it was.
                if (note.notifyId == DLG_MSG_NOTIFY_BUTTON6) {
                    ItemCliSendMsg128();
                    FrameDestroy(m_frameId);
                }
                else if (note.notifyId == DLG_MSG_NOTIFY_BUTTON4) {
                    FrameEnable(m_frameId, true);
                }
                return;
            default:
                return;
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // Layout and measurement run the same routine, so the size answered in OnMeasure and the
        // rows placed here come from the same rules.
        Place(layout.width, layout.height);
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        // Without a given width the rows are measured at 320. The height passed as 0 has no
        // effect, since a measuring pass places nothing.
        if (measure.answer)
            *measure.answer = Place(measure.width > 0 ? measure.width : 320, 0, true);
    }

private:
    bool AnyChoice () const {
        // The slots are written out one by one, so this line must follow any change of
        // INV_SALVAGE_CHOICES.
        return m_choices[0] || m_choices[1] || m_choices[2];
    }
    bool WantsNote () const {
        if (!m_salvaged || !ItemCliValidate(m_salvaged))
            return false;
        const uint32_t slot = ItemCliGetEquipSlot(m_salvaged);
        // ITEM_EQUIP_SLOTS means the item is not worn. Items worn in slot 0 or 1 and unworn items
        // get the note whoever holds them; an item worn in another slot, say 5, gets it only when
        // it lies in the player's own inventory.
        return slot == 0 || slot == 1 || slot == ITEM_EQUIP_SLOTS
            || (ItemCliHasPlayerInventory() && ItemCliGetInventoryId(m_salvaged) == ItemCliGetPlayerInventoryId());
    }
    // The materials are offered unless the named item is flagged against it, is gone or has no
    // formula, or the tool is known to be of the kind without a chance. A tool whose details are
    // unknown does not block the offer.
    bool OffersMaterials () const {
        if (FlagsOf(m_named) & ITEM_FLAG_NO_MATERIALS)
            return false;
        if (!m_named || !ItemCliValidate(m_named) || ItemCliGetFormula(m_named) == ITEM_FORMULAS)
            return false;
        return !(ItemCliIsDetailKnown(m_toolId) && ItemCliGetModifierArg606(m_toolId) == INV_SALVAGE_TOOL_NO_CHANCE);
    }
    void Choose (uint32_t entry) {
        // A code without an offered part behind it is ignored and the earlier choice stands. The
        // range test comes before the array access, so an unexpected code cannot index past
        // m_choices.
        if (entry != INV_SALVAGE_ENTRY_MATERIALS && (entry >= INV_SALVAGE_CHOICES || !m_choices[entry]))
            return;
        m_chosen = entry;
        const bool materials = entry == INV_SALVAGE_ENTRY_MATERIALS;
        if (const FrameId note = FrameGetChild(m_frameId, CHILD_NOTE)) {
            // A tool without known details counts as kind 0. The two title ranks are summed for
            // the chance, which is worked out again on each new selection.
            const uint32_t tool = ItemCliIsDetailKnown(m_toolId) ? ItemCliGetModifierArg606(m_toolId) : 0;
            CtlTextMlSetText(note, materials ? TextFromId(TEXT_NOTE_MATERIALS)
                : TextEncode(TEXT_NOTE_CHANCE, 1, InvSalvageChance(tool, TitleRank(TITLE_SALVAGE_A)
                      + TitleRank(TITLE_SALVAGE_B)), TEXT_PARAM_CODED_FIRST, NameOf(m_salvaged, NAME_PLAIN), 0));
        }
        FrameShow(FrameGetChild(m_frameId, CHILD_PICTURE), materials);
        // The picture has just been shown or hidden and the note's text may take a different
        // number of lines, so the rows have to be placed again.
        FrameInvalidateLayout(m_frameId);
    }
    void Decline () {
        ItemCliSendMsg126();
        FrameDestroy(m_frameId);
    }
    void Salvage () {
        // Disabled before anything is sent, so a second press cannot send another answer while the
        // confirmation is open or the server has yet to reply.
        FrameEnable(m_frameId, false);
        // This comparison tells a part from the materials, so INV_SALVAGE_ENTRY_MATERIALS must not
        // be below INV_SALVAGE_CHOICES. The dialog closes after a part even for a stack; OnDestroy
        // then leaves the target remembered.
        if (m_chosen < INV_SALVAGE_CHOICES) {
            ItemCliSalvageChoose(m_chosen);
            FrameDestroy(m_frameId);
        }
        else if (AnyChoice()) {
            // Taking the materials gives up the offered parts, so the player is asked first.
            // Nothing is sent yet: message 128 goes out when the "yes" button reports to
            // OnChildNotify.
            const CodedString * text = TextFromId(TEXT_CONFIRM_MATERIALS);
            const FrameId confirm = FrameCreate(m_frameId, STYLE_CONFIRM, CHILD_CONFIRM, UiCtlMsgDlgProc, (void *)&text,
                nullptr);
            FrameAddClass(confirm, UiCtlDlgProc, 0);
            FrameSendMsg(confirm, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_YES), nullptr);
            FrameSendMsg(confirm, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_NO), nullptr);
        }
        else {
            // Without any part on offer nothing is given up, so the answer goes out without a
            // question.
            ItemCliSendMsg128();
            // A stack stays, disabled, for the server's offer of the next item.
            if (!m_stack)
                FrameDestroy(m_frameId);
        }
    }
    // The question, the list, the note (indented), the materials picture, the buttons:
    // from the top down. Answers the size it took.
    FrameSizeF Place (float width, float height, bool measureOnly = false) {
        const float line = FrameGetTextHeight(m_frameId);
        float used = 0, widest = QUESTION_MIN_WIDTH;
        // Places one row below those already used. With height 300 and a text line of 16, a
        // question 32 high goes to 268 and uses 40 with its half-line gap; a list 96 high then
        // goes to 164 and brings the total to 144. A missing or hidden child takes neither height
        // nor gap.
        const auto row = [&] (uint32_t code, float indent, float minWidth) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                return;
            FrameSizeF size = { 0, 0 };
            // The child is measured at the width it will really get, less its indent, because
            // wrapped text grows taller as it narrows. The minimum width raises the answered width
            // but does not change the rectangle set.
            FrameMeasure(child, &size, { width - indent, 0 });
            size.w = std::max(size.w, minWidth);
            widest = std::max(widest, size.w + indent);
            if (!measureOnly)
                FrameSetRect(child, { indent, height - used - size.h }, { width - indent, size.h });
            used += size.h + line / 2;
        };
        row(CHILD_QUESTION, 0, QUESTION_MIN_WIDTH);
        row(CHILD_LIST, 0, 0);
        row(CHILD_NOTE, NOTE_INDENT_LINES * line, 0);
        row(CHILD_PICTURE, 0, 64);
        float buttons = 0;
        // Both buttons get half the width and the height of the taller one, so they line up along
        // the bottom edge: salvage on the left, cancel on the right.
        for (uint32_t code : { CHILD_CANCEL, CHILD_SALVAGE }) {
            FrameSizeF size = { 0, 0 };
            if (const FrameId button = FrameGetChild(m_frameId, code))
                FrameMeasure(button, &size, { width / 2, 0 });
            buttons = std::max(buttons, size.h);
        }
        if (!measureOnly) {
            if (const FrameId cancel = FrameGetChild(m_frameId, CHILD_CANCEL))
                FrameSetRect(cancel, { width / 2, 0 }, { width / 2, buttons });
            if (const FrameId salvage = FrameGetChild(m_frameId, CHILD_SALVAGE))
                FrameSetRect(salvage, { 0, 0 }, { width / 2, buttons });
        }
        // The gap after the last row is part of used and separates the rows from the buttons.
        return { widest, used + buttons };
    }
    // The question shows this item's name and OffersMaterials applies its rules to it. The stack
    // size, the note and the picture of the materials entry go by m_salvaged instead.
    uint32_t m_named = 0;
    uint32_t m_salvaged = 0;
    uint32_t m_choices[INV_SALVAGE_CHOICES] = {};
    uint32_t m_materialsRecord = 0;
    // Starts as the materials, so a press on the salvage button before any selection takes the
    // materials path of Salvage.
    uint32_t m_chosen = INV_SALVAGE_ENTRY_MATERIALS;
    bool     m_stack = false;
    uint32_t m_toolId = 0;
};

} // namespace

// The chance in percent falls by about 3 for each rank: sum 0 gives 50, 10 gives 20 and 16 gives
// 2.
uint32_t InvSalvageChance (uint32_t toolKind, uint32_t rankSum) {
    if (toolKind == INV_SALVAGE_TOOL_NO_CHANCE)
        return 0;
    // The factor is the single-precision 0.03, widened: ranks 2 and 3 give 35, not 34.
    const double step = (double)0.03f;
    const double chance = (0.5 - rankSum * step) * 100;
    // From a rank sum of 17 the value is below zero. It is caught before the cast, because
    // converting a negative double of that size to an unsigned integer is undefined in C++. The
    // cast drops the fraction.
    return chance <= 0 ? 0 : (uint32_t)chance;
}

uint32_t SalvageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CSalvage, UiCtlClassMsgPre<CSalvage>>(hdr, data, result);
}

uint32_t InvSalvageChoiceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvSalvageChoice, UiCtlClassMsgPre<CInvSalvageChoice>>(hdr, data, result);
}
