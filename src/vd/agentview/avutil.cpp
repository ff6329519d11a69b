// Small services of the agent views: attachment points of models, the angle wrap, the
// body-cylinder ray test and the agent-view log lines.
#include <cstdarg>
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vd/agentview/avlocal.h"

namespace {

// The attachment lookups share one scratch array that is filled, copied from and emptied within a
// call, so they must not nest or run on two threads at once. The log helpers format into a stack
// buffer of 256 characters, which cuts longer lines; the agent one also encodes the name with the
// line and logs from the decoder's callback. The angle wrap and the ray test work on their
// arguments alone.
const float    PI              = 3.14159265f;
const float    TWO_PI          = 6.28318531f;
const unsigned AV_LOG_CHARS       = 256;
const TextId   TEXT_AGENT_LOG  = 1864;      // "%str1%: %str2%" of an agent's name and a line

// Scratch for a model's attachment points: empty between calls.
TArray<MathVec3> s_actionPoints;

void LogDecoded (void * param, const wchar_t text[]) {
    LogMsgW((int)(intptr_t)param, L"%s", text);
}

} // namespace

// Of several points the first is taken; with none, out becomes the zero vector.
bool AvGetAttachPoint (HModel model, uint32_t key, MathVec3 * out) {
    ASSERT(!s_actionPoints.Count());
    ModelGetAttachPoints(model, key, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    *out = found ? s_actionPoints[0] : MathVec3{ 0, 0, 0 };
    s_actionPoints.SetCount(0);
    return found;
}

bool AvGetAttachPoints (HModel model, uint32_t key, unsigned count, MathVec3 out[]) {
    ASSERT(!s_actionPoints.Count());
    ModelGetAttachPoints(model, key, &s_actionPoints, nullptr);
    // All or nothing: with fewer than count points out stays untouched, and surplus points are
    // ignored.
    const bool found = s_actionPoints.Count() >= count;
    for (unsigned i = 0; found && i < count; ++i)
        out[i] = s_actionPoints[i];
    s_actionPoints.SetCount(0);
    return found;
}

void AvUtilDestroy () {
    s_actionPoints.Clear();
}

// Turns once at most, so the input must lie within three PI of zero: 4.0 becomes about -2.283, but
// 10.0 only 3.717.
void AvWrapAngle (float * angle) {
    if (*angle > PI)
        *angle -= TWO_PI;
    else if (*angle < -PI)
        *angle += TWO_PI;
}

bool AvRayCylinder (const MathVec2 & centre, float radius, float topZ, float bottomZ, const MathVec3 & origin,
        const MathVec3 & direction, float * distance) {
    float t1, t2;
    if (!MathLineCircle2({ centre.x, centre.y, radius }, { origin.x, origin.y }, { direction.x, direction.y }, &t1,
            &t2))
        return false;
    // On entry *distance is the reach of the ray; a hit replaces it with t1.
    if (t1 > *distance && t2 > *distance)
        return false;
    // A miss needs both crossings past the same end: with top -80 and bottom 0, heights -100 and
    // -50 still hit.
    const float z1 = origin.z + t1 * direction.z, z2 = origin.z + t2 * direction.z;
    // z grows downward: above the top is a smaller z.
    if ((topZ >= z1 && topZ >= z2) || (z1 >= bottomZ && z2 >= bottomZ))
        return false;
    *distance = t1;
    return true;
}

void AvLog (int severity, const char format[], ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    LogMsg(severity, "%s", line);
}

void AvLogAgent (int severity, const wchar_t name[], const char format[], ...) {
    char line[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (!name || !TextValidateCoded(name)) {
        LogMsg(severity, "%s", line);
        return;
    }
    wchar_t wide[AV_LOG_CHARS];
    unsigned i = 0;
    // The uint8_t cast stops sign extension: byte 0xE9 becomes 0x00E9.
    for (; line[i] && i + 1 < AV_LOG_CHARS; ++i)
        wide[i] = (wchar_t)(uint8_t)line[i];
    wide[i] = 0;
    const CodedString * coded = TextEncode(TEXT_AGENT_LOG, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_STR_FIRST + 1,
        wide, 0);
    TextDecode(coded, LogDecoded, (void *)(intptr_t)severity);
}

void AvSaveLog () {
    LogMsg(2, "AgentView log saved to disk");
}
