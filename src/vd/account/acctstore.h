// The template store: the player's build templates (accttemplate.h) as text files, one
// code per ".txt" file, under "Templates\Skills" and "Templates\Equipment" in the user
// data folder. Names may hold backslashes, which place a template in subfolders. Every
// folder and template gets a small id (from 1, a released id handed out again first,
// the latest released first) that the templates windows use; names are keys without
// regard to ASCII case.
//
// A type is scanned once (folders, then "*.txt" files, recursively) by
// AccountCliTemplateLoadType; file contents are read on the first load of a template
// and kept. A name given by the player is cleaned (leading blanks, dots and backslashes,
// and the characters . * : / < > | " ? dropped; empty folder levels and blanks around
// them removed) and refused when nothing is left, when a level names a device (CON,
// NUL, COM1...) or when the file would not lie inside the type's folder.
//
// Failures are told through the error value (ACCOUNT_TEMPLATE_ERROR_*, accttemplate.h);
// nothing is logged. Invalid ids, types, stores and null arguments are the caller's
// faults (asserted). Changes are announced with the UI messages below, whose payload is
// the id (or the type) itself.
//
// Threads: the game thread; the store lives in the account client's context.
#pragma once
#include <cstdint>
#include "vd/account/accttemplate.h"

const uint32_t ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
const uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
const uint32_t ACCOUNT_TEMPLATE_TYPES      = 2;
const uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;   // files on disk, the only store
const uint32_t ACCOUNT_TEMPLATE_STORES      = 1;

const uint32_t ACCOUNT_TEMPLATE_UI_MSG_ADDED    = 0x10000002;   // template id
const uint32_t ACCOUNT_TEMPLATE_UI_MSG_REMOVED  = 0x10000003;   // template id
const uint32_t ACCOUNT_TEMPLATE_UI_MSG_LOADED   = 0x10000004;   // type: its scan is done
const uint32_t ACCOUNT_TEMPLATE_UI_MSG_REPLACED = 0x10000005;   // template id: new data

// Characters of a cleaned name and of a folder path.
const unsigned ACCOUNT_TEMPLATE_NAME_CHARS = 260;

struct AccountTemplateStore;

// A store with both types unscanned; destroying one frees every record unannounced.
AccountTemplateStore * AccountTemplateStoreCreate ();
void                   AccountTemplateStoreDestroy (AccountTemplateStore * store);
// The store of the current account client context.
AccountTemplateStore * AccountCliGetTemplateStore ();

// The player's text made a template name (see above) into dest (destChars, not 0):
// false when the result is unusable.
bool AccountTemplateCleanName (const wchar_t name[], wchar_t dest[], unsigned destChars);

// Scanning. Load announces ACCOUNT_TEMPLATE_UI_MSG_LOADED when done and does nothing
// unless the type is unscanned; unload releases every folder and template record of
// the type (ACCOUNT_TEMPLATE_UI_MSG_REMOVED for each template).
void AccountCliTemplateLoadType (uint32_t type);
bool AccountCliTemplateIsReady (uint32_t type);
void AccountCliTemplateUnloadType (uint32_t type);

// Enumeration: the next id after *id (0 starts) of that type whose name holds
// filterPath with no backslash after it (a direct child of the filter's folder), in
// ascending id order for templates; 0 and false at the end.
bool AccountCliTemplateGetNextDir (uint32_t type, const wchar_t filterPath[], uint32_t * dirId);
bool AccountCliTemplateGetNextInDir (uint32_t type, const wchar_t filterPath[], uint32_t * templateId);
const wchar_t * AccountCliTemplateGetDirName (uint32_t dirId);
const wchar_t * AccountCliTemplateGetFileName (uint32_t templateId);   // after the last backslash
uint32_t        AccountCliTemplateGetStore (uint32_t templateId);
uint32_t        AccountCliTemplateGetType (uint32_t templateId);
// The user data folder joined with the type's folder (path of 260 characters).
void            AccountCliTemplateGetFolderPath (uint32_t type, wchar_t path[ACCOUNT_TEMPLATE_NAME_CHARS]);

// The template's data, read from its file on the first load (skills the templates may
// not hold are emptied). error may be null.
bool AccountCliTemplateLoadSkills (uint32_t templateId, AccountTemplateDataSkill * data, uint32_t * error);
bool AccountCliTemplateLoadEquipment (uint32_t templateId, AccountTemplateDataEquip * data, uint32_t * error);
// Drops what was kept of the template's file: its next load reads the file as it is now
// (a file gone or damaged since is told by the load's error).
void AccountCliTemplateForgetData (uint32_t templateId);
// Writes the code alone (no line end) to the name's file, replacing one that exists,
// and announces ACCOUNT_TEMPLATE_UI_MSG_REPLACED for a name already listed, else
// ACCOUNT_TEMPLATE_UI_MSG_ADDED with a new id. store is ACCOUNT_TEMPLATE_STORE_LOCAL.
bool AccountCliTemplateSaveSkills (uint32_t store, const wchar_t name[], const AccountTemplateDataSkill & data, uint32_t * error);
bool AccountCliTemplateSaveEquipment (uint32_t store, const wchar_t name[], const AccountTemplateDataEquip & data, uint32_t * error);
// Loads the template, saves it under newName (never over an existing file), then deletes
// the old one. A template that cannot be loaded or saved stays as it was.
bool AccountCliTemplateRename (uint32_t templateId, const wchar_t newName[], uint32_t * error);
// Deletes the file and releases the id (ACCOUNT_TEMPLATE_UI_MSG_REMOVED); a file that
// cannot be deleted keeps its template.
bool AccountCliTemplateDelete (uint32_t templateId, uint32_t * error);

// The kind of a pasted code: ACCOUNT_TEMPLATE_CODE_SKILLS, _EQUIP or _INVALID.
uint32_t AccountCliTemplateGetCodeType (const wchar_t templateCode[]);
