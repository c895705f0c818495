#pragma once

#include <cstdint>

// Pin ids of the oscilloscopes' audio halves and of the drawing halves with many pins. A module
// binds its pins in the order given here, and its tests quote the same names.

namespace vk::scope_capture {

// VK_Oscilloscope.
enum Pin : int32_t {
    kX,
    kY,
    kMode,
    kSweepFrequency,
    kClear,
    kPoints,
};

}  // namespace vk::scope_capture

namespace vk::scope2_capture {

// VK_Oscilloscope2: the same inputs, and no clear.
enum Pin : int32_t {
    kX,
    kY,
    kMode,
    kSweepFrequency,
    kPoints,
};

}  // namespace vk::scope2_capture

namespace vk::scope_display {

// VK_OscilloscopeGUI.
enum Pin : int32_t {
    kPoints,
    kBackgroundTopColour,
    kBackgroundBottomColour,
    kTraceColour,
    kGridColour,
    kAxesColour,
    kDivisionsX,
    kDivisionsY,
    kPersistence,
};

}  // namespace vk::scope_display

namespace vk::scope2_display {

// VK_Oscilloscope2GUI.
enum Pin : int32_t {
    kPoints,
    kBackgroundTopColour,
    kBackgroundBottomColour,
    kTraceColour,
    kGridColour,
    kAxesColour,
    kLineWidth,
    kDrawAll,
    kTrail,
    kDivisionsX,
    kDivisionsY,
};

}  // namespace vk::scope2_display
