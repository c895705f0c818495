// vkhost render: one audio part over input files, constants and timed values; outputs and the
// trace are written as the run goes, so a long run holds little audio at a time.

#include <iostream>

#include "cli/audio_run.h"
#include "cli/commands.h"
#include "cli/module_setup.h"

namespace vkhost {

namespace {

void printRenderHelp() {
    std::cout << "usage: vkhost render IDENTIFIER [options]\n"
                 "Runs one audio part over its inputs and writes the outputs that --out and\n"
                 "--trace name (at least one). 'vkhost list IDENTIFIER' describes the pins.\n\n"
              << renderOptionsHelp() << "\n"
              << exitStatusHelp();
}

}  // namespace

int renderCommand(const Arguments& args) {
    const RenderOptions options = parseRenderOptions(args);
    if (options.help) {
        printRenderHelp();
        return 0;
    }
    if (options.identifier.empty()) throw UsageError("no module identifier given");
    if (options.outputs.empty() && options.tracePath.empty()) {
        throw UsageError(
            "nothing to write: add --out PIN=FILE for an audio output or --trace "
            "FILE for what the module sends");
    }
    const auto library = loadModuleFile(options);
    host::SharedMemoryPool pool;
    const auto instance = openAudioPart(*library, options, pool);
    runAudioPart(options, instance.get(), {});
    return 0;
}

}  // namespace vkhost
