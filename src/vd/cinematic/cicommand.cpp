// The statement table: for each statement number, the fields that follow it in a
// script's byte stream, each with its encoding and the record field it fills.
#include "vd/cinematic/cli/ciclilocal.h"

namespace {

// Describes the byte layout of each script statement as data and finds a description by statement
// number. The rows list a statement's fields in stream order, each pairing an encoding with the
// record field it fills; F builds such a pair, so F(U32, TIME) becomes { CINE_ENC_U32,
// CINE_TO_TIME }. On the first call of CineStatementFind, Table turns the rows into an array
// indexed by number. The pointers it hands out lead into s_rows and stay valid for the whole run.
#define F(enc, to) { CINE_ENC_##enc, CINE_TO_##to }
// Every timed statement starts with its number, loop id, group and time.
#define HEAD F(BYTE, STATEMENT), F(BYTE, LOOP_ID), F(BYTE, GROUP), F(U32, TIME)
// The last entry of each row, marking where its fields stop, since ROW stores no count. The inner
// END is not expanded again: F pastes its argument with ##, which takes it as written and yields
// CINE_TO_END.
#define END F(BYTE, END)
// The name is also kept as a string: ROW(10, FadeIn, ...) starts with { 10, { "FadeIn", and the
// fields follow.
#define ROW(no, name, ...) { no, { #name, { __VA_ARGS__ } } }

// The number is kept beside the definition because the numbers have gaps, so a row's place in
// s_rows says nothing about its statement.
struct Row {
    uint32_t         statement;
    CineStatementDef def;
};

// The order within a row is the order in the stream, so a field moved or left out shifts
// everything read after it. Statement 10 reads the four fields of HEAD, then a U16 into A, then
// ends. The letters need not come in order: statement 31 fills A, D and then B. Statements 8 and 9
// spell out their fields without HEAD, as they carry no loop id, group or time.
const Row s_rows[] = {
    ROW(1,  Wait,                  HEAD, F(U32, A), END),
    // Position tokens: defined while the script is parsed, never scheduled.
    ROW(8,  PositionDefine,        F(BYTE, STATEMENT), F(BYTE, A), F(U32, B_FLOAT), F(U32, C_FLOAT), F(U32, D_FLOAT),
        END),
    ROW(9,  PositionDefineGround,  F(BYTE, STATEMENT), F(BYTE, A), F(U32, B_FLOAT), F(U32, C_FLOAT), END),
    ROW(10, FadeIn,                HEAD, F(U16, A), END),
    ROW(11, FadeOut,               HEAD, F(U16, A), END),
    ROW(12, FadeOutColor,          HEAD, F(U16, A), F(BYTE, B), END),
    ROW(13, SoundCategoryVolume,   HEAD, F(BYTE, A), F(BYTE, B), F(U16, C), END),
    ROW(14, SoundPlay,             HEAD, F(U32, A), F(BYTE, B), END),
    ROW(15, SoundPlayAtCharacter,  HEAD, F(U32, A), F(U32, B), F(BYTE, C), END),
    ROW(16, SoundPlayCategory2,    HEAD, F(U32, A), F(BYTE, B), END),
    ROW(17, SoundPlayAtPosition,   HEAD, F(U32, A), F(U32, B), F(BYTE, C), END),
    ROW(18, SoundPlayCategory3,    HEAD, F(U32, A), F(BYTE, B), END),
    ROW(19, CharacterSpeak,        HEAD, F(U32, A), F(U32, B), F(BYTE, C), END),
    ROW(20, EnvironmentFade,       HEAD, F(U16, A), F(U16, B), F(U16, C), END),
    ROW(21, CameraShake,           HEAD, F(BYTE, A), F(U32, B), END),
    ROW(22, CameraShakeSmooth,     HEAD, F(BYTE, A), F(BYTE, B), F(U32, C), END),
    ROW(23, CameraAngle,           HEAD, F(U16, A_FLOAT), F(U16, B_ANGLE16), F(BYTE, C_ANGLE8), F(BYTE, D), END),
    ROW(24, CameraAngleStart,      HEAD, F(BYTE, D), END),
    ROW(25, CameraFov,             HEAD, F(BYTE, A_ANGLE8), F(BYTE, D), END),
    ROW(26, CameraFovStart,        HEAD, F(BYTE, D), END),
    ROW(27, CameraHeightCharacter, HEAD, F(U32, A), END),
    ROW(28, CameraHeightReset,     HEAD, END),
    ROW(29, LookAtCharacter,       HEAD, F(BYTE, A), F(BYTE, D), END),
    ROW(30, LookAtPosition,        HEAD, F(BYTE, A), F(BYTE, D), END),
    ROW(31, LookAtPositionRelative, HEAD, F(BYTE, A), F(BYTE, D), F(BYTE, B), END),
    ROW(32, LookAtStart,           HEAD, F(BYTE, D), END),
    ROW(33, LookAtFollowCharacter, HEAD, F(BYTE, A), END),
    ROW(34, Subtitle,              HEAD, F(STRING, A), F(BYTE, B), END),
    ROW(37, CharacterFade,         HEAD, F(U32, A), F(BYTE, B), F(U16, C), END),
    ROW(40, CharacterSay,          HEAD, F(U32, A), F(STRING, B), END),
    ROW(41, CharacterSay2,         HEAD, F(U32, A), F(STRING, B), F(STRING, C), END),
    ROW(44, CharacterWeaponsHide,  HEAD, F(U32, A), F(BYTE, B), END),
    ROW(50, CharacterAnimate,      HEAD, F(U32, A), F(U32, B), END),
    ROW(51, CharacterAnimateLoopBegin, HEAD, F(U32, A), F(U32, B), END),
    ROW(52, CharacterAnimateOffset, HEAD, F(U32, A), F(U32, B), F(U32, C), END),
    ROW(53, CharacterAnimateLoopBeginOffset, HEAD, F(U32, A), F(U32, B), F(U32, C), END),
    ROW(54, CharacterAnimateLoopEnd, HEAD, F(U32, A), END),
    ROW(55, CharacterSequencePlay, HEAD, F(U32, A), F(U32, B), END),
    ROW(56, CharacterSequenceStop, HEAD, F(U32, A), F(U32, B), END),
    ROW(57, CharacterSequenceValue, HEAD, F(U32, A), F(U32, B), F(BYTE, C), END),
    ROW(58, CharacterSequencePlayLoop, HEAD, F(U32, A), F(U32, B), END),
    ROW(76, Title,                 HEAD, F(STRING, A), F(STRING, B), F(U16, C), END),
    ROW(82, PostProcessFadeIn,     HEAD, F(U16, A), END),
    ROW(83, PostProcessLevel,      HEAD, F(BYTE, A), END),
    ROW(84, PostProcessSaturation, HEAD, F(BYTE, A), F(BYTE, B), END),
    ROW(85, PostProcessFadeOut,    HEAD, F(U16, A), END),
    ROW(86, PostProcessTint,       HEAD, F(BYTE, A), F(BYTE, B), F(BYTE, C), END),
    ROW(89, TerrainFlag,           HEAD, F(BYTE, A), END),
    ROW(90, Repeat,                HEAD, F(BYTE, A), END),
};
#undef ROW
#undef END
#undef HEAD
#undef F

// Indexed by statement number; built once from the rows.
struct Table {
    // Starts out all null, so a number without a row stays null. CINE_STATEMENTS must be greater
    // than the highest number in the rows, now 90, because the constructor stores without a range
    // check.
    const CineStatementDef * defs[CINE_STATEMENTS] = {};
    Table () {
        // The loop variable must stay a reference: the address of a copy would dangle as soon as
        // the loop moved on.
        for (const Row & row : s_rows)
            defs[row.statement] = &row.def;
    }
};

} // namespace

// Null is returned both for a number past the table and for a gap within it, such as 35, so
// callers must check before they use the result.
const CineStatementDef * CineStatementFind (uint32_t statement) {
    // Built when the function is first called; the language guarantees that this happens once,
    // even with several threads.
    static const Table s_table;
    return statement < CINE_STATEMENTS ? s_table.defs[statement] : nullptr;
}
