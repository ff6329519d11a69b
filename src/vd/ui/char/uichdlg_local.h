// What the character screen's dialogs share: their rows placed from the top edge down
// and their buttons along the bottom edge from the right, laid out or measured by the
// same walk; and the rename dialogs' common body.
//
// Game thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "engine/frame/frame.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlinstance.h"

// A row at the top left, its height taken off the top (276).
const uint32_t CHAR_DLG_ROW_PLACE    = FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
// A button at the bottom right, its width taken off the right (137).
const uint32_t CHAR_DLG_BUTTON_PLACE = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM;

class CCharDlgRows {
public:
    // Places the frame's children in {0, 0, width, height}, or with measured set adds
    // up what they take (a width or height of 0 or less: unbounded).
    CCharDlgRows (FrameId frame, float width, float height, FrameSizeF * measured);
    // A child at the top; params (may be null) as FrameSetMargins takes them. An absent
    // child takes nothing.
    void Row (uint32_t code, uint32_t flags = CHAR_DLG_ROW_PLACE, FrameMarginsParams * params = nullptr);
    // A child in a copy of the rectangle whose left edge moved right by left and whose
    // top moved down by top; the rectangle stays as it was.
    void Beside (uint32_t code, uint32_t flags, float left, float top);
    // One text line off the top.
    void Gap ();
    // The buttons in the rectangle that is left, the first placed rightmost, each at
    // least minWidth wide; measuring ends here with the answer: the larger of the rows'
    // and the button row's widths, the rows' height and the button row's.
    void Buttons (std::initializer_list<uint32_t> codes, float minWidth);

private:
    FrameId      m_frame;
    FrameRectF   m_rect;
    FrameSizeF * m_measured;
    FrameSizeF   m_rows = { 0, 0 };
    float        m_line;
};

// A modal frame loses any focus its create handler gave as it becomes modal, right after:
// on FRAME_MSG_CREATED (any other message of hdr does nothing) the child code takes it.
void CharDlgFocusCreated (const FrameMsgHdr & hdr, uint32_t code);

// The rename dialogs' body: the buttons, the name entry, the waiting dialog and the
// error dialog (uichrename.h); the create param is the address of the old name.

class CUiCharRenameBase : public UiCtlInstance {
public:
    void OnEnable (void *) override { Update(); }
    void OnNetEvent (void * data) override;
    void OnMeasure (void * data) override;
    void OnLayout (void * data) override;

protected:
    CUiCharRenameBase (uint32_t resultCode, uint32_t entryCode) : m_resultCode(resultCode), m_entryCode(entryCode) {}
    // The old name from the create param, the buttons and the subscription to network
    // results.
    void CreateBody (void * data);
    // The name entry, in its place among the children that follow.
    void CreateEntry ();
    FrameId Child (uint32_t code) const;
    void EnableChild (uint32_t code, bool enable) const;
    // The name the entry holds and whether the entry calls it valid.
    bool EntryName (wchar_t name[NET_NAME_CHARS]) const;
    // Cancel: the select screen hears 7 and the dialog goes.
    void Cancel ();
    // Disables the dialog, opens the waiting dialog and asks the server: send(old, new).
    void Send (void (* send) (const wchar_t oldName[], const wchar_t newName[]));

    virtual void Update () = 0;
    virtual void Rows (CCharDlgRows * rows) = 0;
    // A successful result, after the select screen heard of it.
    virtual void OnRenamed () {}

    wchar_t  m_oldCharacterName[NET_NAME_CHARS] = {};
    wchar_t  m_newCharacterName[NET_NAME_CHARS] = {};

private:
    uint32_t m_resultCode;
    uint32_t m_entryCode;
};
