// The match introduction of the game view: on entering a game map where parties meet
// (map types 3, 12 and 16) with two or more parties, one card per party on a circle
// around the centre of the screen, each with a doll (gmdoll.h) in the party's team
// colour and guild cape, the party's name, its territory and its rating. Cards are
// ordered by rating (parties without one last), the first above the centre and the
// others clockwise; the radius is 100 for two parties, 200 for three or four, 240 for
// more. Each card fades in after its delay (2 seconds, then 0.2 more for each next card
// when there are three or more), stays ten seconds and fades out in half a second; the
// doll fades with its card. The introduction closes after its last card.
//
// Party data comes from the server: a party without a team colour shows a black doll
// background and no team colour.
//
// Contract: game thread only. The introduction's create param is the array of the game's
// party team tokens (asserted "data.createParam", at least one); a card's, its delay.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// The view's child code of the introduction.
const uint32_t GM_MATCH_CHILD_CODE = 0;

void GmMatchShow (FrameId view);

uint32_t GmMatchProc (const FrameMsgHdr & hdr, void * data, void * result);
// A card: child code the party's team token, create param const float * delay.
uint32_t GmMatchPartyProc (const FrameMsgHdr & hdr, void * data, void * result);

// Card children.
const uint32_t GM_MATCH_CARD_CHILD_NAME      = 0;
const uint32_t GM_MATCH_CARD_CHILD_TERRITORY = 1;
const uint32_t GM_MATCH_CARD_CHILD_RANKING   = 2;
const uint32_t GM_MATCH_CARD_CHILD_DOLL      = 3;

const float    GM_MATCH_CARD_WIDTH  = 300;
const float    GM_MATCH_CARD_HEIGHT = 96;
const float    GM_MATCH_DOLL_SIZE   = 96;
const float    GM_MATCH_FIRST_DELAY = 2.0f;
const float    GM_MATCH_STAGGER     = 0.2f;
const float    GM_MATCH_FADE_IN     = 1.0f;
const float    GM_MATCH_STAY        = 10.0f;
const float    GM_MATCH_FADE_OUT    = 0.5f;

// The circle's radius for a party count.
float GmMatchRadius (unsigned parties);

// What a card holds, for tests: false for a frame without a card.
struct GmMatchCardInfo {
    uint32_t party;             // the party's id
    float    delay;
};
bool GmMatchGetCardInfo (FrameId card, GmMatchCardInfo * info);
