// The texture stage compiler: splits the layers of a fixed-function material into
// passes of texture stages. Layers are taken in runs that one pass may combine; within
// a run the stages are ordered so that argument operations and reversed operations
// fit the few stages of a pass, and a pass ends when its stages run out or its
// operations allow no more layers. Every call recomputes the earlier passes against
// the counts they produced, so that all calls split the layers the same way.
#include "engine/gr/grmatlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"

namespace {

// Builds one requested pass by replaying the whole split from layer 0. Rules drives it: Scan sorts
// a run into the bit sets of m_bits, FirstArgStage, MainStage and ArgStage clear the bits they
// turn into stages through Emit, and the tail of the loop closes the pass. Stages are stored just
// for the requested pass; earlier passes are simulated and must end on the counts already in
// stageCounts. Callers therefore ask for passes in ascending order and hand back the same array.
// Failures travel as the text of the broken rule, with null for success.
const uint32_t OP_NONE     = GR_TEXOPS;
const unsigned RUN_MAX     = 32;            // layers of one run: the width of its bit sets

// Operation properties, indexed by operation below GR_TEXOP_FIRST_EFFECT.
const uint16_t COMMUTATIVE = (1 << 3) | (1 << 4) | (1 << 6) | (1 << 13);
// A subset of COMMUTATIVE: a run may repeat these without a load in front, and a pass whose own
// operation is one of them may go on for another round of stages.
const uint16_t CHAINABLE   = (1 << 3) | (1 << 13);
const uint8_t  REVERSED[GR_TEXOP_FIRST_EFFECT] = { 0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24 };

// The range test comes first, so the shift count stays within the mask.
bool IsCommutative (uint32_t op) { return op < GR_TEXOP_FIRST_EFFECT && (COMMUTATIVE >> op & 1); }
bool IsChainable (uint32_t op)   { return op < GR_TEXOP_FIRST_EFFECT && (CHAINABLE >> op & 1); }
// Operations from GR_TEXOP_FIRST_EFFECT up lie outside the table and have no reversal, which
// callers see as OP_NONE.
uint32_t Reversed (uint32_t op)  { return op < GR_TEXOP_FIRST_EFFECT ? REVERSED[op] : OP_NONE; }

// An ordinary operation also counts when its reversal is an effect. The answer selects the alphaOp
// of a pass's first stage.
bool NeedsSecondArg (uint32_t op) {
    return op >= GR_TEXOP_FIRST_EFFECT || Reversed(op) >= GR_TEXOP_FIRST_EFFECT || op == 11 || op == 12;
}

// The order of the tests is a priority: a layer with both 0x1 and 0x2 set gets 3, not 13.
uint32_t ArgumentOp (uint32_t flags) {
    if (flags & 0x1)
        return 3;
    if (flags & GR_TEXFLAG_DXTL)
        return 7;
    if (flags & 0x2)
        return 13;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return OP_NONE;
}

// Layer bit sets of the current run: bit i is layer base + i.
struct RunBits {
    // A layer with an argument operation starts in this set and in argOp. MainStage spends just
    // its texture and leaves the argOp bit to ArgStage, while FirstArgStage spends both in one
    // stage.
    uint32_t texture;
    // Layers flagged GR_TEXFLAG_TEXTURE_IDENTITY; their stage is emitted with layer -1.
    uint32_t argOnly;
    uint32_t argOp;                 // texture layers with an argument operation
    // Holds at most one bit. Such a layer has to open a pass through FirstArgStage, so the other
    // two steps mask it out and the pass end makes room for it.
    uint32_t nonCommutativeColor;
};

class CStageCompiler {
public:
    CStageCompiler (uint32_t layerCount, const uint32_t ops[], const uint32_t flags[], uint32_t pass,
        uint32_t stageCounts[], DdiStage stages[])
        : m_layerCount(layerCount), m_ops(ops), m_flags(flags), m_pass(pass), m_stageCounts(stageCounts),
          m_stages(stages) {}

