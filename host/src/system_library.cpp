/*
 * Opens a shared library and looks up its symbols, throwing a HostError that names the library
 * when either fails.
 */
#include "host/system_library.h"

#include <dlfcn.h>

#include <utility>

#include "host/host_error.h"

namespace host {

SystemLibrary::SystemLibrary(const char* file, std::string what)
    : file_(file), what_(std::move(what)), handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load " + what_ + " " + file_ + ": " +
                        (why != nullptr ? why : "unknown error"));
    }
}

void* SystemLibrary::symbol(const char* name) const {
    void* found = dlsym(handle_, name);
    // A symbol whose address is null counts as missing too.
    if (found == nullptr) throw HostError(what_ + " " + file_ + " lacks " + name);
    return found;
}

}  // namespace host
