// Followers in one and two dimensions over the three-dimensional spring.
#include "vd/ui/uismooth.h"

void UiSmoothDamp (UiFollower * follower, float dt) {
    MathSpring3 spring = { follower->smoothTime, { follower->value, 0, 0 }, { follower->target, 0, 0 },
                           { follower->velocity, 0, 0 } };
    MathSmoothDamp3(&spring, dt);
    follower->value = spring.position.x;
    follower->velocity = spring.velocity.x;
}

void UiSmoothDamp2 (UiFollower2 * follower, float dt) {
    MathSpring3 spring = { follower->smoothTime, { follower->value.x, follower->value.y, 0 },
                           { follower->target.x, follower->target.y, 0 },
                           { follower->velocity.x, follower->velocity.y, 0 } };
    MathSmoothDamp3(&spring, dt);
    follower->value = { spring.position.x, spring.position.y };
    follower->velocity = { spring.velocity.x, spring.velocity.y };
}
