// Followers in one and two dimensions (see uismooth.h).
#include "vd/ui/uismooth.h"

namespace {

// The series' factor 1 / (1 + x + x^2/2 + x^3/6) for omega = 2 / smooth time.
float DampFactor (float omega, float dt) {
    // Approximates exp(-x). With a smooth time of 0.2 and dt 0.02, omega is 10, x is 0.2 and the
    // factor about 0.819.
    const float x = omega * dt;
    return 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
}

void DampAxis (float * value, float target, float * velocity, float omega, float dt, float e) {
    // Both terms are taken from the old value and velocity before either is overwritten. With dt
    // 0, temp is 0 and e is 1, so nothing moves.
    const float change = *value - target;
    const float temp = (*velocity + omega * change) * dt;
    *value = target + (change + temp) * e;
    *velocity = (*velocity - omega * temp) * e;
}

} // namespace

void UiSmoothDamp (SmoothFollower * follower, float dt) {
    // Divides by the smooth time, which must therefore not be zero.
    const float omega = 2.0f / follower->smoothTime;
    DampAxis(&follower->value, follower->target, &follower->velocity, omega, dt, DampFactor(omega, dt));
}

void UiSmoothDamp2 (SmoothFollower2 * follower, float dt) {
    const float omega = 2.0f / follower->smoothTime;
    // Computed once and shared, so both axes close in at the same rate.
    const float e = DampFactor(omega, dt);
    DampAxis(&follower->value.x, follower->target.x, &follower->velocity.x, omega, dt, e);
    DampAxis(&follower->value.y, follower->target.y, &follower->velocity.y, omega, dt, e);
}
