// Critically damped followers of the client shell: a value that follows its target
// with a velocity of its own, stepped by the frame time. The pre-game camera, the card
// carousel and screen post-processing use them.
//
// Threads: any (pure functions on the caller's records).
#pragma once
#include "base/rtl/mathutil.h"

struct SmoothFollower {
    float smoothTime;       // seconds to settle, roughly
    float value;
    float target;
    float velocity;
};

struct SmoothFollower2 {
    float    smoothTime;
    MathVec2 value;
    MathVec2 target;
    MathVec2 velocity;
};

// One step of dt seconds towards the target: the exact critically damped motion with
// exp(-x) replaced by its cubic series, all in f32; small steps track the exact curve.
void UiSmoothDamp (SmoothFollower * follower, float dt);
// The same for both axes, which share the series' factor.
void UiSmoothDamp2 (SmoothFollower2 * follower, float dt);
