// The templates' rules as functions of the facts they read, so that every case can be
// put to them without a live character; templateshelpers.cpp gathers the facts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "vd/ui/game/templates/templates.h"
#include "vd/ui/controls/uictlinstance.h"

struct TemplatesAgentFacts {
    bool     observer;
    bool     outpost;           // the current map is an outpost
    bool     controlled;        // the agent is the controlled character
    bool     pvpCharacter;      // the controlled character is a PvP character
    uint32_t primary;           // the agent's primary profession
    uint32_t professionMask;    // bit p: profession p unlocked
    uint32_t campaignMask;      // the account's campaigns
    uint32_t pvpCampaignMask;   // the account's campaigns for PvP characters
};

uint32_t TemplatesSkillsRule (const TemplatesAgentFacts & facts, const AccountTemplateDataSkill & data);
// False with no flag: equipment templates are for PvP characters and heroes only.
bool     TemplatesEquipmentRule (const TemplatesAgentFacts & facts, const AccountTemplateDataEquip & data,
             uint32_t * errorFlags, uint32_t * profession);

// What a template item finds in its slot.
struct TemplatesSlotFacts {
    uint32_t equipped;          // the worn item, 0 none
    bool     pvp;               // it was created from the PvP item table
    uint32_t pvpIndex;          // its PvP item row, 0 none
};
const uint32_t TEMPLATES_SKIP_ITEM = 0xFFFFFFFF;
// The PvP item row to ask for, or TEMPLATES_SKIP_ITEM.
uint32_t TemplatesEquipmentItemRow (const AccountTemplateItem & item, bool controlled, const TemplatesSlotFacts & slot);

// A bar skill as a template keeps it: a sealed-deck variant as its linked skill, the
// bar's stand-in 3068 as 411.
uint32_t TemplatesSkillFromBar (uint32_t skill);

// The storage menu's entries for its type and agent: which dialogs are shown (by dialog
// index) disables their entries, and a game map the load entry. Returns the count.
struct TemplatesMenuEntry {
    uint32_t id;                // 0 code, 1 load, 2 manage, 3 save
    TextId   text;
    uint32_t icon;              // below TEMPLATES_MENU_ICONS
    bool     enabled;
};
const unsigned TEMPLATES_MENU_ENTRIES = 4;
const uint32_t TEMPLATES_MENU_ICONS   = 5;
const uint32_t TEMPLATES_MENU_CODE    = 0;
const uint32_t TEMPLATES_MENU_LOAD    = 1;
const uint32_t TEMPLATES_MENU_MANAGE  = 2;
const uint32_t TEMPLATES_MENU_SAVE    = 3;
unsigned TemplatesStorageMenuEntries (uint32_t type, uint32_t agent, const bool shown[TEMPLATES_DIALOGS], bool gameMap,
             TemplatesMenuEntry entries[TEMPLATES_MENU_ENTRIES]);
// Whether a dialog message (with its data) changes what a menu of the type offers.
bool     TemplatesStorageMenuConcerns (uint32_t menuType, uint32_t msgId, const void * data);

//============================================================================
// The template list's order and the save dialog's name lookup
//============================================================================
// The groups of the list, in their order.
const uint32_t TEMPLATES_LIST_PARENT   = 0;   // ".."
const uint32_t TEMPLATES_LIST_FOLDER   = 1;
const uint32_t TEMPLATES_LIST_USABLE   = 2;   // a template the list's agent can take
const uint32_t TEMPLATES_LIST_UNUSABLE = 3;
// Negative when a sorts before b: by group, then by name in natural order.
int  TemplatesListCompare (uint32_t groupA, const wchar_t nameA[], uint32_t groupB, const wchar_t nameB[]);
// Equal names, ASCII letters compared without case (file names are keys that way).
bool TemplatesNameEquals (const wchar_t a[], const wchar_t b[]);

// What a name typed into the save dialog selects in the folder shown.
struct TemplatesNamed {
    uint32_t id;            // a folder's, a template's, or 0
    const wchar_t * name;   // its last path component or file name
};
enum TemplatesLookupKind {
    TEMPLATES_LOOKUP_NOTHING,       // leave the selection
    TEMPLATES_LOOKUP_CLEAR,         // no template of that name: clear the selection
    TEMPLATES_LOOKUP_FOLDER,        // select folder id, empty the edit
    TEMPLATES_LOOKUP_PARENT,        // select "..", empty the edit
    TEMPLATES_LOOKUP_TEMPLATE,      // select template id
};
TemplatesLookupKind TemplatesLookupName (const wchar_t typed[], const TemplatesNamed folders[], unsigned folderCount,
                        const TemplatesNamed templates[], unsigned templateCount, uint32_t * id);

//============================================================================
// The summary's skill panel
//============================================================================
// The attribute entries (indexes into the template's) in the order the attributes line
// writes them: ranks sorted highest first by a stable exchange sort, written from the
// last to the first. Returns the count.
unsigned TemplatesAttribLineOrder (const AccountTemplateDataSkill & data, unsigned order[ACCOUNT_TEMPLATE_ATTRIBS]);
// The skill a template slot shows on the current map: sealed-deck maps (flag 0x40000 or
// type 4) show a linked skill without the deck flag as its linked skill, maps 796 and
// 823..836 show 411 as 3068.
uint32_t TemplatesSummarySkill (uint32_t skill, uint32_t mapFlags, uint32_t mapType, uint32_t mapId);

