// The integer math family: control-rate modules on 32-bit two's-complement values. Arithmetic is
// done on uint32_t so that every overflow wraps modulo 2^32 instead of being undefined.

#include <cstdint>

#include "math/list_values.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// The way back from unsigned to signed, keeping the bit pattern: 4294967295 becomes -1.
int32_t wrapped(uint32_t bits) { return static_cast<int32_t>(bits); }
// Operands pass through here before +, - or * and return through wrapped, because unsigned
// arithmetic is defined to wrap. -1 becomes 4294967295.
uint32_t bitsOf(int32_t value) { return static_cast<uint32_t>(value); }

// Subtracts from zero in unsigned arithmetic: 5 gives 4294967291, which wrapped turns into -5.
// INT32_MIN gives itself, as its positive counterpart doesn't fit; a plain -v would be undefined
// there.
int32_t negated(int32_t v) { return wrapped(0u - bitsOf(v)); }

// The magnitude of INT32_MIN stays INT32_MIN, the smallest magnitude of all.
int32_t magnitude(int32_t v) { return v >= 0 ? v : negated(v); }

}  // namespace

// The output is negative for one input alone: INT32_MIN comes out as INT32_MIN.
class VK_IntAbs : public MpBase2 {
public:
    VK_IntAbs() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(magnitude(xIn)); }

private:
    IntInPin xIn;
    IntOutPin resultOut;
};

class VK_IntInvert : public MpBase2 {
public:
    VK_IntInvert() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(negated(xIn)); }

private:
    IntInPin xIn;
    IntOutPin resultOut;
};

// Going past the top comes back at the bottom: 2147483647 + 1 gives -2147483648.
class VK_IntAdd : public MpBase2 {
public:
    VK_IntAdd() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(wrapped(bitsOf(aIn) + bitsOf(bIn))); }

private:
    IntInPin aIn;
    IntInPin bIn;
    IntOutPin resultOut;
};

class VK_IntSub : public MpBase2 {
public:
    VK_IntSub() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(wrapped(bitsOf(aIn) - bitsOf(bIn))); }

private:
    IntInPin aIn;
    IntInPin bIn;
    IntOutPin resultOut;
};

// The low 32 bits of the product, the same for signed and unsigned operands.
class VK_IntMul : public MpBase2 {
public:
    VK_IntMul() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    // -3 * 5 multiplies 4294967293 by 5 and keeps the low half, which reads as -15. 65536 * 65536
    // is 2^32, whose low half is 0.
    void onPinsUpdated() override { resultOut.assignIfChanged(wrapped(bitsOf(aIn) * bitsOf(bIn))); }

private:
    IntInPin aIn;
    IntInPin bIn;
    IntOutPin resultOut;
};

// Truncating division; a zero divisor gives 0 and INT32_MIN / -1 wraps to INT32_MIN.
class VK_IntDiv : public MpBase2 {
public:
    VK_IntDiv() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const int32_t a = aIn, b = bIn;
        int32_t result = 0;
        // Tested before the general case, because INT32_MIN / -1 has no int32_t result and the
        // plain division would be undefined. For other dividends the negation gives the same value
        // as the division.
        if (b == -1) {
            result = negated(a);
        } else if (b != 0) {
            // Reached only when b is neither 0 nor -1. The quotient drops its fraction toward
            // zero: -7 / 2 gives -3, not -4.
            result = a / b;
        }
        resultOut.assignIfChanged(result);
    }

private:
    IntInPin aIn;
    IntInPin bIn;
    IntOutPin resultOut;
};

// x modulo r in [0, r); a range of zero or less gives 0.
class VK_IntWrap : public MpBase2 {
public:
    VK_IntWrap() {
        bindPin(xIn);
        bindPin(rangeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const int32_t x = xIn, r = rangeIn;
        int32_t result = 0;
        if (r > 0) {
            // The remainder takes the sign of x: -7 % 5 gives -2. r > 0 keeps out a zero divisor
            // and also -1, with which INT32_MIN % -1 would be undefined.
            const int32_t m = x % r;
            // Moves a negative remainder into the range: -2 + 5 = 3. The sum can't overflow, as m
            // lies between -r and 0. x = -10 with r = 5 has m = 0 and stays 0.
            result = m >= 0 ? m : m + r;
        }
        resultOut.assignIfChanged(result);
    }

private:
    IntInPin xIn;
    IntInPin rangeIn;
    IntOutPin resultOut;
};

// Mode 0 by value, any other mode by magnitude; equal magnitudes give b.
class VK_IntMax : public MpBase2 {
public:
    VK_IntMax() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const int32_t a = aIn, b = bIn;
        int32_t result;
        if (modeIn.getValue() == vk::math_lists::kByValue) {
            result = a >= b ? a : b;
        } else {
            // Compares magnitudes but gives the signed input: -9 and 4 give -9, while -4 and 4 tie
            // and give b. As the magnitude of INT32_MIN is negative, that input loses to every
            // other value.
            result = magnitude(a) > magnitude(b) ? a : b;
        }
        resultOut.assignIfChanged(result);
    }

private:
    IntInPin aIn;
    IntInPin bIn;
    ListInPin modeIn;
    IntOutPin resultOut;
};

