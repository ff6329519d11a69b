// The appearance pick grids of character creation (wizard row "Appearance", shown in
// the appearance state): four grids, one each for hair style, hair colour, face and
// skin colour, of up to 16 cells. Every cell is a character doll (gmdoll.h) showing the
// current character with its one choice applied. The group activates the grid under
// the mouse pointer; only the active grid shows its cells at full opacity and listens
// to the arrow keys.
//
// A change of another property refills a grid's cells one after another, 32 a second
// (the active grid at once, the others when next activated); a change of the grid's
// own property only moves its selection, and height and profession never refill. Sex
// and profession changes refresh every cell at once.
//
// Choice counts come from content (the composite component lists and the colour
// tables): a count of more than 16 shows the first 16 cells, and a stored value whose
// choice lies outside the count is shown unselected and navigated from choice 0.
//
// Contract: game thread only. The group, grids and cells take the creation context
// (CharCreateContext *) through their create params; a grid or cell created twice on
// one frame asserts "!obj".
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

class CharCreateContext;

// The group (row "Appearance"; create param: the context).
uint32_t CharCreateAppearanceProc (const FrameMsgHdr & hdr, void * data, void * result);
// A grid; create param CharCreatePickParam.
uint32_t CharCreatePickProc (const FrameMsgHdr & hdr, void * data, void * result);
// A cell, over the doll; create param CharCreatePickCellParam.
uint32_t CharCreatePickCellProc (const FrameMsgHdr & hdr, void * data, void * result);
// Added on top of a label: a 256 x 64 strip of art behind it.
uint32_t CharCreateLabelStripProc (const FrameMsgHdr & hdr, void * data, void * result);
// The label strip's art over rect, on the first content layer (during a paint).
void CharCreateDrawLabelStrip (FrameId frame, const FrameRectF & rect);
// The base-class answer of a creation group that covers the creation frame: true when
// the message was that query (answered).
bool CharCreateGroupFillsParent (const FrameMsgHdr & hdr, void * data, uint32_t * answer);

struct CharCreatePickParam {
    CharCreateContext * context;
    uint32_t            property;       // CHAR_APPEARANCE_FACE, _HAIR_COLOR, _HAIR_STYLE or _SKIN_COLOR
    uint32_t            zoom;           // the dolls' framing (gmdoll.h)
};
struct CharCreatePickCellParam {
    CharCreateContext * context;
    uint32_t            property;
    uint32_t            index;          // the choice the cell shows
};

// The group's grids (child codes).
const uint32_t CHARCREATE_APPEARANCE_HAIR_STYLE = 0;
const uint32_t CHARCREATE_APPEARANCE_HAIR_COLOR = 1;
const uint32_t CHARCREATE_APPEARANCE_FACE       = 2;
const uint32_t CHARCREATE_APPEARANCE_SKIN_COLOR = 3;
const uint32_t CHARCREATE_APPEARANCE_GRIDS      = 4;

// A grid's children.
const uint32_t CHARCREATE_PICK_CHILD_BACKGROUND = 0;
const uint32_t CHARCREATE_PICK_CHILD_LABEL      = 1;
const uint32_t CHARCREATE_PICK_CHILD_SELECTION  = 2;
const uint32_t CHARCREATE_PICK_CHILD_CELL       = 3;    // + choice, 16 of them
const unsigned CHARCREATE_PICK_CELLS            = 16;
const unsigned CHARCREATE_PICK_COLUMNS          = 4;

// Messages.
const uint32_t CHARCREATE_PICK_MSG_ACTIVATE     = 70;   // grid; value: 1 active, 0 not
const uint32_t CHARCREATE_PICK_MSG_SELECTED     = 84;   // cell; value: 1 selected, 0 not
const uint32_t CHARCREATE_PICK_MSG_FADE         = 85;   // cell; data: const CharCreatePickFade *
struct CharCreatePickFade {
    float start, end;                   // opacities
    float duration;                     // seconds
};

// Grid geometry, in grid units.
const float    CHARCREATE_PICK_STEP       = 73;
const float    CHARCREATE_PICK_EDGE       = 68;
const float    CHARCREATE_PICK_EDGE_BIG   = 78.2f;
const float    CHARCREATE_PICK_GROWTH     = 5.0999999f;
const float    CHARCREATE_PICK_WIDTH      = 308;
const float    CHARCREATE_PICK_SMOOTH     = 0.075f;
// The fill's pace: one cell per step.
const float    CHARCREATE_PICK_FILL_STEP  = 1.0f / 32;

// The choice count of a property for the context's current word (race field, sex,
// profession): faces and hair styles from the composite component lists, hair and skin
// colours from the colour tables; 0 for any other property.
unsigned CharCreatePickGetCount (const CharCreateContext & context, unsigned property);
// The choice an arrow key (28 down, 29 left, 30 right, 31 up) leads to from current
// among count choices; a current choice outside the count counts as 0. count must not
// be 0.
uint32_t CharCreatePickNavigate (uint32_t key, uint32_t current, uint32_t count);
// Where the cell of a choice sits in a grid of that height (its lower-left corner).
FramePointF CharCreatePickCellPosition (unsigned choice, float gridHeight);
// The grid's height for a choice count.
float CharCreatePickGridHeight (unsigned count);
// The appearance word a cell shows: the current word with the property's field set to
// the choice's stored value and every height bit set.
uint32_t CharCreatePickCellWord (const CharCreateContext & context, unsigned property, uint32_t choice);

// What a grid holds, for tests: false for a frame without a grid.
struct CharCreatePickInfo {
    uint32_t property;
    uint32_t active;
    uint32_t state;             // the state seen last
    bool     refill;            // a refill waits for the next activation
    bool     refresh;           // a refresh waits likewise
    unsigned filled;            // cells filled so far by the running fill
};
bool CharCreatePickGetInfo (FrameId grid, CharCreatePickInfo * info);
