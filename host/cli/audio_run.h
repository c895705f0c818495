#pragma once

#include <functional>
#include <vector>

#include "cli/cli_options.h"
#include "host/hosted_instance.h"

namespace vkhost {

// Sees what the module delivered in each block, before the deliveries are cleared.
using BlockObserver = std::function<void(const std::vector<host::Delivery>&)>;

// Runs an opened audio part over the options' inputs, values and length, writing its --out files
// and --trace as it goes (committed only when the run completes). Throws CliError for options that
// do not fit the module's pins.
void runAudioPart(const RenderOptions& options, host::HostedInstance* instance,
                  const BlockObserver& afterBlock);

}  // namespace vkhost
