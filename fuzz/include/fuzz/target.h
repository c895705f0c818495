#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// A fuzz entry: takes any bytes, reports faults through fail().
using Entry = void (*)(const uint8_t* data, size_t size);
// A structure-aware mutation of data in place (size bytes, room for maxSize); answers the new
// size. mutateBytes is the fuzzer's own byte mutation, for the parts it handles well.
using MutateBytes = size_t (*)(uint8_t* data, size_t size, size_t maxSize);
using Mutator = size_t (*)(uint8_t* data, size_t size, size_t maxSize, unsigned seed,
                           MutateBytes mutateBytes);

struct Target {
    std::string name;  // also the name of its corpus directory
    Entry entry;
    Mutator mutator = nullptr;  // null: the fuzzer's byte mutations alone
};

// Called from each entry source's static initialiser; answers true.
bool registerTarget(const char* name, Entry entry, Mutator mutator = nullptr);
const std::vector<Target>& targets();

// A fault in the code under test. By default it prints the message and aborts, so that the fuzzer
// keeps the input; the regression tests record it instead, and the entry then returns.
void fail(const std::string& message);
void setFailureHandler(std::function<void(const std::string&)> handler);

// Reads fuzz bytes as numbers and runs; past the end everything reads as zero.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }
    size_t remaining() const { return empty() ? 0 : size_ - position_; }
    uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
    std::vector<unsigned char> bytes(size_t count) {
        std::vector<unsigned char> out;
        while (count-- > 0 && !empty()) out.push_back(byte());
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace fuzz
