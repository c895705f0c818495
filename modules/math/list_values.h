#pragma once

#include <cstdint>

// The choices of the math family's list pins, by the value that selects each. A list pin holds any
// integer: a value beyond the named ones selects the choice each comment names last.
namespace vk::math_lists {

// Angle unit: any other value is turns.
enum AngleUnit : int32_t { kRadians = 0, kDegrees = 1 };
// Exponential and logarithm base: any other value is ten.
enum Base : int32_t { kBaseTwo = 0, kBaseE = 1 };
// Exponential precision: any other value is the polynomial.
enum Precision : int32_t { kFast = 0 };
// Power precision: any other value is the library's double-precision power.
enum PowerPrecision : int32_t { kPowerFast = 0, kPowerPolynomial = 1 };
// Maximum and minimum: any other value compares magnitudes.
enum Comparison : int32_t { kByValue = 0 };
// Clip limits: any other value is both.
enum Limits : int32_t { kLowLimitOnly = 0, kHighLimitOnly = 1 };
// Rounding: any other value is to the nearest, halves away from zero.
enum Rounding : int32_t { kTowardZero = 0 };
// Bitwise operation: any other value is exclusive or.
enum BitwiseOperation : int32_t { kAnd = 0, kOr = 1 };
// Logic gate: any other value is or.
enum GateLogic : int32_t { kAllHigh = 0 };
// Range clip: any other value folds back.
enum RangeMode : int32_t { kClip = 0 };

}  // namespace vk::math_lists