// The counterpart of VK_IntMax. By magnitude INT32_MIN wins here against every other value, 0
// included, and equal magnitudes give b: 5 and -5 give -5.
class VK_IntMin : public MpBase2 {
public:
    VK_IntMin() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const int32_t a = aIn, b = bIn;
        int32_t result;
        if (modeIn.getValue() == vk::math_lists::kByValue) {
            result = b < a ? b : a;
        } else {
            result = magnitude(a) < magnitude(b) ? a : b;
        }
        resultOut.assignIfChanged(result);
    }

private:
    IntInPin aIn;
    IntInPin bIn;
    ListInPin modeIn;
    IntOutPin resultOut;
};

// Mode 0 low limit only, 1 high limit only, any other both: high first, so lo > hi gives lo.
class VK_IntClip : public MpBase2 {
public:
    VK_IntClip() {
        bindPin(xIn);
        bindPin(lowIn);
        bindPin(highIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const int32_t x = xIn, lo = lowIn, hi = highIn;
        int32_t result;
        switch (modeIn.getValue()) {
            case vk::math_lists::kLowLimitOnly:
                result = x < lo ? lo : x;
                break;
            case vk::math_lists::kHighLimitOnly:
                result = x > hi ? hi : x;
                break;
            default: {
                // With lo = 10 and hi = 3, x = 7 gives t = 3 and then 10. With lo = 0 and hi = 10,
                // x = 15 gives t = 10, which stays.
                const int32_t t = x < hi ? x : hi;
                result = t > lo ? t : lo;
                break;
            }
        }
        resultOut.assignIfChanged(result);
    }

private:
    IntInPin xIn;
    IntInPin lowIn;
    IntInPin highIn;
    ListInPin modeIn;
    IntOutPin resultOut;
};

// Operation 0 AND, 1 OR, any other XOR.
class VK_IntLogic : public MpBase2 {
public:
    VK_IntLogic() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(operationIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        // Works on all 32 bits, sign bit included. 12 and 10 give 8 for AND, 14 for OR and 6 for
        // XOR; XOR with -1 inverts every bit of the other input.
        const uint32_t a = bitsOf(aIn), b = bitsOf(bIn);
        uint32_t result;
        switch (operationIn.getValue()) {
            case vk::math_lists::kAnd:
                result = a & b;
                break;
            case vk::math_lists::kOr:
                result = a | b;
                break;
            default:
                result = a ^ b;
                break;
        }
        resultOut.assignIfChanged(wrapped(result));
    }

private:
    IntInPin aIn;
    IntInPin bIn;
    ListInPin operationIn;
    IntOutPin resultOut;
};

namespace {

// Filled by a lambda at static initialisation, for the sake of the registrations it makes. A class
// left out of this list isn't registered here, though it still compiles.
const bool registered = [] {
    registerModuleClass(L"VK_IntAbs", mp::kPartAudio, &createModule<VK_IntAbs>);
    registerModuleClass(L"VK_IntAdd", mp::kPartAudio, &createModule<VK_IntAdd>);
    registerModuleClass(L"VK_IntDiv", mp::kPartAudio, &createModule<VK_IntDiv>);
    registerModuleClass(L"VK_IntInvert", mp::kPartAudio, &createModule<VK_IntInvert>);
    registerModuleClass(L"VK_IntMax", mp::kPartAudio, &createModule<VK_IntMax>);
    registerModuleClass(L"VK_IntMin", mp::kPartAudio, &createModule<VK_IntMin>);
    registerModuleClass(L"VK_IntMul", mp::kPartAudio, &createModule<VK_IntMul>);
    registerModuleClass(L"VK_IntSub", mp::kPartAudio, &createModule<VK_IntSub>);
    registerModuleClass(L"VK_IntWrap", mp::kPartAudio, &createModule<VK_IntWrap>);
    registerModuleClass(L"VK_IntClip", mp::kPartAudio, &createModule<VK_IntClip>);
    registerModuleClass(L"VK_IntLogic", mp::kPartAudio, &createModule<VK_IntLogic>);
    return true;
}();

}  // namespace
