#pragma once

#include <cstdint>

// Pin ids of the drawing halves with many pins. A drawing half numbers its pins in binding order,
// and binds them in the order given here; its tests quote the same names.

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
