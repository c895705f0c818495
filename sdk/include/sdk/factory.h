#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "sdk/plugin.h"
#include "sdk/unknown.h"

// The module file's registry of identifiers. Made by the first registration that reaches it,
// whatever the order of the static initialisers; destroyed when the module file unloads.
class MpFactory : public mp::IMpFactory2 {
public:
    static MpFactory& instance();

    // A second registration of the same (part kind, identifier) is ignored.
    void registerModuleClass(const wchar_t* identifier, int32_t partKind,
                             mp::CreateFunction create);

    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    // The factory lives as long as the module file; references do not end it.
    int32_t addReference() override { return 1; }
    int32_t releaseReference() override { return 1; }
    int32_t makeInstance(const wchar_t* identifier, int32_t partKind, mp::IMpUnknown* host,
                         mp::IMpInstance** instance) override;
    int32_t registrationCount() override;
    int32_t registrationAt(int32_t index, const wchar_t** identifier, int32_t* partKind) override;

private:
    MpFactory() = default;

    struct Registration {
        std::wstring identifier;
        int32_t partKind;
        mp::CreateFunction create;
    };
    std::vector<Registration> registrations_;
};

// Called from each module source's static initialiser; answers true so that it can initialise a
// static.
bool registerModuleClass(const wchar_t* identifier, int32_t partKind, mp::CreateFunction create);

// The usual create function: a new module object with its pins bound by its constructor.
template <class Module>
mp::IMpInstance* createModule() {
    return new Module();
}
