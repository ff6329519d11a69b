// The game interface's context (see gmcontext.h).
#include "vd/ui/game/gmcontext.h"
#include "base/rtl/err.h"
#include "vd/ui/game/gmperson.h"
#include "vd/ui/game/gmsklistctx.h"
#include "vd/ui/game/gmsocial.h"

namespace {

const unsigned COMMANDER_GROWTH = 21;
const unsigned NAME_GROWTH      = 128;

// Null except between GmContextCreate and GmContextDestroy; GmContextGet and GmContextReset assert
// that it is set.
GmContext * s_context;

// Gives the starting values for both creation and reset, so a new field needs its default here to
// be covered by both.
void Clear (GmContext * context) {
    context->deckState = 0;
    for (uint32_t & word : context->heroDeckState)
        word = 0;
    context->heroCommanders.SetCount(0);
    for (uint32_t & agent : context->heroCommanderSlot)
        agent = 0;
    context->mapZoom = 1.0f;
    context->partyBattleKind = GM_CONTEXT_BATTLE_DEFAULT;
    for (TArray<wchar_t> & name : context->battleName) {
        name.SetCount(0);
        // An empty name still holds its terminator, so its count is 1 and its data reads as a
        // string.
        name.Add(0);
    }
    context->partySearchTab = 0;
}

} // namespace

void GmContextCreate () {
    ASSERT(!s_context);
    GmContext * context = new GmContext();
    context->heroCommanders.SetGrowth(COMMANDER_GROWTH);
    for (TArray<wchar_t> & name : context->battleName)
        name.SetGrowth(NAME_GROWTH);
    context->heroCommanders.SetCountGrow(DLG_AGENT_COMMANDERS, 0);
    // Brings the commander list back to a count of 0 after the line above has raised it.
    Clear(context);
    // Set before the other contexts are created, so GmContextGet already works while they start
    // up.
    s_context = context;
    AtnContextCreate();
    GuildContextCreate();
    HelpGuideCreateContext();
    ObContextCreate();
    PersonCreateContext();
}

void GmContextDestroy () {
    AtnContextDestroy();
    GuildContextDestroy();
    HelpGuideDestroyContext();
    ObContextDestroy();
    PersonDestroyContext();
    // A missing context is accepted here, unlike in GmContextReset, which asserts.
    if (!s_context)
        return;
    delete s_context;
    s_context = nullptr;
}

void GmContextReset () {
    AtnContextReset();
    GuildContextReset();
    HelpGuideResetContext();
    ObContextReset();
    PersonResetContext();
    // The skill list's context is reset along with the rest, though it is neither created nor
    // destroyed here.
    SkillListContextReset();
    ASSERT(s_context);
    Clear(s_context);
}

GmContext * GmContextGet () {
    ASSERT(s_context);
    return s_context;
}
