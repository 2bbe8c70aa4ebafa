/*
 * Steps both clocks once, clamping the real clock's lead to 2..10 frames and counting each frame
 * trimmed above 10 as dropped.
 */
#include "FrameClock.h"

int FrameClock::advance(float dt) {
    realClock += dt;
    float lead = (realClock - frameClock) * 60.0f;
    int drops = 0;
    while (lead > kMaxLead) {
        realClock -= kFramePeriod;
        lead -= 1.0f;
        ++drops;
    }
    while (lead < kMinLead) {
        realClock += kFramePeriod;
        lead += 1.0f;
    }
    frameClock += kFramePeriod;
    return drops;
}
