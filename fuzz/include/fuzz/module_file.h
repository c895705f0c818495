#pragma once

#include <memory>

#include "host/module_library.h"

namespace fuzz {

// The built module file, loaded once for every entry that drives real modules.
inline const host::ModuleLibrary& moduleFile() {
    static const std::unique_ptr<host::ModuleLibrary> loaded =
        host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    return *loaded;
}

}  // namespace fuzz
