/*
 * Counts allocations per thread: noteAllocation adds one while the thread is armed and not paused,
 * and both states are nesting counters that the Armed and Paused guards raise and lower.
 */
#include "host/allocation_watch.h"

#include <new>

namespace host::allocations {

namespace {

struct ThreadState {
    int32_t armed = 0;
    int32_t paused = 0;
    uint64_t count = 0;
};

thread_local ThreadState state;

}  // namespace

void noteAllocation() noexcept {
    if (state.armed > 0 && state.paused == 0) ++state.count;
}

uint64_t count() noexcept { return state.count; }

bool available() noexcept {
    static const bool installed = [] {
        const uint64_t before = state.count;
        ++state.armed;
        // A direct call, which no optimiser may leave out.
        ::operator delete(::operator new(1));
        --state.armed;
        const bool counted = state.count != before;
        // Puts the count back so that the probe leaves no trace: a count of 5 that the probe
        // raised to 6 reads 5 again.
        state.count = before;
        return counted;
    }();
    return installed;
}

void arm() noexcept { ++state.armed; }
void disarm() noexcept { --state.armed; }

Armed::Armed() noexcept { ++state.armed; }
Armed::~Armed() { --state.armed; }
Paused::Paused() noexcept { ++state.paused; }
Paused::~Paused() { --state.paused; }

}  // namespace host::allocations
