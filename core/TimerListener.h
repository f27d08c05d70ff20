#pragma once

// Something a TimerThread calls once per period while it is registered with
// it (addListener). The owner removes it before destroying it.
class TimerListener {
public:
    virtual ~TimerListener() = default;

    // On the timer thread, with the timer's listener lock held: must neither
    // add nor remove listeners of the same timer, nor wait for a thread that
    // changes them.
    virtual void onTick() = 0;
};
