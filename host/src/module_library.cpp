#include "host/module_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "host/host_error.h"

namespace host {

std::unique_ptr<ModuleLibrary> ModuleLibrary::load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load module file " + path + ": " + (why ? why : "unknown error"));
    }
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "MP_GetFactory"));
    if (getFactory == nullptr) {
        dlclose(handle);
        throw HostError("module file " + path + " does not export MP_GetFactory");
    }
    std::unique_ptr<ModuleLibrary> library;
    try {
        library = wrap(getFactory);
    } catch (...) {
        dlclose(handle);
        throw;
    }
    library->handle_ = handle;
    return library;
}

std::unique_ptr<ModuleLibrary> ModuleLibrary::wrap(GetFactoryFunction getFactory) {
    void* unknown = nullptr;
    if (getFactory(&unknown) != mp::kOk || unknown == nullptr) {
        throw HostError("MP_GetFactory handed out no factory");
    }
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary());
    library->factory_ = static_cast<mp::IMpFactory2*>(unknown);
    return library;
}

std::string ModuleLibrary::defaultPath() {
    if (const char* path = std::getenv("VK_DSP_MODULE"); path != nullptr && *path != '\0') {
        return path;
    }
    return VK_DSP_MODULE_PATH;
}

ModuleLibrary::~ModuleLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::vector<ModuleLibrary::Identifier> ModuleLibrary::identifiers() const {
    std::vector<Identifier> result;
    const int32_t count = factory_->registrationCount();
    for (int32_t i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        int32_t kind = 0;
        if (factory_->registrationAt(i, &name, &kind) != mp::kOk) continue;
        Identifier* entry = nullptr;
        for (Identifier& existing : result) {
            if (existing.name == name) entry = &existing;
        }
        if (entry == nullptr) entry = &result.emplace_back(Identifier{name, {}});
        entry->partKinds.push_back(kind);
    }
    return result;
}

bool ModuleLibrary::hasPart(const std::wstring& identifier, int32_t partKind) const {
    for (const Identifier& entry : identifiers()) {
        if (entry.name != identifier) continue;
        for (int32_t kind : entry.partKinds) {
            if (kind == partKind) return true;
        }
    }
    return false;
}

}  // namespace host
