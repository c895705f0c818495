/*
 * Plays the host's side of the module interface with as little behaviour as possible. The test
 * passes a pin list, open() makes the module with this object as its host, and the module then
 * reads the list through an iterator and calls back into the methods here. What it reports is kept
 * in public counters and lists, and boundPins() shows what the module made of the list.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/hosted_instance.h"
#include "rig/rig.h"
#include "sdk/dsp_host.h"
#include "sdk/plugin.h"

namespace rig {

// A bare host whose pin list the test writes in full, fixed pins included, for pin lists that the
// host stand-in never makes (too short, or an audio input where a fixed pin sits). It counts the
// iterators it hands out and those released, and records streaming announcements.
class ListHost final : public mp::DspHost {
public:
    explicit ListHost(std::vector<host::PinDescription> pins, int32_t blockSize = 16)
        : pins_(std::move(pins)), blockSize_(blockSize) {}
    // Gives back the one reference that open() kept. The host's members still exist at this point,
    // so the module can call back while it goes.
    ~ListHost() {
        if (plugin_ != nullptr) plugin_->releaseReference();
    }

    // Makes the module from the real module file and runs its open step.
    mp::IMpPlugin2& open(const std::wstring& identifier) {
        // The module arrives with one reference and the query adds another. The first is released
        // at once, and plugin_ keeps the second until the destructor. Call open() once per host,
        // as there is room for one plugin.
        mp::IMpInstance* instance = nullptr;
        moduleFile().factory().makeInstance(identifier.c_str(), mp::kPartAudio,
                                            static_cast<mp::DspHost*>(this), &instance);
        void* plugin = nullptr;
        instance->queryInterface(mp::kPluginIid, &plugin);
        instance->releaseReference();
        plugin_ = static_cast<mp::IMpPlugin2*>(plugin);
        // The result is stored and not checked, because a test may pass a pin list that the module
        // is expected to refuse.
        openResult = plugin_->open();
        return *plugin_;
    }

    // The module's pin map after open: id, direction, data type.
    struct BoundPin {
        int32_t id, direction, dataType;
        friend bool operator==(const BoundPin&, const BoundPin&) = default;
    };
    // Asks the module itself, so open() must have run before.
    std::vector<BoundPin> boundPins() const {
        std::vector<BoundPin> result;
        for (int32_t i = 0; i < plugin_->pinCount(); ++i) {
            BoundPin pin{};
            plugin_->pinInfo(i, &pin.id, &pin.direction, &pin.dataType);
            result.push_back(pin);
        }
        return result;
    }

    int32_t queryInterface(const mp::Guid& iid, void** object) override {
        *object = iid == mp::kDspHostIid ? static_cast<mp::DspHost*>(this) : nullptr;
        return *object != nullptr ? 0 : -1;
    }
    // The test owns the host, so references are not counted and a release never deletes it. The
    // host must outlive the module it opened.
    int32_t addReference() override { return 1; }
    int32_t releaseReference() override { return 1; }
    int32_t querySampleRate(float* sampleRate) override {
        *sampleRate = 48000.0f;
        return 0;
    }
    int32_t queryBlockSize(int32_t* blockSize) override {
        *blockSize = blockSize_;
        return 0;
    }
    int32_t deliverPinValue(int32_t, int32_t, int32_t, const void*) override { return 0; }
    // The position is stored as the module gave it, without conversion to an absolute sample.
    int32_t deliverPinStreaming(int32_t pinId, int32_t position, bool streaming) override {
        announcements.push_back({pinId, position, streaming});
        return 0;
    }
    int32_t requestSleep() override {
        ++sleepRequests;
        return 0;
    }
    int32_t postToGui(int32_t, int32_t, const void*) override { return 0; }
    // The new iterator already holds one reference, which belongs to the caller. It counts as
    // released only when its last reference goes, so equal counters mean that none is left over.
    int32_t makePinIterator(mp::HostPinIterator** iterator) override {
        ++iteratorsMade;
        *iterator = new Iterator(*this);
        return 0;
    }
    // Shared memory is always refused, and object and flag are left untouched.
    int32_t obtainSharedMemory(const wchar_t*, float, int32_t, void**, bool*) override {
        return -1;
    }
    mp::DspHostExtension* queryExtension() override { return nullptr; }

    struct Announcement {
        int32_t pinId, position;
        bool streaming;
    };
    std::vector<Announcement> announcements;
    // Stays -1 until open() has run, so it cannot be mistaken for success.
    int32_t openResult = -1;
    int32_t iteratorsMade = 0;
    int32_t iteratorsReleased = 0;
    int32_t sleepRequests = 0;

private:
    class Iterator final : public mp::HostPinIterator {
    public:
        explicit Iterator(ListHost& host) : host_(host) {}
        int32_t queryInterface(const mp::Guid&, void** object) override {
            *object = nullptr;
            return -1;
        }
        int32_t addReference() override { return ++references_; }
        int32_t releaseReference() override {
            // The count is copied first because delete this ends the object's members, references_
            // and host_ included. For the same reason the host's counter is raised before the
            // delete.
            const int32_t left = --references_;
            if (left == 0) {
                ++host_.iteratorsReleased;
                delete this;
            }
            return left;
        }
        // Returns 0 when the iterator stands on a pin and 1 when there is none, which for an empty
        // list is already the case here.
        int32_t firstPin() override {
            index_ = 0;
            return index_ < host_.pins_.size() ? 0 : 1;
        }
        int32_t nextPin() override {
            // The index stops at the list's size, so further calls keep returning 1.
            if (index_ < host_.pins_.size()) ++index_;
            return index_ < host_.pins_.size() ? 0 : 1;
        }
        // at() throws when the iterator stands past the last pin, where plain indexing would read
        // outside the list.
        int32_t pinDirection() override { return host_.pins_.at(index_).direction; }
        int32_t pinDataType() override { return host_.pins_.at(index_).dataType; }

    private:
        ListHost& host_;
        size_t index_ = 0;
        int32_t references_ = 1;
    };

    std::vector<host::PinDescription> pins_;
    int32_t blockSize_;
    mp::IMpPlugin2* plugin_ = nullptr;
};

}  // namespace rig
