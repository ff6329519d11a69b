// Build templates in the game: whether a saved skill build or equipment set may be put
// on a character or hero, the coded reason when it may not, the requests that put it on,
// and the reading of an agent's current build as skill template data.
//
// The rules read the mission, character and item clients' current state; they keep no
// state of their own. Appliers assume the caller asked the matching rule first (a
// template that no longer applies is the caller's to refuse). Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/account/accttemplate.h"

// Template types of the account store; TEMPLATES_TYPE_NONE is "no type" where a window
// accepts it (storage menu, manager).
const uint32_t TEMPLATES_TYPE_SKILL = 0;
const uint32_t TEMPLATES_TYPE_EQUIP = 1;
const uint32_t TEMPLATES_TYPE_NONE  = 2;

// Why a template cannot be applied (a set of bits).
const uint32_t TEMPLATES_ERROR_MAP                     = 0x01;  // observing, or not an outpost
const uint32_t TEMPLATES_ERROR_SECONDARY_LOCKED        = 0x02;  // secondary profession not unlocked
const uint32_t TEMPLATES_ERROR_SECONDARY_NOT_OWNED     = 0x04;  // its campaign is not owned
const uint32_t TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP = 0x08;  // nor for PvP
const uint32_t TEMPLATES_ERROR_PROFESSION              = 0x10;  // another primary profession

// Professions of the rules' answers: 11 is "none" or "any".
const uint32_t TEMPLATES_PROFESSION_ANY = 11;

// Words of an equipment template and of an inventory's equipment record.
const unsigned TEMPLATES_EQUIP_WORDS = 50;

// True when the skill template can be applied to the agent; *errorFlags (may be null)
// receives the reasons, 0 when it can.
bool TemplatesSkillsCanApply (uint32_t targetAgentId, const AccountTemplateDataSkill & data, uint32_t * errorFlags);
// The same for an equipment template; *profession (may be null) receives the profession
// of the template's armour (TEMPLATES_PROFESSION_ANY when none). The controlled
// character answers false without a reason unless it is a PvP character.
bool TemplatesEquipmentCanApply (uint32_t targetAgentId, const AccountTemplateDataEquip & data,
         uint32_t * errorFlags, uint32_t * profession);

// Sends the secondary profession (when the template uses it, client message 71), the
// attribute ranks (16) and the skill bar (99), in that order.
void     TemplatesSkillsApply (uint32_t targetAgentId, const AccountTemplateDataSkill & data);
// Asks the server to create each template item's PvP item in its slot (client message
// 140); an ordinary item worn in a slot is never replaced. Returns the inventory.
uint32_t TemplatesEquipmentApply (uint32_t targetAgentId, const AccountTemplateDataEquip & data);

// The agent's current build: professions, the attributes with a rank (at most 12) and
// the bar's skills, a secondary profession nothing uses cleared.
void TemplatesSkillsFromAgent (uint32_t agentId, AccountTemplateDataSkill * data);

// The coded reason for errorFlags, or null when no text explains them (the map alone, or
// no flag). Professions below 11 (asserted).
const CodedString * TemplatesGetCanApplyErrorText (uint32_t targetAgentId, uint32_t errorFlags,
         uint32_t templatePrimaryProfession, uint32_t templateSecondaryProfession);

// Text id naming a template type (store 0, the local store, only: asserted).
TextId TemplatesGetTypeText (uint32_t store, uint32_t templateType);

//============================================================================
// The template dialogs and the UI messages that open, close and query them (the game
// view carries them out). Dialog indexes:
//============================================================================
const uint32_t TEMPLATES_DIALOG_CODE_EQUIP = 0;
const uint32_t TEMPLATES_DIALOG_CODE_SKILL = 1;
const uint32_t TEMPLATES_DIALOG_LOAD_EQUIP = 2;
const uint32_t TEMPLATES_DIALOG_LOAD_SKILL = 3;
const uint32_t TEMPLATES_DIALOG_MANAGE     = 4;
const uint32_t TEMPLATES_DIALOG_SAVE_EQUIP = 5;
const uint32_t TEMPLATES_DIALOG_SAVE_SKILL = 6;
const uint32_t TEMPLATES_DIALOGS           = 7;

const uint32_t TEMPLATES_UI_MSG_CLOSE   = 0x100001B4;  // data: the dialog index
const uint32_t TEMPLATES_UI_MSG_IS_OPEN = 0x100001B5;  // data: the dialog index; result: uint32_t
const uint32_t TEMPLATES_UI_MSG_LOAD    = 0x100001B6;  // TemplatesOpenRequest
const uint32_t TEMPLATES_UI_MSG_MANAGE  = 0x100001B7;  // TemplatesOpenRequest (type may be NONE)
const uint32_t TEMPLATES_UI_MSG_SAVE    = 0x100001B8;  // TemplatesSaveRequest
const uint32_t TEMPLATES_UI_MSG_CODE    = 0x100001B9;  // TemplatesCodeRequest

