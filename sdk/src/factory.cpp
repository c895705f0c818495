#include "sdk/factory.h"

#include <exception>

MpFactory& MpFactory::instance() {
    static MpFactory factory;
    return factory;
}

void MpFactory::registerModuleClass(const wchar_t* identifier, int32_t partKind,
                                    mp::CreateFunction create) {
    for (const Registration& r : registrations_) {
        if (r.partKind == partKind && r.identifier == identifier) return;
    }
    registrations_.push_back({identifier, partKind, create});
}

int32_t MpFactory::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp::kFactoryIid) {
        *object = static_cast<mp::IMpFactory2*>(this);
        return mp::kOk;
    }
    *object = nullptr;
    return mp::kNoSupport;
}

int32_t MpFactory::makeInstance(const wchar_t* identifier, int32_t partKind, mp::IMpUnknown* host,
                                mp::IMpInstance** instance) {
    *instance = nullptr;
    const Registration* found = nullptr;
    for (const Registration& r : registrations_) {
        if (r.partKind == partKind && r.identifier == identifier) {
            found = &r;
            break;
        }
    }
    if (found == nullptr) return mp::kNoSupport;
    mp::IMpInstance* made = nullptr;
    try {
        made = found->create();
    } catch (...) {
        return mp::kFail;
    }
    if (made == nullptr) return mp::kFail;
    made->bindHost(host);
    *instance = made;
    return mp::kOk;
}

int32_t MpFactory::registrationCount() { return static_cast<int32_t>(registrations_.size()); }

int32_t MpFactory::registrationAt(int32_t index, const wchar_t** identifier, int32_t* partKind) {
    if (index < 0 || index >= registrationCount()) return mp::kFail;
    *identifier = registrations_[static_cast<size_t>(index)].identifier.c_str();
    *partKind = registrations_[static_cast<size_t>(index)].partKind;
    return mp::kOk;
}

bool registerModuleClass(const wchar_t* identifier, int32_t partKind, mp::CreateFunction create) {
    MpFactory::instance().registerModuleClass(identifier, partKind, create);
    return true;
}
