// The game view's messages of the template dialogs: close, is open, and open the load,
// manager, save and code dialogs, each request checked before a dialog opens.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/ui/game/gmviewmsglocal.h"
#include "vd/ui/game/templates/templates.h"

namespace {

// Does nothing when the dialog is already open: it stays as it is and the new record is not passed
// to it.
void OpenTemplates (FrameId view, uint32_t dialog, void * data) {
    const uint32_t row = GmViewTemplatesRow(dialog);
    if (!DialogGetFrame(view, row))
        GmViewShowDialog(view, row, true, data);
}

// The kind word of a templates request: 0 skills, 1 equipment; another is logged.
bool TemplatesKind (uint32_t kind) {
    if (kind <= 1)
        return true;
    LogMsg(2, "Game view: templates request of kind %u dropped", kind);
    return false;
}

// A templates dialog named by the interface (0..6).
bool TemplatesDialog (uint32_t dialog) {
    if (dialog < GM_TEMPLATES_DIALOGS)
        return true;
    LogMsg(2, "Game view: templates dialog %u dropped: no such dialog", dialog);
    return false;
}

// The dialog number is the data itself, so null means dialog 0 and is a valid request. The range
// is checked before GmViewTemplatesRow turns the number into a row.
void OnTemplatesClose (FrameId view, uint32_t, void * data, void *) {
    if (!TemplatesDialog(GmViewMsgValue(data)))
        return;
    if (const FrameId dialog = DialogGetFrame(view, GmViewTemplatesRow(GmViewMsgValue(data))))
        FrameClose(dialog);
    else
        LogMsg(2, "Game view: templates dialog %u is not open", GmViewMsgValue(data));
}

// Writes 1 or 0 as a whole uint32_t. A number out of range leaves the result untouched, so the
// asker should set it beforehand.
void OnTemplatesIsOpen (FrameId view, uint32_t, void * data, void * result) {
    if (!result) {
        LogMsg(2, "Game view: templates query without an answer dropped");
        return;
    }
    if (TemplatesDialog(GmViewMsgValue(data)))
        *(uint32_t *)result = DialogGetFrame(view, GmViewTemplatesRow(GmViewMsgValue(data))) != 0;
}

// Loading is refused on a game map, without a log; saving has no such limit. The null test matters
// because a missing record would read as kind 0, skills.
void OnTemplatesLoad (FrameId view, uint32_t, void * data, void *) {
    if (data && !GmViewMsgIsGameMap() && TemplatesKind(GmViewMsgWord(data, 0)))
        OpenTemplates(view, GmViewMsgWord(data, 0) ? GM_TEMPLATES_EQUIP_LOAD : GM_TEMPLATES_SKILL_LOAD, data);
}

// A missing record is accepted here, though loading and saving drop it, and the manager then opens
// with a null parameter.
void OnTemplatesManage (FrameId view, uint32_t, void * data, void *) {
    // Skills, equipment or none (2); the manager takes no other type.
    if (data && GmViewMsgWord(data, 0) > GM_TEMPLATES_MANAGE_KIND) {
        LogMsg(2, "Game view: templates manager of type %u not opened", GmViewMsgWord(data, 0));
        return;
    }
    if (DialogGetFrame(view, DLG_TEMPLATES_MANAGE)) {
        LogMsg(2, "Game view: the templates manager is open already");
        return;
    }
    GmViewShowDialog(view, DLG_TEMPLATES_MANAGE, true, data);
}

void OnTemplatesSave (FrameId view, uint32_t, void * data, void *) {
    if (data && TemplatesKind(GmViewMsgWord(data, 0)))
        OpenTemplates(view, GmViewMsgWord(data, 0) ? GM_TEMPLATES_EQUIP_SAVE : GM_TEMPLATES_SKILL_SAVE, data);
}

// The kind is word 1 of this record, not word 0 as in the load and save requests.
void OnTemplatesCode (FrameId view, uint32_t, void * data, void *) {
    if (!data || !TemplatesKind(GmViewMsgWord(data, 1)))
        return;
    // The dialog numbers run opposite to the kinds: equipment, kind 1, is dialog 0 and skills,
    // kind 0, is dialog 1.
    const uint32_t row = GmViewTemplatesRow(GmViewMsgWord(data, 1) ? 0 : 1);
    // An open code dialog is closed and opened again, so that it starts with the new record.
    // OpenTemplates would have kept the old one.
    if (DialogGetFrame(view, row))
        GmViewShowDialog(view, row, false, nullptr);
    GmViewShowDialog(view, row, true, data);
}

const GmViewMsgRow s_rows[] = {
    { TEMPLATES_UI_MSG_CLOSE, OnTemplatesClose },
    { TEMPLATES_UI_MSG_IS_OPEN, OnTemplatesIsOpen },
    { TEMPLATES_UI_MSG_LOAD, OnTemplatesLoad },
    { TEMPLATES_UI_MSG_MANAGE, OnTemplatesManage },
    { TEMPLATES_UI_MSG_SAVE, OnTemplatesSave },
    { TEMPLATES_UI_MSG_CODE, OnTemplatesCode },
};

} // namespace

const GmViewMsgFamily GM_VIEW_FAMILY_TEMPLATES = { s_rows, ARRSIZE(s_rows) };