struct TemplatesOpenRequest {
    uint32_t type;
    uint32_t agent;             // the target (load) or source (save); 0 none
};
// The agent's data words follow the open request; a key's request may carry none.
struct TemplatesSaveRequest {
    TemplatesOpenRequest open;
    uint32_t             data[50];   // AccountTemplateDataSkill in the first 35 words
};
struct TemplatesCodeRequest {
    uint32_t        agent;      // 0: the code and name come from a link
    uint32_t        type;
    const wchar_t * code;
    const wchar_t * name;       // used when the agent is 0
};

// The dialog of a kind that serves a template type (below 2, asserted).
const uint32_t TEMPLATES_KIND_CODE = 0;
const uint32_t TEMPLATES_KIND_LOAD = 1;
const uint32_t TEMPLATES_KIND_SAVE = 2;
uint32_t TemplatesDialogOf (uint32_t kind, uint32_t type);

//============================================================================
// Storage menu: a drop menu that reaches the dialogs of its type for its agent. Its own
// messages (values are the datum itself): 70 the agent, 71 the type (at most
// TEMPLATES_TYPE_NONE, asserted); an open entry list is rebuilt when either changes.
//============================================================================
const uint32_t TEMPLATES_MENU_MSG_AGENT = 70;
const uint32_t TEMPLATES_MENU_MSG_TYPE  = 71;
uint32_t TemplatesStorageMenuProc (const FrameMsgHdr & hdr, void * data, void * result);
// An entry's icon (the drop menu entry's icon procedure): create param {0, icon below 5};
// it draws on the toggle base's parts, its three image lists made as its class registers.
uint32_t TemplatesStorageMenuEntryProc (const FrameMsgHdr & hdr, void * data, void * result);

//============================================================================
// Template list: one type's folder tree in the local store. Messages: 70 {wchar_t[260]}
// the folder shown ("\" the top, "\A\B\" below); 71 {result TemplatesListSel} the
// selection, {0, 1} for none; 72 opens the selected folder; 73 scans the store again;
// 74 {const TemplatesListSel *} selects ({0, 0} the parent entry below the top, another
// id 0 clears); 75 {agent} judges the templates for it; 76 {type} shows a type (NONE
// empties). Notifications: 8 {id, isTemplate} the selection changed, 7 {template id} a
// template double-clicked, 6 {0} the folder or its content changed.
//============================================================================
struct TemplatesListSel {
    uint32_t id;
    uint32_t isTemplate;
};
const uint32_t TEMPLATES_LIST_MSG_GET_PATH   = 70;
const uint32_t TEMPLATES_LIST_MSG_GET_SEL    = 71;
const uint32_t TEMPLATES_LIST_MSG_OPEN       = 72;
const uint32_t TEMPLATES_LIST_MSG_RELOAD     = 73;
const uint32_t TEMPLATES_LIST_MSG_SELECT     = 74;
const uint32_t TEMPLATES_LIST_MSG_AGENT      = 75;
const uint32_t TEMPLATES_LIST_MSG_TYPE       = 76;
const uint32_t TEMPLATES_LIST_NOTIFY_CHANGED = 6;
const uint32_t TEMPLATES_LIST_NOTIFY_CHOSEN  = 7;
const uint32_t TEMPLATES_LIST_NOTIFY_SEL     = 8;
uint32_t TemplatesListProc (const FrameMsgHdr & hdr, void * data, void * result);

// The load dialog (create param: TemplatesOpenRequest {type, target agent}).
const uint32_t TEMPLATES_LOAD_CHILD_CLOSE  = 0;
const uint32_t TEMPLATES_LOAD_CHILD_LOAD   = 1;
const uint32_t TEMPLATES_LOAD_CHILD_FOLDER = 2;
const uint32_t TEMPLATES_LOAD_CHILD_RELOAD = 3;
const uint32_t TEMPLATES_LOAD_CHILD_LIST   = 4;
const uint32_t TEMPLATES_LOAD_CHILD_SUMMARY = 5;
const uint32_t TEMPLATES_LOAD_CHILD_WARN   = 6;
uint32_t TemplatesLoadProc (const FrameMsgHdr & hdr, void * data, void * result);

// The code window (create param: TemplatesCodeRequest; the type below NONE, asserted).
const uint32_t TEMPLATES_CODE_CHILD_CLOSE      = 0;
const uint32_t TEMPLATES_CODE_CHILD_APPLY      = 1;
const uint32_t TEMPLATES_CODE_CHILD_SAVE       = 2;
const uint32_t TEMPLATES_CODE_CHILD_LINK       = 3;
const uint32_t TEMPLATES_CODE_CHILD_CODE       = 4;
const uint32_t TEMPLATES_CODE_CHILD_NAME       = 5;
const uint32_t TEMPLATES_CODE_CHILD_SUMMARY    = 6;
const uint32_t TEMPLATES_CODE_CHILD_CODE_LABEL = 8;
const uint32_t TEMPLATES_CODE_CHILD_NAME_LABEL = 9;
uint32_t TemplatesCodeProc (const FrameMsgHdr & hdr, void * data, void * result);

