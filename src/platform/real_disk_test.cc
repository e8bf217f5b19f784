#include "platform/real_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/faulty_disk.h"
#include "support/pattern_bytes.h"
#include "support/temp_dir.h"

namespace {

// Sizes taken in turn, so that calls begin and end at uneven places in the disk's buffers. One
// round comes to 221562 bytes; longer data starts the list again.
const std::size_t kPieces[] = {1, 7, 4096, 65535, 65536, 70000, 3, 16384};

TEST(RealDisk, BufferedReadGivesExactBytes) {
  TempDir dir;
  std::string bytes = pattern_bytes(3 * RealDisk::kReadBufferSize + 12345);
  dir.write("big", bytes);
  RealDisk disk;
  Handle h = disk.open_read(dir.at("big"));
  ASSERT_NE(h, -1);
  EXPECT_EQ(disk.length(h), static_cast<long>(bytes.size()));
  std::string got;
  std::vector<char> piece(70000);
  for (std::size_t i = 0; got.size() < bytes.size(); ++i) {
    std::size_t want = kPieces[i % std::size(kPieces)];
    long n = disk.read(h, piece.data(), want);
    ASSERT_GT(n, 0);
    std::size_t left = bytes.size() - got.size();
    // A read may fall short only at the end of the file: with 100 bytes left, a wish for 4096 must
    // give exactly 100.
    ASSERT_EQ(static_cast<std::size_t>(n), std::min(want, left));
    got.append(piece.data(), static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(got == bytes) << "bytes differ";
  // The end of the file is a plain 0, not an error, and stays so when asked again.
  EXPECT_EQ(disk.read(h, piece.data(), 1), 0);
  EXPECT_EQ(disk.read(h, piece.data(), 100000), 0);
  EXPECT_EQ(disk.close(h), 0);
}

TEST(RealDisk, WriteCloseRoundTripAndTruncation) {
  TempDir dir;
  // The name is taken beforehand, so none of these x bytes may show in the result.
  dir.write("out", std::string(100000, 'x'));
  std::string bytes = pattern_bytes(5 * RealDisk::kWriteBufferSize + 77777);
  RealDisk disk;
  mode_t old_mask = umask(022);
  Handle h = disk.create(dir.at("out"), -1);
  umask(old_mask);
  ASSERT_NE(h, -1);
  std::size_t done = 0;
  for (std::size_t i = 0; done < bytes.size(); ++i) {
    std::size_t n =
        std::min(kPieces[i % std::size(kPieces)], bytes.size() - done);
    ASSERT_EQ(disk.write(h, bytes.data() + done, n), static_cast<long>(n));
    done += n;
  }
  // Asked before the close, so the length has to count bytes that may still sit in the write
  // buffer.
  EXPECT_EQ(disk.length(h), static_cast<long>(bytes.size()));
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_TRUE(dir.read("out") == bytes) << "bytes differ";
  struct stat st;
  ASSERT_EQ(stat(dir.at("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(RealDisk, OpenReadRefusesWhatIsNotARegularFile) {
  TempDir dir;
  dir.mkdir("sub");
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  // Nothing ever writes to the fifo, so an open that waited for a writer would hang here instead
  // of failing.
  const std::pair<std::string, std::string> cases[] = {
      {dir.at("fifo"), "Not a regular file"},
      {dir.at("sub"), "Is a directory"},
      {dir.at("missing"), "No such file or directory"},
      {"/dev/null", "Not a regular file"},
  };
  RealDisk disk;
  for (const auto& [name, error] : cases) {
    EXPECT_EQ(disk.open_read(name), -1) << name;
    EXPECT_EQ(disk.last_error(), error) << name;
  }
}

TEST(RealDisk, HandleTableAndBadHandles) {
  TempDir dir;
  dir.write("f", "12");
  RealDisk disk;
  std::vector<Handle> handles;
  // Takes every slot; opening one file again and again is enough, as each open needs a slot of its
  // own.
  for (std::size_t i = 0; i < RealDisk::kSlots; ++i) {
    handles.push_back(disk.open_read(dir.at("f")));
    ASSERT_NE(handles.back(), -1);
  }
  EXPECT_EQ(disk.open_read(dir.at("f")), -1);
  EXPECT_EQ(disk.last_error(), "Too many open files");
  // The slot has to be found before the file is touched, or a create that fails would already have
  // cost the old contents.
  EXPECT_EQ(disk.create(dir.at("f"), -1), -1);
  EXPECT_EQ(dir.read("f"), "12") << "not truncated when no slot is free";
  // The closed handle is tried while its slot is still free; the last line of the test then shows
  // that the slot can be taken again.
  ASSERT_EQ(disk.close(handles[3]), 0);
  char c;
  EXPECT_EQ(disk.read(handles[3], &c, 1), -1) << "closed handle";
  EXPECT_EQ(disk.write(handles[0], "x", 1), -1) << "read handle";
  EXPECT_EQ(disk.read(-1, &c, 1), -1);
  EXPECT_NE(disk.open_read(dir.at("f")), -1) << "freed slot is reused";
}

TEST(RealDisk, ABackslashIsAByteOfTheNameNeverASeparator) {
  TempDir dir;
  dir.write("sub/a.gif", "mapped");
  RealDisk disk;
  EXPECT_EQ(disk.open_read(dir.path() + "sub\\a.gif"), -1);
  dir.write("sub\\a.gif", "literal");
  Handle h = disk.open_read(dir.path() + "sub\\a.gif");
  ASSERT_NE(h, -1);
  char buf[8] = {};
  EXPECT_EQ(disk.read(h, buf, 8), 7);
  EXPECT_STREQ(buf, "literal");
  disk.close(h);
  EXPECT_FALSE(disk.same_file(dir.path() + "sub\\a.gif", dir.at("sub/a.gif")));

  // A new name with backslashes is one file beside the others.
  h = disk.create(dir.path() + "sub\\..\\b.gif", -1);
  ASSERT_NE(h, -1);
  disk.write(h, "new", 3);
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_EQ(dir.read("sub\\..\\b.gif"), "new");
  EXPECT_FALSE(dir.exists("b.gif"));
  EXPECT_FALSE(dir.exists("sub/b.gif"));
  EXPECT_EQ(dir.read("sub/a.gif"), "mapped");
}

TEST(FaultyDisk, RunsOutOfSpaceAfterLimit) {
  TempDir dir;
  dir.write("out", "old");
  FaultyDisk disk;
  // The limit counts over all writes: "abc" uses three of the five bytes, two of "defg" still fit,
  // and the next write gets 0.
  disk.fail_writes_after(5);
  int opened = 0;
  // Counts opens for reading; the check at the end expects 1, so the create must not have called
  // it.
  disk.on_open_read = [&](std::string_view) { ++opened; };
  Handle h = disk.create(dir.at("out"), -1);
  ASSERT_NE(h, -1);
  EXPECT_EQ(disk.write(h, "abc", 3), 3);
  EXPECT_EQ(disk.write(h, "defg", 4), 2);
  EXPECT_EQ(disk.last_error(), "No space left on device");
  EXPECT_EQ(disk.write(h, "h", 1), 0);
  EXPECT_EQ(disk.close(h), -1) << "fails as a full disk does";
  // As with a full disk, the bytes that did fit are thrown away with the temporary file and the
  // old contents remain.
  EXPECT_EQ(dir.read("out"), "old");
  EXPECT_EQ(dir.names(), "out");
  disk.open_read(dir.at("out"));
  EXPECT_EQ(opened, 1);
}

}  // namespace
