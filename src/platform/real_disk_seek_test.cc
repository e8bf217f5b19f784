// RealDisk::seek: a file is looked at again from a place noted earlier,
// after reads, peeks, skips and far seeks alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace
