// The character models of the pre-game screens: a reference-counted character shown in
// the pre-game scene, dressed part by part from its summary, placed at the scene's spot
// and kept idling.
//
// Least form: no composite is built and no model file is loaded, so a character draws
// nothing and measures no height (all 0, framed as 70 units). Every call records what it
// was asked (UiChModelGetStandIn) so that the scene's dressing can be checked; the
// character list screens replace it with the composite characters.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grmodel.h"

struct UiChModel;

// A new model with no reference: the caller takes the first one.
UiChModel * UiChModelCreate ();
void        UiChModelAddRef (UiChModel * model);
// The last release destroys the model; asserts "model->refs".
void        UiChModelRelease (UiChModel * model);

// Appends its graphics models; asserts "models".
void     UiChModelAppendModels (UiChModel * model, TArray<HGrModel> * models);
void     UiChModelEquip (UiChModel * model, uint32_t compositeId, uint32_t color, uint32_t extra);
// Attachment points of that key, only once its model is loaded.
void     UiChModelGetAttachPoints (UiChModel * model, uint32_t key, TArray<MathVec3> * positions,
             TArray<MathVec3> * directions);
// Lower and upper height into heights (returned), the total into total when given; all
// 0 while nothing is loaded.
float *  UiChModelGetHeights (UiChModel * model, float heights[2], float * total);
float    UiChModelGetScale (UiChModel * model);
// Links the file's model at the key its skeleton declares; asserts "!m_linked".
void     UiChModelLinkFile (UiChModel * model, uint32_t fileId);
// The composite layer's current character.
void     UiChModelMakeCurrent (UiChModel * model);
UiChModel * UiChModelGetCurrent ();
// Removes every equipment part.
void     UiChModelResetComposite (UiChModel * model);
void     UiChModelRestartIdle (UiChModel * model);
// 0 on success.
uint32_t UiChModelSetAppearance (UiChModel * model, uint32_t appearance);
void     UiChModelSetPart (UiChModel * model, uint32_t value, uint32_t index);
void     UiChModelSetPlacement (UiChModel * model, const MathVec3 & position, const MathVec3 & facing);
// Asserts "sequence < arrsize(m_sequence)" (7 lists).
void     UiChModelSetSequences (UiChModel * model, unsigned list, unsigned count, const uint32_t ids[]);
// The starter items of a chapter (1..5) for the model's profession, dyed with colour.
void     UiChModelSetStarterOutfit (UiChModel * model, unsigned chapter, uint32_t color);
// Fades, animates and appends its graphics models to list (null: none).
void     UiChModelTick (UiChModel * model, float seconds, TArray<HGrModel> * list);
// Material effect 4 follows the highlight flag.
void     UiChModelSetHighlight (UiChModel * model, bool highlight);
void     UiChModelUpdateFlags (UiChModel * model);

// What the least form was asked, for tests.
const unsigned UI_CH_MODEL_SEQUENCE_LISTS = 7;
const unsigned UI_CH_MODEL_PARTS = 8;
struct UiChModelStandIn {
    unsigned refs;
    uint32_t appearance;
    MathVec3 position;
    MathVec3 facing;
    uint32_t sequences[UI_CH_MODEL_SEQUENCE_LISTS];     // the first id of each list, 0 for none
    unsigned idleRestarts;
    unsigned ticks;
    bool     highlighted;
    bool     effect4;                                   // material effect 4 is on
    TArray<uint32_t> equipped;                          // composite ids in order
    unsigned starterChapter;                            // 0 for none
    uint32_t starterColor;
    uint32_t linkedFile;                                // 0 for none
    uint32_t parts[UI_CH_MODEL_PARTS];
    unsigned resets;
};
const UiChModelStandIn & UiChModelGetStandIn (const UiChModel * model);
// Live models of this form, for tests.
unsigned UiChModelGetLiveCount ();
