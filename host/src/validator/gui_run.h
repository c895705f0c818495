#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/validator.h"
#include "validator/gui_script.h"

namespace host::validator {

// One graphical half through a script, with a view to draw into; Fault.time is the step at
// which the fault showed (-1 while starting, the step count once the half is gone).
std::optional<Fault> runGuiScript(const ModuleLibrary& library, const std::wstring& identifier,
                                  const ModuleAllowances& allowances,
                                  const std::vector<GuiStep>& steps);

}  // namespace host::validator
