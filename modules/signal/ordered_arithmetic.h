#pragma once

// Scalar products and sums whose operands stay in the order given, for recurrences that carry a
// NaN from sample to sample. Where both operands are NaN, the processor's result carries the first
// one's payload; the compiler may swap the operands of a plain a * b or a + b, and rewrites a
// product by a clamped -1 or 1 into a negation or nothing (which changes a NaN's sign), each
// differently as the code around it changes. These keep the NaN a module writes to the order
// given here, whatever the compiler makes of the rest.

namespace vk {

// a * b; a's NaN when both are NaN.
inline float productInOrder(float a, float b) {
    __asm__("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

// a + b; a's NaN when both are NaN.
inline float sumInOrder(float a, float b) {
    __asm__("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

}  // namespace vk
