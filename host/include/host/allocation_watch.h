#pragma once

#include <cstdint>

namespace host::allocations {

// Counts heap allocations on the calling thread while armed and not paused. The counts come from
// a replacement operator new that a checking executable links in (host/alloc/counting_new.cpp);
// without it nothing is ever counted, which available() tells.
void noteAllocation() noexcept;
uint64_t count() noexcept;
bool available() noexcept;

// Nested: counting runs while arm() calls outnumber disarm() calls.
void arm() noexcept;
void disarm() noexcept;

// Armed for the guard's lifetime (the host wraps each audio-thread call into a watched module in
// one).
class Armed {
public:
    Armed() noexcept;
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// Not counted for the guard's lifetime: the host's own services called from inside a routine.
class Paused {
public:
    Paused() noexcept;
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
};

}  // namespace host::allocations
