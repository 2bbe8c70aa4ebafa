#pragma once
// The run trace: short time-stamped entries of what happened during a
// benchmark run (start, stop, resizes, touches, levels reached, dropped
// frames, game over, values traced by message), sent with a submitted
// result so that the server can judge how the run went.
#include "String"
#include "Vector"

struct RunTraceEvent {
    String name;
    // Seconds of measured time since the run started.
    float time = 0.0f;
    // The smoothed frame time in seconds.
    float frameTime = 0.0f;
    String value;

    // "{name,time,frame-ms" then ",value" when there is one, then "}":
    // {d,12.500,20.1,3}.
    String toString() const;
};

typedef Vector<RunTraceEvent, 10> RunTrace;
