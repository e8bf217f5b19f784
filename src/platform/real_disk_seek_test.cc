// RealDisk::seek: a file is looked at again from a place noted earlier,
// after reads, peeks, skips and far seeks alike, among the bytes still read
// ahead as well as beyond them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/pattern_bytes.h"
#include "support/temp_dir.h"

namespace {

// A failed read and the end of the file both come back as an empty string; a short read gives just
// the bytes read.
std::string read_some(RealDisk& disk, Handle h, std::size_t count) {
  std::string got(count, '\0');
  const long n = disk.read(h, got.data(), count);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return got;
}

TEST(RealDiskSeek, GoesBackAndOnToAnyOffset) {
  TempDir dir;
  const std::string bytes = pattern_bytes(3 * RealDisk::kReadBufferSize + 77);
  dir.write("big", bytes);
  RealDisk disk;
  const Handle h = disk.open_read(dir.at("big"));
  ASSERT_NE(h, -1);
  const std::uint8_t* data = nullptr;
  ASSERT_GT(disk.peek(h, data, 1000), 0);
  ASSERT_EQ(disk.skip(h, 2 * RealDisk::kReadBufferSize),
            static_cast<long>(2 * RealDisk::kReadBufferSize));
  // After the skip, 5 and 0 lie far behind. At size - 10 the read gets ten bytes, as substr does,
  // and the peek of 8 still fits.
  for (const std::size_t offset :
       {std::size_t{5}, std::size_t{0}, bytes.size() - 10, std::size_t{4099},
        RealDisk::kReadBufferSize + 1}) {
    ASSERT_EQ(disk.seek(h, offset), 0) << offset;
    EXPECT_EQ(read_some(disk, h, 300), bytes.substr(offset, 300)) << offset;
    // The read moved the place on, so peek needs a second seek to look at the same bytes.
    ASSERT_EQ(disk.seek(h, offset), 0) << offset;
    ASSERT_GT(disk.peek(h, data, 8), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 8),
              bytes.substr(offset, 8))
        << offset;
  }
  // A place past the end is accepted; it shows only in the read, which finds nothing.
  ASSERT_EQ(disk.seek(h, bytes.size() + 5), 0);
  EXPECT_EQ(read_some(disk, h, 10), "");
  EXPECT_EQ(disk.close(h), 0);
}

TEST(RealDiskSeek, RefusesAFileOpenForWriting) {
  TempDir dir;
  RealDisk disk;
  const Handle h = disk.create(dir.at("out"), -1);
  ASSERT_NE(h, -1);
  // The refusal must not depend on the offset: even 0, where the new file stands already, is
  // turned down.
  EXPECT_EQ(disk.seek(h, 0), -1);
  disk.abandon(h);
}

/// What is done to a file before the seeks back and on, and where they go,
/// in order: each seek and read changes what the buffer keeps, so the first
/// is the one a wrong account of the kept bytes would get wrong.
struct KeptBytesCase {
  const char* name;
  std::size_t size;  ///< of the file, the first bytes of the pattern
  std::function<void(RealDisk&, Handle)> before;
  std::vector<std::size_t> offsets;
};

void peek_and_skip(RealDisk& disk, Handle h, std::size_t want,
                   std::size_t count) {
  const std::uint8_t* data = nullptr;
  ASSERT_GT(disk.peek(h, data, want), 0);
  ASSERT_EQ(disk.skip(h, count), static_cast<long>(count));
}

// A seek among the bytes the buffer still holds as read moves within them;
// bytes it holds no longer (moved for a wide peek, passed by a read straight
// into the caller's memory or a far skip) are read again from the file: the
// bytes delivered after each seek are the file's.
TEST(RealDiskSeek, AmongTheBytesReadAheadAndBeyondThem) {
  const std::size_t ahead = RealDisk::kReadAhead;
  const std::size_t page = 4096;
  const std::size_t big = 3 * ahead + 77;
  const std::vector<KeptBytesCase> cases = {
      {"AfterPeeksAndNearSkips",
       big,
       [](RealDisk& disk, Handle h) { peek_and_skip(disk, h, 1, 1000); },
       {500, 0, 999, 1000, 1001, 2000, ahead - 300}},
      {"AtTheEndOfASmallFile",
       9000,
       [](RealDisk& disk, Handle h) {
         peek_and_skip(disk, h, 1, 9000);
         // A far skip at the end of the file steps over nothing.
         EXPECT_EQ(disk.skip(h, std::size_t{1} << 30), 0);
       },
       {0, 8999, 4321, 8700}},
      {"AfterAWidePeekMovedTheBytes",
       big,
       [&](RealDisk& disk, Handle h) {
         peek_and_skip(disk, h, 1, ahead - 100);
         peek_and_skip(disk, h, Disk::kMaxPeek, 50);
       },
       {ahead - 100, ahead - 101, ahead - 60, 7, ahead + 3000}},
      {"AfterAReadIntoTheCallersMemory",
       big,
       [&](RealDisk& disk, Handle h) {
         peek_and_skip(disk, h, 1, 10);
         // Past the read-ahead, the rest goes straight to the caller.
         std::string wide(2 * ahead + page, '\0');
         ASSERT_EQ(disk.read(h, wide.data(), wide.size()),
                   static_cast<long>(wide.size()));
       },
       {2 * ahead + page - 90, 2 * ahead + page + 10, 5, 0, 2 * ahead + 1}},
      {"AfterAFarSkip",
       big,
       [&](RealDisk& disk, Handle h) {
         peek_and_skip(disk, h, 1, 10);
         ASSERT_EQ(disk.skip(h, 2 * ahead), static_cast<long>(2 * ahead));
       },
       {2 * ahead + 10, 2 * ahead + 9, 3, 2 * ahead + 400}},
  };
  TempDir dir;
  for (const KeptBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = pattern_bytes(c.size);
    RealDisk disk;
    const Handle h = disk.open_read(dir.write(c.name, file));
    ASSERT_NE(h, -1);
    c.before(disk, h);
    for (const std::size_t offset : c.offsets) {
      ASSERT_EQ(disk.seek(h, offset), 0) << offset;
      EXPECT_EQ(read_some(disk, h, 300), file.substr(offset, 300)) << offset;
    }
    EXPECT_EQ(disk.close(h), 0);
  }
}

}  // namespace
