// The choice pages of character creation: the play-style page that the pre-game frame
// shows before any creation frame exists, and the campaign, profession, sex and name
// pages of the creation wizard (charcreate.h). The wizard pages take the creation
// context (CharCreateContext *) as their create param and read and change the
// character only through it; all but the name page show their choices as cards of the
// card carousel (uicardselect.h).
//
// The sex page draws each sex's character into a 256 x 512 render target when the
// device can render to textures, and shows still pictures otherwise: when the device
// cannot make or validate a target, and until the next device reset is noticed. The
// targets are made again after every device reset.
//
// Contract: game thread only. A wizard page created without its context asserts
// "msg.createParam"; a campaign selection of card -1 asserts "chapter". Everything the
// pages read from the server (campaign masks, professions) is only shown.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct GrTextureHandle;
class CUiCharModel;

//===========================================================================
// Play style "CharCreate-PvpPvm" (the pre-game frame's child 2): role-playing or PvP.
// Notifies its parent UI_PREGAME_CHOICE_CREATE (7) with the card (0 role-playing, 1
// PvP) in value1, or UI_PREGAME_CHOICE_BACK (6).
//===========================================================================
uint32_t CharCreatePvpPvmProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t CHARCREATE_PVPPVM_CHILD_TITLE         = 1;
const uint32_t CHARCREATE_PVPPVM_CHILD_CARDS         = 2;
const uint32_t CHARCREATE_PVPPVM_CHILD_BACK          = 3;
const uint32_t CHARCREATE_PVPPVM_CHILD_NEXT          = 4;
const uint32_t CHARCREATE_PVPPVM_CHILD_PVM_RESTRICT  = 5;   // "TxtPvmRestrict", made when first needed
const uint32_t CHARCREATE_PVPPVM_CHILD_PVP_RESTRICT  = 6;   // "TxtPvpRestrict"
const uint32_t CHARCREATE_PLAY_ROLE                  = 0;
const uint32_t CHARCREATE_PLAY_PVP                   = 1;

//===========================================================================
// Wizard pages; each notifies the creation frame with 6 when a choice was confirmed
// (next state).
//===========================================================================
// Campaign page (row "Chapter"): chapters 1..3, the highest the account owns selected;
// a campaign the account lacks opens the advertisement "CharCreate-AdOstrevan".
uint32_t CharCreateChapterProc (const FrameMsgHdr & hdr, void * data, void * result);
// The advertisement; its create param is the clicked card index (0..2) as a value.
uint32_t CharCreateAdProc (const FrameMsgHdr & hdr, void * data, void * result);
// Profession page (row "Profession"): one card per profession of the chapter.
uint32_t CharCreateProfessionProc (const FrameMsgHdr & hdr, void * data, void * result);
// Sex page (row "Sex"): two cards with the character of each sex.
uint32_t CharCreateSexProc (const FrameMsgHdr & hdr, void * data, void * result);
// Name page (row "Name"): the name entry; CHARCREATE_NAME_MSG_GET_NAME reads the name.
uint32_t CharCreateNameProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t CHARCREATE_PAGE_CHILD_CARDS    = 0;    // campaign, profession, sex
const uint32_t CHARCREATE_CHAPTER_CHILD_AD    = 1;
const uint32_t CHARCREATE_AD_CHILD_COMING     = 0;
const uint32_t CHARCREATE_AD_CHILD_IMAGE      = 1;
const uint32_t CHARCREATE_AD_CHILD_OK         = 2;
const uint32_t CHARCREATE_AD_CHILD_URL        = 3;
const uint32_t CHARCREATE_PROFESSION_CHILD_DESC = 1;
const uint32_t CHARCREATE_PROFESSION_CHILD_NAME = 2;
const uint32_t CHARCREATE_NAME_CHILD_LABEL    = 0;
const uint32_t CHARCREATE_NAME_CHILD_ENTRY    = 1;

// The sex page's render targets.
const unsigned CHARCREATE_SEX_TARGET_WIDTH    = 256;
const unsigned CHARCREATE_SEX_TARGET_HEIGHT   = 512;
const uint32_t CHARCREATE_SEX_CAMERA_KEY      = 36543;   // attach key the camera looks at

// Name page: copies the typed name into the result (wchar_t[]; value: characters with
// the terminator, the creation frame passes 20), as the name-entry control does.
const uint32_t CHARCREATE_NAME_MSG_GET_NAME   = 70;

// For tests: what the sex and profession pages hold (answered to this message).
const uint32_t CHARCREATE_PAGE_MSG_GET_INFO   = 90;
// For tests: what the sex page of that frame holds. False for another frame.
struct CharCreateSexInfo {
    bool     targets;           // drawing into render targets (else the still pictures)
    unsigned targetsMade;       // how often the targets were made
    GrTextureHandle * texture[2];
    CUiCharModel *    model[2];
};
bool CharCreateSexGetInfo (FrameId page, CharCreateSexInfo * info);
// For tests: the device refuses the next pair of targets that a sex page makes.
void CharCreateSexFailNextTarget ();
// For tests: the professions the profession page offers, in card order (all of them
// counted, at most capacity written); 0 for another frame.
unsigned CharCreateProfessionGetOffered (FrameId page, uint32_t professions[], unsigned capacity);
