// The name entry control: the field in which a player types a character name, guild
// name or guild tag, with the name modes the account's territory offers, the chosen
// mode's hint, a summary and one line per naming rule that passes or fails as the
// player types; the characters that break a rule are marked in the edit box. The rules
// themselves are the game library's (GameNameCheck*); this control shows them.
//
// Create it with the creator type as the create param's value (UI_NAME_CREATOR_*);
// the owner reads the name, its length and whether it passed through messages 70-72,
// and hears notification 6 after every change of mode or text. Rule lines are made
// when first needed and only hidden when the mode changes.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const uint32_t UI_NAME_CREATOR_CHARACTER = 0;
const uint32_t UI_NAME_CREATOR_GUILD     = 1;
const uint32_t UI_NAME_CREATOR_TAG       = 2;
const uint32_t NAME_CREATOR_TYPES        = 3;

// Children.
const uint32_t UI_NAME_CREATOR_CHILD_MODES = 0;     // drop list of the modes
const uint32_t UI_NAME_CREATOR_CHILD_EDIT  = 1;
const uint32_t UI_NAME_CREATOR_CHILD_HINT  = 2;
const uint32_t UI_NAME_CREATOR_CHILD_LABEL = 3;
const uint32_t UI_NAME_CREATOR_CHILD_SUMMARY = 4;
const uint32_t UI_NAME_CREATOR_CHILD_RULES = 5;     // + rule check
const uint32_t RULE_CHECKS                 = 6;
const uint32_t CHILD_RULES_CHECK_TERM      = UI_NAME_CREATOR_CHILD_RULES + RULE_CHECKS;

// Messages to the control.
const uint32_t UI_NAME_CREATOR_MSG_GET_NAME   = 70;  // value: characters with the terminator; result: wchar_t[]
const uint32_t UI_NAME_CREATOR_MSG_GET_LENGTH = 71;  // result: uint32_t
const uint32_t UI_NAME_CREATOR_MSG_IS_VALID   = 72;  // result: uint32_t, the last validation's; no new one
const uint32_t UI_NAME_CREATOR_NOTIFY_CHANGED = 6;

uint32_t UiNameCreatorProc (const FrameMsgHdr & hdr, void * data, void * result);

// A rule line: a pass or fail mark (child 0, image 1 or 3 of the class's marks) and the
// rule's text for its mode (child 1).
struct UiNameRuleCreateParam {
    uint32_t rulesCheck;        // below RULE_CHECKS
    uint32_t creatorType;       // below NAME_CREATOR_TYPES
};
const uint32_t UI_NAME_RULE_CHILD_MARK    = 0;
const uint32_t UI_NAME_RULE_CHILD_TEXT    = 1;
const uint32_t UI_NAME_RULE_MSG_SET_MODE   = 70;   // value: name mode, at most NAME_MODES (none)
const uint32_t UI_NAME_RULE_MSG_SET_PASSED = 71;   // value: passed
const uint32_t UI_NAME_RULE_IMAGE_PASSED   = 1;
const uint32_t UI_NAME_RULE_IMAGE_FAILED   = 3;

uint32_t UiNameRuleProc (const FrameMsgHdr & hdr, void * data, void * result);