    // GR_STAGE_OK, GR_STAGE_NO_PASS, or GR_STAGE_BROKEN with the rule that the layers
    // or the counts broke in *failure.
    EGrStageResult Run (uint32_t * last, const char ** failure);

private:
    // Null on success, s_noPass past the last pass, else the rule that was broken.
    const char * Rules (uint32_t * last);
    const char * Scan ();
    const char * FirstArgStage (uint32_t first);
    const char * MainStage ();
    const char * ArgStage ();
    const char * Emit (uint32_t layer, uint32_t colorOp, uint32_t alphaOp, bool withTexture);
    // The caller's capacity for the requested pass, and the final count for an earlier one.
    uint32_t Limit () const     { return m_stageCounts[m_currentPass]; }
    // Includes the slot of the stage that ends the pass, which is why the steps ask for at least
    // 2. Gives 0 instead of wrapping.
    uint32_t SlotsLeft () const { return Limit() > m_currentStage ? Limit() - m_currentStage : 0; }
    uint32_t Layer (uint32_t bit) const { return m_base + bit; }
    static uint32_t LowBit (uint32_t set) { return MathLowBitPos(set); }

    const uint32_t   m_layerCount;
    const uint32_t * m_ops;
    const uint32_t * m_flags;
    const uint32_t   m_pass;
    uint32_t *       m_stageCounts;
    DdiStage *       m_stages;

