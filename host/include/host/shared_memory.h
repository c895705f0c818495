#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace host {

// The host's named tables, keyed by (name, sample rate). Zeroed when made, kept until the pool
// goes.
class SharedMemoryPool {
public:
    struct Answer {
        void* address = nullptr;
        bool mustFill = false;
    };
    // A null address when the size differs from the table's.
    Answer obtain(const std::wstring& name, float sampleRate, int32_t sizeBytes);
    size_t tableCount() const { return tables_.size(); }

private:
    struct Table {
        std::unique_ptr<unsigned char[]> bytes;
        int32_t size;
    };
    std::map<std::pair<std::wstring, float>, Table> tables_;
};

}  // namespace host
