// Critically damped followers of the client shell: a value that follows its target
// with a velocity of its own, stepped by the frame time. Screen post-processing and
// the camera use them.
//
// Threads: any (pure functions on the caller's records).
#pragma once
#include "base/rtl/mathutil.h"

struct UiFollower {
    float smoothTime;       // seconds to settle, roughly
    float value;
    float target;
    float velocity;
};

struct UiFollower2 {
    float    smoothTime;
    MathVec2 value;
    MathVec2 target;
    MathVec2 velocity;
};

// Steps by dt seconds with the rule of MathSmoothDamp3.
void UiSmoothDamp (UiFollower * follower, float dt);
void UiSmoothDamp2 (UiFollower2 * follower, float dt);
