/*
 * Checks when MpBlob may touch the heap by counting allocations around calls on it. Shrinking,
 * clearing and refilling within the capacity have to cost none, growing past it exactly one, and a
 * copy gets storage of its own.
 */
#include "sdk/blob.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/allocation_watch.h"

namespace {

// Allocations made by body on this thread.
template <class Body>
uint64_t allocationsIn(Body body) {
    // Only the difference counts, so allocations made before body do not matter.
    const uint64_t before = host::allocations::count();
    host::allocations::arm();
    body();
    host::allocations::disarm();
    return host::allocations::count() - before;
}

TEST(MpBlob, KeepsItsStorageWhenItShrinksOrIsCleared) {
    // With a counter that does not work, the checks for zero allocations would pass without
    // proving anything.
    ASSERT_TRUE(host::allocations::available());
    const std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    MpBlob blob;
    blob.assignBytes(8, bytes.data());
    EXPECT_EQ(allocationsIn([&] {
                  // The source starts at the sixth byte, so a first byte of 6 shows that the new
                  // content replaced the old 1.
                  blob.assignBytes(3, bytes.data() + 5);
                  EXPECT_EQ(blob.byteCount(), 3);
                  EXPECT_EQ(blob.bytes()[0], 6);
                  blob.assignBytes(0, nullptr);
                  EXPECT_EQ(blob.byteCount(), 0);
                  EXPECT_EQ(blob.bytes(), nullptr);
                  blob.assignBytes(8, bytes.data());
              }),
              0u);
    EXPECT_EQ(blob.capacity(), 8);
    MpBlob other;
    other.assignBytes(8, bytes.data());
    EXPECT_EQ(blob, other);
    // Nine bytes are one more than the capacity of 8, which forces a single new allocation.
    EXPECT_EQ(allocationsIn([&] { blob.assignBytes(9, nullptr); }), 1u);
}

TEST(MpBlob, ReservedRoomTakesLaterValuesWithoutAllocating) {
    ASSERT_TRUE(host::allocations::available());
    const std::vector<unsigned char> bytes(100, 0xAB);
    MpBlob blob;
    blob.assignBytes(2, bytes.data());
    blob.reserve(100);
    EXPECT_EQ(blob.byteCount(), 2);
    EXPECT_EQ(blob.bytes()[1], 0xAB);
    EXPECT_EQ(allocationsIn([&] {
                  blob.assignBytes(100, bytes.data());
                  blob.assignBytes(0, nullptr);
                  blob.assignBytes(40, bytes.data());
                  // Less than the 100 already reserved, so there is nothing to do.
                  blob.reserve(50);
              }),
              0u);
    // A copy takes its own storage and compares by value.
    MpBlob copy = blob;
    EXPECT_EQ(copy, blob);
    EXPECT_NE(copy.bytes(), blob.bytes());
}

}  // namespace
