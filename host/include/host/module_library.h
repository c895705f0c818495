#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/plugin.h"

namespace host {

// A loaded module file and its factory.
class ModuleLibrary {
public:
    // dlopen with RTLD_NOW | RTLD_LOCAL, then MP_GetFactory; throws HostError.
    static std::unique_ptr<ModuleLibrary> load(const std::string& path);
    // A factory already in this process (tests that register their own modules).
    static std::unique_ptr<ModuleLibrary> wrap(GetFactoryFunction getFactory);
    // Where the build put the module file; VK_DSP_MODULE overrides it.
    static std::string defaultPath();

    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    mp::IMpFactory2& factory() const { return *factory_; }

    struct Identifier {
        std::wstring name;
        std::vector<int32_t> partKinds;
    };
    // Every registered identifier once, in the order of its first registration.
    std::vector<Identifier> identifiers() const;
    bool hasPart(const std::wstring& identifier, int32_t partKind) const;

private:
    ModuleLibrary() = default;

    void* handle_ = nullptr;
    mp::IMpFactory2* factory_ = nullptr;
};

}  // namespace host
