// ByteQueue: first-in first-out across chunk borders, chunk growth and the
// recycling of emptied chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/byte_queue.h"

namespace zv {
namespace {

// Sends a known byte pattern through a ByteQueue and compares what Take hands back, with
// ChunkCount showing how much storage the queue holds. The pattern depends on the position (3, 10,
// 17 and so on) and repeats only after 256 bytes, since 7 is odd, so bytes that are lost, doubled
// or swapped show up as a mismatch. The later tests call Recycle between takes and appends, where
// neither unread bytes nor their order may suffer.
std::vector<unsigned char> Pattern(std::int32_t n, std::int32_t offset = 0) {
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>((i + offset) * 7 + 3);
    return bytes;
}

TEST(ByteQueue, StartsWithOneEmptyChunk) {
    ByteQueue queue;
    EXPECT_EQ(queue.ChunkCount(), 1);
    EXPECT_EQ(queue.Available(), 0);
    unsigned char byte = 0;
    // An empty queue answers with a count of 0.
    EXPECT_EQ(queue.Take(&byte, 1), 0);
}

TEST(ByteQueue, BytesComeOutInOrderAcrossChunkBorders) {
    ByteQueue queue;
    // Two full chunks and a part of a third, which is why three chunks are expected after the
    // appends.
    const std::int32_t total = 2 * kQueueChunkCapacity + 12345;
    std::vector<unsigned char> in = Pattern(total);
    // Uneven pieces, so appends and takes straddle the chunk borders.
    for (std::int32_t done = 0, piece = 1; done < total; done += piece, piece = piece * 3 + 1) {
        // Trims the last piece so that done ends exactly on total. The loop step adds the old
        // piece to done before enlarging it, giving pieces of 1, 4, 13, 40 and so on.
        piece = std::min(piece, total - done);
        ASSERT_EQ(queue.Append(in.data() + done, piece), piece);
    }
    EXPECT_EQ(queue.Available(), total);
    EXPECT_EQ(queue.ChunkCount(), 3);
    std::vector<unsigned char> out(in.size());
    for (std::int32_t done = 0, piece = 5; done < total; done += piece, piece = piece * 2 + 3) {
        // The takes grow as 5, 13, 29 and so on, so they are cut at other places than the appends
        // were.
        piece = std::min(piece, total - done);
        ASSERT_EQ(queue.Take(out.data() + done, piece), piece);
    }
    EXPECT_EQ(out, in);
    EXPECT_EQ(queue.Available(), 0);
}

TEST(ByteQueue, TakeGivesWhatIsThereWhenAskedForMore) {
    ByteQueue queue;
    std::vector<unsigned char> in = Pattern(100);
    queue.Append(in.data(), 100);
    std::vector<unsigned char> out(500);
    // A short count is the normal answer here, and only the first 100 bytes of out are meaningful.
    EXPECT_EQ(queue.Take(out.data(), 500), 100);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
}

TEST(ByteQueue, RecycledChunksAreReusedInsteadOfGrowing) {
    ByteQueue queue;
    std::vector<unsigned char> in = Pattern(kQueueChunkCapacity + 10);
    std::vector<unsigned char> out(in.size());
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(queue.Append(in.data(), static_cast<std::int32_t>(in.size())),
                  static_cast<std::int32_t>(in.size()));
        ASSERT_EQ(queue.Take(out.data(), static_cast<std::int32_t>(out.size())),
                  static_cast<std::int32_t>(out.size()));
        ASSERT_EQ(out, in);
        queue.Recycle();
        // Each round needs two chunks, one full and one with 10 bytes. A count that stays at 2
        // through five rounds shows that the emptied chunks were used again.
        EXPECT_EQ(queue.ChunkCount(), 2) << "round " << round;
        EXPECT_EQ(queue.Available(), 0);
    }
}

TEST(ByteQueue, RecycleKeepsAPartlyReadFrontChunk) {
    ByteQueue queue;
    std::vector<unsigned char> in = Pattern(kQueueChunkCapacity + 100);
    queue.Append(in.data(), static_cast<std::int32_t>(in.size()));
    // One byte less than a chunk, so the front chunk keeps a single unread byte. With the 100 in
    // the second chunk, 101 must survive Recycle.
    std::vector<unsigned char> out(kQueueChunkCapacity - 1);
    queue.Take(out.data(), static_cast<std::int32_t>(out.size()));
    queue.Recycle();
    ASSERT_EQ(queue.Available(), 101);
    // The rest comes out unchanged, and new bytes go behind it.
    std::vector<unsigned char> more = Pattern(50, 999);
    queue.Append(more.data(), 50);
    std::vector<unsigned char> rest(151);
    ASSERT_EQ(queue.Take(rest.data(), 151), 151);
    EXPECT_TRUE(std::equal(in.end() - 101, in.end(), rest.begin()));
    EXPECT_TRUE(std::equal(more.begin(), more.end(), rest.begin() + 101));
}

}  // namespace
}  // namespace zv