    uint32_t m_currentPass = 0;
    uint32_t m_currentStage = 0;
    uint32_t m_base = 0;
    uint32_t m_runLength = 0;
    // Written as colorOp of the stage that ends the pass, so the operation of a pass's first layer
    // is not lost when that layer is emitted as a load.
    uint32_t m_passOp = GR_TEXOP_LOAD;
    // GR_TEXOP_LOAD means that no reversal is pending; another value replaces the load that
    // follows in stage 1.
    uint32_t m_loadReversedOp = GR_TEXOP_LOAD;
    uint32_t m_carryPass = 0;       // 0x400000 within the pass
    uint32_t m_carryAll = 0;        // 0x80000 through the whole compilation
    bool     m_passBreak = false;
    RunBits  m_bits = {};
};

// Grows the run from m_base until a layer cannot join it. With operations LOAD, 4, 4, 3 and no
// flags the reference is 4 and the run holds three layers. Operations 4, 4 give a run of one,
// because 4 is not chainable and no load precedes it, while 3, 3, 3 stay together.
const char * CStageCompiler::Scan () {
    m_bits = {};
    m_passBreak = false;
    const uint32_t first = m_base;
    const bool startsWithLoad = IsGrStageLoadOp(m_ops[first]);
    // A leading load is not the operation the run repeats, so the layer after it sets the
    // reference.
    const uint32_t refIndex = startsWithLoad ? 1 : 0;
    const bool hasRef = first + refIndex < m_layerCount;
    const uint32_t refOp = hasRef ? m_ops[first + refIndex] : OP_NONE;

    uint32_t i = 0;
    for (; i < RUN_MAX && first + i < m_layerCount; ++i) {
        const uint32_t op = m_ops[first + i];
        const uint32_t flags = m_flags[first + i];
        // The flag on layer base itself is ignored here, or the run would stay empty.
        if (i > 0 && (flags & GR_TEXFLAG_NEW_PASS)) {
            m_passBreak = true;
            break;
        }
        const uint32_t argOp = ArgumentOp(flags);
        bool nonCommutative = false;
        if (argOp != OP_NONE && !(hasRef && op == refOp && IsCommutative(op))) {
            nonCommutative = true;
            // One run has room for a single argument of this kind, and past the first layer it
            // must be able to swap with the load, which takes a reversed operation.
            if (m_bits.nonCommutativeColor || (i > 0 && Reversed(op) == OP_NONE))
                break;
        }
        if (i > refIndex && !(op == refOp && IsCommutative(op) && (startsWithLoad || IsChainable(op))))
            break;
        const uint32_t bit = 1u << i;
        if (flags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            if (argOp == OP_NONE)
                return "colorOp != GR_TEXOPS";
            m_bits.argOnly |= bit;
        } else {
            m_bits.texture |= bit;
            if (argOp != OP_NONE)
                m_bits.argOp |= bit;
            if (nonCommutative)
                m_bits.nonCommutativeColor |= bit;
        }
    }
    // Each break above needs an earlier layer, so layer base joins the run and m_base moves on by
    // at least one.
    m_runLength = i ? i : 1;
    return nullptr;
}

// Appends one stage to the current pass. An earlier pass goes through the same counting and flag
// carrying without touching m_stages.
const char * CStageCompiler::Emit (uint32_t layer, uint32_t colorOp, uint32_t alphaOp, bool withTexture) {
    // The last slot is kept for the stage that ends the pass: with a limit of 4, stages 0 to 2 may
    // be emitted here.
    if (m_currentStage + 1 >= Limit())
        return "state.currentStage < stageCount[state.currentPass]";
    const uint32_t flags = m_flags[layer] | m_carryPass | m_carryAll;
    if (m_currentPass == m_pass) {
        DdiStage & stage = m_stages[m_currentStage];
        stage.argFlags = 0;
        stage.colorOp = colorOp;
        stage.alphaOp = alphaOp;
        stage.texFlags = flags;
        stage.layer = withTexture ? (int32_t)layer : -1;
        stage.texArray = 0x7FFFFFFF;
        stage.transform = -1;
        stage.reserved[0] = -1;
        stage.reserved[1] = -1;
    }
    // The carried flags reach the stages after this one too; m_carryPass is cleared at the pass
    // end, m_carryAll is not.
    m_carryPass |= flags & GR_TEXFLAG_NEW_PASS;
    m_carryAll |= flags & GR_TEXFLAG_CARRY;
    ++m_currentStage;
    return nullptr;
}

// The asked pass lies beyond the last one: not a broken rule.
const char s_noPass[] = "pass < passCount";

EGrStageResult CStageCompiler::Run (uint32_t * last, const char ** failure) {
    *failure = Rules(last);
    // Compares addresses, not text, so s_noPass must be returned itself and not as an equal
    // literal.
    return !*failure ? GR_STAGE_OK : *failure == s_noPass ? GR_STAGE_NO_PASS : GR_STAGE_BROKEN;
}

// a. The argument of the first stage, from the lowest texture layer with an argument operation.
const char * CStageCompiler::FirstArgStage (uint32_t first) {
    // Take a LOAD layer followed by operation 3 with flag 0x2, and a limit of at least 3. Layer 1
    // is emitted first as stage 0, Reversed(3) is 3, and MainStage then emits layer 0 as stage 1
    // with operation 3 in place of its load. Stage 2 ends the pass.
    RunBits & bits = m_bits;
    uint32_t bit;
    if (bits.nonCommutativeColor) {
        if (bits.nonCommutativeColor != MathLowBitValue(bits.nonCommutativeColor))
            return "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)";
        if (!(bits.nonCommutativeColor & bits.texture))
            return "bits->nonCommutativeColor & bits->texture";
        bit = LowBit(bits.nonCommutativeColor);
    } else
        bit = LowBit(bits.texture & bits.argOp);
    const uint32_t layer = Layer(bit);
    bool emit = true;
    bool reversedHere = false;
    // The layer overtakes the load of the run, so the operands trade places and the load must take
    // over the reversed operation.
    if (layer != first && IsGrStageLoadOp(m_ops[first])) {
        const uint32_t reversed = Reversed(m_ops[layer]);
        if (reversed == OP_NONE)
            return "loadReversedOp != GR_TEXOPS";
        // No stage is emitted and the bits stay set, so the layer waits for a later round or pass.
        if (reversed >= GR_TEXOP_FIRST_EFFECT && SlotsLeft() < 2)
            emit = false;
        else {
            m_loadReversedOp = reversed;
            reversedHere = true;
        }
    }
    if (emit) {
        const uint32_t argOp = ArgumentOp(m_flags[layer]);
        const bool second = reversedHere ? NeedsSecondArg(m_loadReversedOp) : NeedsSecondArg(m_passOp);
        if (const char * failure = Emit(layer, argOp, second ? argOp : 16, true))
            return failure;
        const uint32_t mask = ~(1u << bit);
        bits.texture &= mask;
        bits.argOp &= mask;
        bits.nonCommutativeColor &= mask;
    }
    return nullptr;
}

// b. The main stage of the lowest layer that may come now.
const char * CStageCompiler::MainStage () {
    RunBits & bits = m_bits;
    const uint32_t mainSet = (bits.texture | bits.argOnly) & ~bits.nonCommutativeColor;
    // An empty set is no failure: the later steps or the pass end take what is left.
    if (SlotsLeft() < 2 || !mainSet)
        return nullptr;
    const uint32_t bit = LowBit(mainSet);
    const uint32_t layer = Layer(bit);
    const bool isTexture = (bits.texture >> bit) & 1;
    uint32_t colorOp, alphaOp;
    // Stage 0 has nothing before it to combine with, so it loads; the layer's operation goes out
    // through m_passOp.
    if (!m_currentStage) {
        colorOp = GR_TEXOP_LOAD;
        alphaOp = NeedsSecondArg(m_passOp) ? 0 : 16;
    } else {
        colorOp = m_ops[layer];
        // After FirstArgStage has reversed the order, stage 1 has to be the overtaken load.
        if (!IsGrStageLoadOp(colorOp) && m_currentStage == 1 && m_loadReversedOp != GR_TEXOP_LOAD)
            return "CheckLoadOp(colorOp) || state->currentStage != 1 || state->loadReversedOp == GR_TEXOP_LOAD";
        if (colorOp == GR_TEXOP_LOAD)
            colorOp = m_loadReversedOp;
        alphaOp = 16;
    }
    if (const char * failure = Emit(layer, colorOp, alphaOp, isTexture))
        return failure;
    if (isTexture)
        bits.texture &= ~(1u << bit);
    else
        bits.argOnly &= ~(1u << bit);
    return nullptr;
}

// c. An argument stage once no commutative texture layer is left.
const char * CStageCompiler::ArgStage () {
    RunBits & bits = m_bits;
    const uint32_t argSet = bits.argOp & ~bits.nonCommutativeColor;
    // Arguments wait until the other textures of the run are placed, and do not slip between a
    // reversed first stage and its load.
    if (SlotsLeft() < 2 || (bits.texture & ~bits.nonCommutativeColor) || !argSet
        || (m_currentStage == 1 && m_loadReversedOp != GR_TEXOP_LOAD))
        return nullptr;
    const uint32_t bit = LowBit(argSet);
    const uint32_t layer = Layer(bit);
    const uint32_t layerFlags = m_flags[layer];
    const uint32_t argOp = ArgumentOp(layerFlags);
    if (argOp == OP_NONE && !(layerFlags & GR_TEXFLAG_MODULATE_2X_ARG))
        return "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG";
    uint32_t colorOp, alphaOp;
    // The texture went out in an earlier pass, so the argument is loaded alone and its operation
    // becomes that of the pass.
    if (!m_currentStage) {
        m_passOp = argOp;
        colorOp = GR_TEXOP_LOAD;
        alphaOp = NeedsSecondArg(m_passOp) ? 0 : 16;
    } else {
        colorOp = argOp;
        alphaOp = 16;
    }
    if (const char * failure = Emit(layer, colorOp, alphaOp, false))
        return failure;
    const uint32_t mask = ~(1u << bit);
    bits.argOnly &= mask;
    bits.argOp &= mask;
    bits.nonCommutativeColor &= mask;
    return nullptr;
}

const char * CStageCompiler::Rules (uint32_t * last) {
    if (!m_layerCount)
        return "layerCount";
    // Every pass ends with a stage, and every run or pass end consumes at least one
    // stage of a layer: a compilation that stops doing either has no end.
    const uint32_t passLimit = 2 * m_layerCount + 2;
    for (;;) {
        if (const char * failure = Scan())
            return failure;
        // A pass that is still open keeps its operation when the next run joins it.
        if (!m_currentStage)
            m_passOp = m_ops[m_base];
        m_loadReversedOp = GR_TEXOP_LOAD;
        const uint32_t first = m_base;
        const uint32_t runEnd = m_base + m_runLength;

        // Each round emits stages, ends a pass or fails. The sets may also empty with the pass
        // still open, and then the next run continues it.
        while (m_bits.texture | m_bits.argOnly | m_bits.argOp | m_bits.nonCommutativeColor) {
            const uint32_t stageBefore = m_currentStage;
            const uint32_t passBefore = m_currentPass;
            RunBits & bits = m_bits;

            if (!m_currentStage && (m_bits.texture & m_bits.argOp)) {
                if (const char * failure = FirstArgStage(first))
                    return failure;
            }
            if (const char * failure = MainStage())
                return failure;
            if (const char * failure = ArgStage())
                return failure;

            // d. The pass end.
            const uint32_t rest = bits.texture | bits.argOp;
            const uint32_t remaining = rest | bits.argOnly;
            const bool allUsed = runEnd >= m_layerCount;
            const bool passOpIsLoad = IsGrStageLoadOp(m_passOp);
            // A pass ends when just the closing slot is left, when the remaining layers all need
            // stage 0, or when its operation is neither a load nor chainable. It also ends when no
            // texture or argument is left and the pass is not a load, the layers are used up or
            // the next layer asks for a new pass. A carried GR_TEXFLAG_NEW_PASS ends it after the
            // round that emitted it.
            if (SlotsLeft() <= 1
                || (remaining && !(remaining & ~bits.nonCommutativeColor))
                || (!passOpIsLoad && !IsChainable(m_passOp))
                || (!passOpIsLoad && !rest)
                || (allUsed && !rest)
                || (m_passBreak && !rest)
                || m_carryPass) {
                if (m_currentStage >= Limit())
                    return "state.currentStage < stageCount[state.currentPass]";
                if (m_currentPass == m_pass) {
                    DdiStage & stage = m_stages[m_currentStage];
                    stage.argFlags = 0;
                    stage.colorOp = m_passOp;
                    stage.alphaOp = GR_TEXOPS;
                    stage.texFlags = m_carryPass | m_carryAll;
                    stage.layer = -1;
                    stage.texArray = 0x7FFFFFFF;
                    stage.transform = -1;
                    stage.reserved[0] = -1;
                    stage.reserved[1] = -1;
                }
                ++m_currentStage;
                bits.argOnly &= ~1u;
                // With pass 2 asked and stageCounts 3, 2, 8, passes 0 and 1 must end on exactly 3
                // and 2 stages, while the 8 is a capacity that gets replaced by the count used.
                if (m_currentPass == m_pass) {
                    if (m_currentStage > m_stageCounts[m_currentPass])
                        return "state.currentStage <= stageCount[state.currentPass]";
                    m_stageCounts[m_currentPass] = m_currentStage;
                } else if (m_currentStage != m_stageCounts[m_currentPass])
                    return "(state.currentPass == state.pass) || (state.currentStage == stageCount[state.currentPass])";
                const bool isLast = !rest && allUsed;
                const bool wasRequested = m_currentPass == m_pass;
                // A pass with nothing but its closing stage that leaves the same bits would repeat
                // forever.
                if (stageBefore == 0 && m_currentStage == 1 && remaining == (bits.texture | bits.argOp | bits.argOnly)
                    && remaining)
                    return "a pass holds a stage";
                m_currentStage = 0;
                m_loadReversedOp = GR_TEXOP_LOAD;
                m_carryPass = 0;
                m_passBreak = false;
                // The rest of the run goes on with the operation it repeats, not with its leading
                // load: LOAD, 3, 3 split over two passes gives the second one operation 3.
                m_passOp = m_ops[runEnd - 1];
                if (wasRequested || isLast) {
                    *last = isLast;
                    return wasRequested ? nullptr : s_noPass;
                }
                if (++m_currentPass >= passLimit)
                    return "currentPass < passLimit";
            } else if (m_currentStage == stageBefore && m_currentPass == passBefore)
                return "a pass holds a stage";
        }
        m_base = runEnd;
        if (m_base >= m_layerCount)
            return "layers used up without their pass end";
    }
}

} // namespace

// Unsigned, so exactly operations 0, 1 and 2 count as loads.
bool IsGrStageLoadOp (uint32_t op) {
    return op <= 2;
}

// On entry stageCounts[pass] is the room in stages; on success it is the number used. Broken input
// is reported through the result and *failure without an assertion.
EGrStageResult IGrStageCompile (uint32_t layerCount, const uint32_t ops[], const uint32_t flags[], uint32_t pass,
    uint32_t stageCounts[], DdiStage stages[], uint32_t * last, const char ** failure) {
    CStageCompiler compiler(layerCount, ops, flags, pass, stageCounts, stages);
    *last = 0;
    return compiler.Run(last, failure);
}

// Asserts for a pass beyond the last one as well, so a caller that probes for the end uses
// IGrStageCompile and looks for GR_STAGE_NO_PASS.
void GrStageCompile (uint32_t layerCount, const uint32_t ops[], const uint32_t flags[], uint32_t pass,
    uint32_t stageCounts[], DdiStage stages[], uint32_t * last) {
    const char * failure;
    if (IGrStageCompile(layerCount, ops, flags, pass, stageCounts, stages, last, &failure) != GR_STAGE_OK)
        ErrAssert(failure, __FILE__, __LINE__);
}