//============================================================================
// The template list's content: the folder shown of one type's store and its entries in
// list order. Entry codes: 0 the parent entry, a folder's id x 2, a template's id x 2 + 1.
// The store of the type must be ready (asserted); a type of TEMPLATES_TYPE_NONE lists
// nothing.
//============================================================================
struct TemplatesListItem {
    uint32_t     code;
    uint32_t     group;         // TEMPLATES_LIST_*
    std::wstring name;          // ".." , a folder's last component, a file name
};
class CTemplatesListContent {
public:
    // Both go back to the top folder.
    void SetType (uint32_t type);
    void SetAgent (uint32_t agent) { m_agent = agent; }
    uint32_t Type () const { return m_type; }
    uint32_t Agent () const { return m_agent; }
    // "\" for the top folder, else "\A\B\".
    const std::wstring & Path () const { return m_path; }
    // Enters the folder of a folder code, or goes up for the parent entry; false (and
    // nothing changes) for a template, an unknown folder, or ".." at the top.
    bool Enter (uint32_t code);
    void Fill (std::vector<TemplatesListItem> * items) const;
    // A template of the list's type added to the store while this folder shows: one in
    // another folder is listed too until the folder changes (Forget: it was removed).
    void Adopt (uint32_t templateId);
    void Forget (uint32_t templateId);
    // The group of a stored template for the agent: usable unless the agent is set and
    // the template cannot be read or applied.
    uint32_t TemplateGroup (uint32_t templateId) const;

private:
    bool InFolder (uint32_t templateId) const;

    uint32_t     m_type = TEMPLATES_TYPE_NONE;
    uint32_t     m_agent = 0;
    std::wstring m_path = L"\\";
    std::vector<uint32_t> m_adopted;
};

//============================================================================
// The summary's lines as coded text
//============================================================================
// The skill panel's professions line for the rule's flags: the primary's name (in the
// warning colour for TEMPLATES_ERROR_PROFESSION), with the secondary's (warned for the
// secondary flags) when the template uses it; "no name" without a primary.
std::wstring TemplatesSkillsProfessionsLine (const AccountTemplateDataSkill & data, uint32_t flags);
// The attributes line in TemplatesAttribLineOrder; empty without attributes.
std::wstring TemplatesSkillsAttribLine (const AccountTemplateDataSkill & data);
// The template's rank of the skill's attribute, the skill tip's rank (0 none).
uint32_t     TemplatesSkillRank (const AccountTemplateDataSkill & data, uint32_t skill);
// The summary's reason a stored template shows no panel (an error of its reader).
TextId       TemplatesSummaryErrorText (uint32_t error);

// An equipment record block ({row count, 7 rows of 7 words}) as template data,
// the costume slots left out and the count the rows kept. A count past 7 (the server's)
// is cut to 7 and logged.
void TemplatesEquipFromSpec (const uint32_t block[TEMPLATES_EQUIP_WORDS], AccountTemplateDataEquip * data);

// The manager's rename prompt (create param: the template id, not 0). It asks its page
// for the folder shown (notification 6, value1 a 260-character buffer) and the type
// (notification 7, value1 a uint32_t *).
uint32_t TemplatesRenameProc (const FrameMsgHdr & hdr, void * data, void * result);

//============================================================================
// What the load and save dialogs share: their buttons, warning line and layout
//============================================================================
struct TemplatesButton {
    uint32_t code;
    TextId   text;
};
void TemplatesCreateButtons (FrameId parent, const TemplatesButton buttons[], unsigned count);
// The warning line (the warning colour, above the rest) under the code, made once.
void TemplatesShowWarning (FrameId parent, uint32_t code, const CodedString * text);
// The dialog's children by code; TEMPLATES_NO_CHILD for a part it lacks.
const uint32_t TEMPLATES_NO_CHILD = 0xFFFFFFFF;
struct TemplatesDialogParts {
    uint32_t close, action, folder, reload;     // the bottom row; action and folder share a place
    uint32_t label, name;                       // the name row above it
    uint32_t warning, summary, list;
};
// Buttons along the bottom, the name row and the warning above them, the summary at the
// top as tall as it asks, the list between.
void TemplatesLayoutDialog (FrameId dialog, const TemplatesDialogParts & parts, float width, float height);

// The load and save dialogs' base: a request they refuse at creation hides the dialog
// and ends it at the next turn (a frame cannot end inside its own creation), and the
// hero they work for leaving is told to AgentLeft.
class CTemplatesDialog : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

protected:
    // Close, open folder (or go up) and reload clicked: handled, true; the folder button
    // refreshes through Refresh.
    bool             OnListButton (const FrameNotifyMsg & notify, const TemplatesDialogParts & parts);
    virtual void     Refresh () = 0;
    virtual bool     Create (const void * param) = 0;   // false: refused
    virtual uint32_t Agent () const = 0;                 // 0 none
    virtual void     AgentLeft () = 0;
};

// Whether template data keeps the code's limits (what the code writer asserts): data
// handed over in a request is checked before it is kept.
bool TemplatesSkillDataFits (const AccountTemplateDataSkill & data);
bool TemplatesEquipDataFits (const AccountTemplateDataEquip & data);