// The save dialog (create param: TemplatesSaveRequest: the source agent's build, or the
// data words without an agent).
const uint32_t TEMPLATES_SAVE_CHILD_CLOSE   = 0;
const uint32_t TEMPLATES_SAVE_CHILD_FOLDER  = 1;
const uint32_t TEMPLATES_SAVE_CHILD_SAVE    = 2;
const uint32_t TEMPLATES_SAVE_CHILD_RELOAD  = 3;
const uint32_t TEMPLATES_SAVE_CHILD_NAME    = 4;
const uint32_t TEMPLATES_SAVE_CHILD_LIST    = 5;
const uint32_t TEMPLATES_SAVE_CHILD_SUMMARY = 6;
const uint32_t TEMPLATES_SAVE_CHILD_WARN    = 7;
const uint32_t TEMPLATES_SAVE_CHILD_LABEL   = 8;
uint32_t TemplatesSaveProc (const FrameMsgHdr & hdr, void * data, void * result);

// The manager (create param: TemplatesOpenRequest, type NONE for skills): a page per
// type with delete, rename (a prompt), open folder and reload.
const uint32_t TEMPLATES_MANAGE_CHILD_PAGES  = 0;
const uint32_t TEMPLATES_PAGE_CHILD_CLOSE    = 0;
const uint32_t TEMPLATES_PAGE_CHILD_DELETE   = 1;
const uint32_t TEMPLATES_PAGE_CHILD_FOLDER   = 2;
const uint32_t TEMPLATES_PAGE_CHILD_RELOAD   = 3;
const uint32_t TEMPLATES_PAGE_CHILD_RENAME   = 4;
const uint32_t TEMPLATES_PAGE_CHILD_LIST     = 5;
const uint32_t TEMPLATES_PAGE_CHILD_PROMPT   = 6;
const uint32_t TEMPLATES_PROMPT_CHILD_CANCEL = 0;
const uint32_t TEMPLATES_PROMPT_CHILD_RENAME = 1;
const uint32_t TEMPLATES_PROMPT_CHILD_NAME   = 2;
uint32_t TemplatesManageProc (const FrameMsgHdr & hdr, void * data, void * result);

//============================================================================
// Template summary: one template, given as data or as a stored template, judged for an
// agent. Messages: 70 {coded title or null}; 71 {wide name}; 72 {agent}; 73 {const
// AccountTemplateDataEquip *} and 75 {const AccountTemplateDataSkill *} show data; 74
// {stored template id, 0 clears}. Styles: CODE_BUTTON adds a button that opens the code
// window on the template; TIP is the tooltip's look (no mouse, no skill tips); never both.
//============================================================================
const uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;
const uint32_t TEMPLATES_SUMMARY_STYLE_TIP         = 0x2000;
const uint32_t TEMPLATES_SUMMARY_MSG_TITLE  = 70;
const uint32_t TEMPLATES_SUMMARY_MSG_NAME   = 71;
const uint32_t TEMPLATES_SUMMARY_MSG_AGENT  = 72;
const uint32_t TEMPLATES_SUMMARY_MSG_EQUIP  = 73;
const uint32_t TEMPLATES_SUMMARY_MSG_STORED = 74;
const uint32_t TEMPLATES_SUMMARY_MSG_SKILLS = 75;
const uint32_t TEMPLATES_SUMMARY_CHILD_CODE   = 0;
const uint32_t TEMPLATES_SUMMARY_CHILD_SKILLS = 1;   // the panel of a type: type + 1
const uint32_t TEMPLATES_SUMMARY_CHILD_EQUIP  = 2;
const uint32_t TEMPLATES_SUMMARY_CHILD_ERROR  = 4;
const uint32_t TEMPLATES_SUMMARY_CHILD_TITLE  = 5;
// The skill panel's children: the images 0..7, the attributes and professions lines.
const uint32_t TEMPLATES_SKILLS_CHILD_ATTRIBS     = 9;
const uint32_t TEMPLATES_SKILLS_CHILD_PROFESSIONS = 10;
// The equipment panel's: its profession line, item j's image j + 1 and upgrades j + 11,
// j + 21, j + 31.
const uint32_t TEMPLATES_EQUIP_CHILD_PROFESSION = 0;
uint32_t TemplatesSummaryProc (const FrameMsgHdr & hdr, void * data, void * result);

// The tooltip of a stored template (create param TemplatesTipParam) and the panel that
// covers a list while its store loads (create param TemplatesWaitParam).
struct TemplatesTipParam {
    uint32_t templateId;        // not 0
    uint32_t agent;
};
struct TemplatesWaitParam {
    uint32_t type;
    uint32_t kind;              // below TEMPLATES_WAIT_KINDS
};
const uint32_t TEMPLATES_WAIT_KINDS = 1;
uint32_t TemplatesTipProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t TemplatesWaitProc (const FrameMsgHdr & hdr, void * data, void * result);
