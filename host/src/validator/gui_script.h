#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/gui_instance.h"
#include "host/validator.h"
#include "sdk/drawing.h"
#include "validator/scenario.h"

namespace host::validator {

// The view every drawing half draws into; layouts larger than it are clipped by the host.
inline constexpr int32_t kViewWidth = 400;
inline constexpr int32_t kViewHeight = 300;
// Images a drawing half may keep between draws (backgrounds, grids, traces) before its objects
// count as piling up.
inline constexpr int64_t kKeptDrawingObjects = 16;

// Layouts every drawing half is drawn at: the view's own size, the smallest ones, a long thin
// strip, an empty one, a fractional one and one away from the origin.
inline constexpr mp_gui::Rect kGuiRects[] = {
    {0.0f, 0.0f, static_cast<float>(kViewWidth), static_cast<float>(kViewHeight)},
    {0.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 2.0f, 3.0f},
    {0.0f, 0.0f, 4000.0f, 10.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 10.5f, 7.25f},
    {13.0f, 7.0f, 113.0f, 57.0f},
};

// One thing the host does to a graphical half; a drawing half is drawn after each.
struct GuiStep {
    enum class Kind { place, set, store, signal, message, audio };
    Kind kind = Kind::set;
    mp_gui::Rect rect{};
    int32_t pinId = 0;  // the message id of a message
    int32_t dataType = -1;
    std::vector<unsigned char> bytes;
    // A run of the audio half whose values and messages are handed on as they come.
    Scenario audio;
};

struct GuiPins {
    bool draws = false;
    std::vector<GuiInstance::Pin> pins;
};

GuiPins probeGuiDirectly(const ModuleLibrary& library, const std::wstring& identifier);
std::string serialise(const GuiPins& pins);
GuiPins parseGuiPins(const std::string& text);

// Round 0 takes every layout in turn, each with the frames, texts and messages that matter at
// small sizes; every round then does random steps, with one run of the audio half among them.
std::vector<GuiStep> generateGuiScript(uint64_t seed, const std::wstring& identifier, int32_t round,
                                       const GuiPins& pins, bool audioPart, const PinProbe& probe);
std::string describeGuiScript(const std::vector<GuiStep>& steps, bool draws);

}  // namespace host::validator
