// What the vendor window's files share: the item entry's object, from which the pages
// derive their entries, and the pending-request state of a transaction page.
#pragma once
#include <cstdint>
#include "engine/frame/frameimagelist.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/vendor/vendor.h"
#include "vd/ui/uiart.h"

//===========================================================================
// Item entry
//===========================================================================
class VnItem : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // The name-builder flags for the name (not the description) may change here.
    virtual void AdjustShowFlags (uint32_t * flags);
    // fresh: the item has just been set.
    virtual void RefreshDescription (bool fresh);
    virtual void SetTooltip ();

protected:
    // The standard children (image, selection, description, name), the subscriptions
    // and the form; then the item when the create record names one.
    void BuildStandard (void * createData);
    void SetItem (uint32_t itemId);
    void RefreshImage ();
    bool IsDetail () const { return FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0; }
    // The form the entry applies (null: none): the base's with VN_ITEM_STYLE_FORM;
    // subclasses name theirs.
    virtual const wchar_t * FormName () const;

    uint32_t m_itemId   = 0;
    uint32_t m_modifier = 0;
};

//===========================================================================
// Transaction pages
//===========================================================================
// The pending flag and the outcome of a page's requests: Handle answers the two
// outcome messages for the page's own service while a request is pending.
class VnPending {
public:
    explicit VnPending (uint32_t service, uint32_t boxCode) : m_service(service), m_boxCode(boxCode) {}
    bool IsPending () const { return m_pending; }
    void Set () { m_pending = true; }
    // True when the message was the page's outcome (the flag is then cleared, the
    // refusal shown as the page's box child, the completion sound played).
    bool Handle (FrameId page, uint32_t msgId, const void * data);
    static void Subscribe (FrameId page);
    // Replaces the page's box child with a message box of the text.
    void ShowBox (FrameId page, TextId text) const;

private:
    uint32_t m_service;
    uint32_t m_boxCode;
    bool     m_pending = false;
};

//===========================================================================
// Filter buttons (the unlock pages' item types and professions)
//===========================================================================
// The overlays of a filter button class, class-wide image lists cut as it registers: the
// check drawn over a checked button's face and the highlight over the one under the mouse.
struct VnFilterOverlays {
    VnFilterOverlays ();
    UiArtClassImageList check;
    UiArtClassImageList highlight;
};
// Adds the overlays the button's state asks for over its whole face.
void VnFilterOverlaysRender (FrameId frameId, const FrameRenderMsg & render, const VnFilterOverlays & overlays);

// The service description of a page's create param; asserts the page's kind.
const VnTabDesc * VnPageDesc (void * createData, uint32_t service);
// The body of an item-list service, null (logged) when the post carries none.
const CharCliDialogBody * VnPageBody (const VnTabDesc * desc);
// A result's reason: a refusal carries {service, reason}, a done answer its service alone.
inline uint32_t VnResultReason (uint32_t msgId, const void * data) {
    return msgId == VN_UI_MSG_REFUSED && data ? ((const uint32_t *)data)[1] : 0;
}
// The carried and equipped items of the player (every one of them).
void VnPlayerItems (TArray<uint32_t> * itemIds);
// A live item whose detail is known (server ids may name neither).
bool VnItemKnown (uint32_t itemId);
void VnPlaySound (uint32_t fileId);
// A list view with a single-selection frame list page; answers the list page.
FrameId VnCreateList (FrameId parent, uint32_t styles, uint32_t code, uint32_t pageStyles, const wchar_t name[]);
FrameId VnCreateButton (FrameId parent, uint32_t styles, uint32_t code, TextId text, const wchar_t name[]);
FrameId VnCreateText (FrameId parent, uint32_t styles, uint32_t code, const CodedString coded[], const wchar_t name[]);
// The list page of a list view child.
FrameId VnListPage (FrameId parent, uint32_t code);
// The goods of an item-list service as list entries: known items, each once (the server
// may name items it never described, or one twice; those are logged and skipped).
void VnAddEntries (FrameId list, const CharCliDialogBody * body, FrameProc proc, uint32_t styles);
// The detail entry filled from the list's entry of an item, shown; or cleared, hidden.
void VnFillDetail (FrameId page, uint32_t listCode, uint32_t detailCode, uint32_t itemId);
void VnClearDetail (FrameId page, uint32_t detailCode);

//===========================================================================
// Unlock pages
//===========================================================================
// The children the unlock pages lay out alike: the summary (0), the unlock (1) and close
// (2) buttons at fixed codes, the rest by page.
const uint32_t VN_UNLOCK_NO_CHILD = 0xFFFFFFFF;
struct VnUnlockCodes {
    uint32_t list;
    uint32_t detail;        // VN_UNLOCK_NO_CHILD: none
    uint32_t points;
    uint32_t price;
    uint32_t help;
    uint32_t firstButton;
    uint32_t lastButton;
};
// The filter buttons down the left, 4 units apart (the last code on top), the help at
// the top, the buttons and the two point displays along the bottom; the summary (unless
// the account's free unlocks are used up), the detail and the list share what is left
// by VnUnlockFitList.
void VnUnlockLayout (FrameId page, const FrameMsgLayout & layout, const VnUnlockCodes & codes);
// Places a child by its top edge within a parent of the given height (frame positions
// count from the parent's lower left).
void VnPlaceTop (FrameId child, float parentHeight, float x, float top, float width, float height);
