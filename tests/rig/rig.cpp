/*
 * Supplies the module libraries the tests run against and builds a hosted instance with its
 * session for each Rig. Each library is loaded on first use and then shared by all tests of the
 * process. After a run, the readers at the end each filter the instance's single delivery log by
 * kind, most of them also by pin, and keep its order.
 */
#include "rig/rig.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// This factory is linked into the test program itself, so testModules() wraps it directly and no
// file is loaded.
extern "C" int32_t MP_GetFactory(void** factory);

namespace rig {

// The static is set up once, on the first call, and kept until the program ends, so the returned
// reference stays valid throughout. If loading throws, the next call tries again.
const host::ModuleLibrary& moduleFile() {
    static const std::unique_ptr<host::ModuleLibrary> library =
        host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    return *library;
}

const host::ModuleLibrary& baselineModuleFile() {
    static const std::unique_ptr<host::ModuleLibrary> library = [] {
        // The same file under another name is loaded apart from the first, with its own choice
        // of path. It sits beside the original, so that whatever the original finds next to
        // itself the copy finds too; once loaded it is no longer needed on disk.
        const std::filesystem::path original = host::ModuleLibrary::defaultPath();
        std::filesystem::path copy = original;
        // The process id keeps test processes that run at the same time from using one another's
        // copy: for id 42, name.so becomes name.baseline.42.so.
        copy.replace_filename(original.stem().string() + ".baseline." + std::to_string(getpid()) +
                              original.extension().string());
        std::filesystem::copy_file(original, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        const char* previous = std::getenv("VK_DSP_BASELINE");
        // The text is copied because the setenv below may invalidate the pointer from getenv.
        const std::string kept = previous != nullptr ? previous : "";
        // The variable is set only around this load, so that a library loaded later does not pick
        // up the baseline choice too.
        setenv("VK_DSP_BASELINE", "1", 1);
        std::unique_ptr<host::ModuleLibrary> loaded;
        try {
            loaded = host::ModuleLibrary::load(copy.string());
        } catch (...) {
            std::filesystem::remove(copy);
            throw;
        }
        // An unset variable and an empty one are different states, so the old pointer is tested
        // for null here while the text comes from the copy.
        if (previous != nullptr) {
            setenv("VK_DSP_BASELINE", kept.c_str(), 1);
        } else {
            unsetenv("VK_DSP_BASELINE");
        }
        std::filesystem::remove(copy);
        return loaded;
    }();
    return *library;
}

const host::ModuleLibrary& testModules() {
    static const std::unique_ptr<host::ModuleLibrary> library =
        host::ModuleLibrary::wrap(&MP_GetFactory);
    return *library;
}

Rig::Rig(const std::wstring& identifier, Options options)
    : Rig(moduleFile(), identifier, std::move(options)) {}

// The rig always makes a pool of its own but uses it only when the options name none. Passing the
// same pool to several rigs lets their modules share memory. The session is made last because it
// works on the finished instance.
Rig::Rig(const host::ModuleLibrary& library, const std::wstring& identifier, Options options)
    : pool_(std::make_unique<host::SharedMemoryPool>()) {
    host::InstanceOptions instanceOptions;
    instanceOptions.sampleRate = options.sampleRate;
    instanceOptions.blockSize = options.blockSize;
    instanceOptions.extraPins = std::move(options.extraPins);
    instanceOptions.offerExtension = options.offerExtension;
    host::SharedMemoryPool& pool = options.sharedMemory != nullptr ? *options.sharedMemory : *pool_;
    instance_ = host::HostedInstance::create(library, identifier, instanceOptions, pool);
    session_ = std::make_unique<host::Session>(*instance_);
}

std::vector<Rig::Announcement> Rig::announcements(int32_t pinId) const {
    std::vector<Announcement> result;
    for (const host::Delivery& d : instance_->deliveries()) {
        if (d.kind == host::Delivery::Kind::streaming && d.pinId == pinId) {
            result.push_back({d.time, d.on});
        }
    }
    return result;
}

std::vector<std::pair<int64_t, std::vector<unsigned char>>> Rig::values(int32_t pinId) const {
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> result;
    for (const host::Delivery& d : instance_->deliveries()) {
        if (d.kind == host::Delivery::Kind::value && d.pinId == pinId) {
            // The bytes are kept as sent, with no check of their size. The typed readers below
            // build on this.
            result.emplace_back(d.time, d.bytes);
        }
    }
    return result;
}

std::vector<std::pair<int64_t, float>> Rig::floatValues(int32_t pinId) const {
    std::vector<std::pair<int64_t, float>> result;
    for (const auto& [time, bytes] : values(pinId)) {
        float value = 0.0f;
        // A value that is not 4 bytes long still gets its entry, with 0, so the number and times
        // of the entries match what was sent. memcpy is used because the bytes need not be aligned
        // for a float.
        if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
        result.emplace_back(time, value);
    }
    return result;
}

std::vector<std::pair<int64_t, int32_t>> Rig::intValues(int32_t pinId) const {
    std::vector<std::pair<int64_t, int32_t>> result;
    for (const auto& [time, bytes] : values(pinId)) {
        int32_t value = 0;
        // The same rule as for floats: a wrong size reads as 0 and is not left out.
        if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
        result.emplace_back(time, value);
    }
    return result;
}

std::vector<std::pair<int64_t, std::vector<unsigned char>>> Rig::midi(int32_t pinId) const {
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> result;
    for (const host::Delivery& d : instance_->deliveries()) {
        if (d.kind == host::Delivery::Kind::midi && d.pinId == pinId) {
            result.emplace_back(d.time, d.bytes);
        }
    }
    return result;
}

std::vector<int64_t> Rig::sleeps() const {
    std::vector<int64_t> result;
    for (const host::Delivery& d : instance_->deliveries()) {
        // A sleep belongs to the whole instance, so there is no pin to filter by.
        if (d.kind == host::Delivery::Kind::sleep) result.push_back(d.time);
    }
    return result;
}

}  // namespace rig
