/*
 * Hands out zeroed memory tables by name and sample rate, creating one on first request and
 * returning the same address afterwards.
 */
#include "host/shared_memory.h"

namespace host {

SharedMemoryPool::Answer SharedMemoryPool::obtain(const std::wstring& name, float sampleRate,
                                                  int32_t sizeBytes) {
    if (sizeBytes <= 0) return {};
    auto key = std::make_pair(name, sampleRate);
    auto it = tables_.find(key);
    if (it != tables_.end()) {
        // Sharers must agree on the size; otherwise the answer is empty.
        if (it->second.size != sizeBytes) return {};
        return {it->second.bytes.get(), false};
    }
    Table table{std::make_unique<unsigned char[]>(static_cast<size_t>(sizeBytes)), sizeBytes};
    // Stays valid when the table moves into the map.
    void* address = table.bytes.get();
    tables_.emplace(std::move(key), std::move(table));
    return {address, true};
}

}  // namespace host
