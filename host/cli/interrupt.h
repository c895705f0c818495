#pragma once

namespace vkhost {

// Catches hangup, Ctrl-C, termination and a closed pipe while output files are pending, so the
// run can remove them and exit with 128 + the signal. The handlers do not restart system calls:
// a blocked write to standard output returns and the writer sees the signal.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// The signal caught since the guard was made, else 0.
int pendingInterrupt();
// Throws Interrupted when a signal was caught.
void throwIfInterrupted();

}  // namespace vkhost
