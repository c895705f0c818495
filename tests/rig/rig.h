#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/session.h"
#include "host/shared_memory.h"
#include "rig/bits.h"

namespace rig {

// The real module file, loaded once per test process with dlopen.
const host::ModuleLibrary& moduleFile();
// A second copy of the module file, loaded with VK_DSP_BASELINE set: its vector kernels run the
// baseline path while moduleFile()'s run the widest path this processor has.
const host::ModuleLibrary& baselineModuleFile();
// The test executable's own factory, where the SDK tests register their small modules.
const host::ModuleLibrary& testModules();

struct Options {
    float sampleRate = 48000.0f;
    int32_t blockSize = 64;
    std::vector<host::PinDescription> extraPins;
    bool offerExtension = true;
    // Rigs given the same pool share its named tables; null: the rig's own pool.
    host::SharedMemoryPool* sharedMemory = nullptr;
};

// One instance driven through the host stand-in: schedule events in absolute samples, run, then
// read every output sample and everything the module sent, with its position.
class Rig {
public:
    explicit Rig(const std::wstring& identifier, Options options = {});
    Rig(const host::ModuleLibrary& library, const std::wstring& identifier, Options options = {});

    host::Session& session() { return *session_; }
    host::HostedInstance& instance() { return *instance_; }
    host::Session* operator->() { return session_.get(); }

    void run(int64_t samples) { session_->run(samples); }
    const std::vector<float>& output(int32_t pinId) const { return session_->output(pinId); }

    struct Announcement {
        int64_t time;
        bool streaming;
        friend bool operator==(const Announcement&, const Announcement&) = default;
    };
    std::vector<Announcement> announcements(int32_t pinId) const;
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> values(int32_t pinId) const;
    std::vector<std::pair<int64_t, float>> floatValues(int32_t pinId) const;
    std::vector<std::pair<int64_t, int32_t>> intValues(int32_t pinId) const;
    std::vector<std::pair<int64_t, std::vector<unsigned char>>> midi(int32_t pinId) const;
    std::vector<int64_t> sleeps() const;

    template <class Module>
    Module& module() {
        return dynamic_cast<Module&>(instance_->plugin());
    }

private:
    std::unique_ptr<host::SharedMemoryPool> pool_;
    std::unique_ptr<host::HostedInstance> instance_;
    std::unique_ptr<host::Session> session_;
};

// Readable failure messages for announcement lists.
inline void PrintTo(const Rig::Announcement& a, std::ostream* os) {
    *os << "{" << a.time << ", " << (a.streaming ? "streaming" : "static") << "}";
}

}  // namespace rig
