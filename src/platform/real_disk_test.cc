#include "platform/real_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/faulty_disk.h"
#include "support/temp_dir.h"

namespace {

/// Bytes that differ from one position to the next, so a lost or repeated
/// piece shows.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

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
    ASSERT_EQ(static_cast<std::size_t>(n), std::min(want, left));
    got.append(piece.data(), static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(got == bytes) << "bytes differ";
  EXPECT_EQ(disk.read(h, piece.data(), 1), 0);
  EXPECT_EQ(disk.read(h, piece.data(), 100000), 0);
  EXPECT_EQ(disk.close(h), 0);
}

TEST(RealDisk, WriteCloseRoundTripAndTruncation) {
  TempDir dir;
  dir.write("out", std::string(100000, 'x'));
  std::string bytes = pattern_bytes(5 * RealDisk::kWriteBufferSize + 77777);
  RealDisk disk;
  mode_t old_mask = umask(022);
  Handle h = disk.create(dir.at("out"));
  umask(old_mask);
  ASSERT_NE(h, -1);
  std::size_t done = 0;
  for (std::size_t i = 0; done < bytes.size(); ++i) {
    std::size_t n =
        std::min(kPieces[i % std::size(kPieces)], bytes.size() - done);
    ASSERT_EQ(disk.write(h, bytes.data() + done, n), static_cast<long>(n));
    done += n;
  }
  EXPECT_EQ(disk.length(h), static_cast<long>(bytes.size()));
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_TRUE(dir.read("out") == bytes) << "bytes differ";
  struct stat st;
  ASSERT_EQ(stat(dir.at("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

class DevFull : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    h_ = disk_.create("/dev/full");
    ASSERT_NE(h_, -1);
  }
  RealDisk disk_;
  Handle h_ = -1;
  std::string bytes_ = std::string(RealDisk::kWriteBufferSize + 1, 'z');
};

TEST_F(DevFull, SmallFileFailsAtClose) {
  EXPECT_EQ(disk_.write(h_, bytes_.data(), 100), 100);
  EXPECT_EQ(disk_.close(h_), -1);
  EXPECT_EQ(disk_.last_error(), "No space left on device");
}

TEST_F(DevFull, FailureShowsAtTheWriteThatFlushes) {
  std::size_t half = RealDisk::kWriteBufferSize / 2 + 1;
  EXPECT_EQ(disk_.write(h_, bytes_.data(), half), static_cast<long>(half));
  EXPECT_LT(disk_.write(h_, bytes_.data(), half), static_cast<long>(half));
  EXPECT_EQ(disk_.last_error(), "No space left on device");
  EXPECT_LT(disk_.write(h_, bytes_.data(), 1), 1) << "stays failed";
  EXPECT_EQ(disk_.close(h_), -1);
}

TEST_F(DevFull, LargeWriteIsShortAtOnce) {
  EXPECT_LT(disk_.write(h_, bytes_.data(), bytes_.size()),
            static_cast<long>(bytes_.size()));
  EXPECT_EQ(disk_.last_error(), "No space left on device");
  EXPECT_EQ(disk_.close(h_), -1);
}

TEST(RealDisk, OpenReadRefusesWhatIsNotARegularFile) {
  TempDir dir;
  dir.mkdir("sub");
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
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

TEST(RealDisk, CreateOnFifoWithoutReaderFails) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  RealDisk disk;
  EXPECT_EQ(disk.create(dir.at("fifo")), -1);
  EXPECT_EQ(disk.last_error(), "No such device or address");
}

TEST(RealDisk, EmptyFileStartsTheFileAnew) {
  // Old bytes still in the buffer, partly written out, or all written out.
  for (std::size_t before :
       {std::size_t{0}, std::size_t{10}, RealDisk::kWriteBufferSize + 5000,
        3 * RealDisk::kWriteBufferSize}) {
    TempDir dir;
    RealDisk disk;
    Handle h = disk.create(dir.at("out"));
    ASSERT_NE(h, -1);
    std::string old = pattern_bytes(before);
    ASSERT_EQ(disk.write(h, old.data(), old.size()),
              static_cast<long>(old.size()));
    EXPECT_EQ(disk.empty_file(h), 0) << before;
    EXPECT_EQ(disk.length(h), 0) << before;
    std::string fresh = pattern_bytes(RealDisk::kWriteBufferSize + 3).substr(1);
    ASSERT_EQ(disk.write(h, fresh.data(), fresh.size()),
              static_cast<long>(fresh.size()));
    ASSERT_EQ(disk.empty_file(h), 0);
    ASSERT_EQ(disk.write(h, "new", 3), 3);
    EXPECT_EQ(disk.close(h), 0);
    EXPECT_EQ(dir.read("out"), "new") << before;
  }
}

TEST(RealDisk, EmptyFileHandsOnWhatAFifoWasGiven) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  int reader = ::open(dir.at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RealDisk disk;
  Handle h = disk.create(dir.at("fifo"));
  ASSERT_NE(h, -1);
  ASSERT_EQ(disk.write(h, "first ", 6), 6);
  EXPECT_EQ(disk.empty_file(h), 0);
  char got[32] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "first ");
  ASSERT_EQ(disk.write(h, "second", 6), 6);
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  ::close(reader);
}

TEST(RealDisk, EmptyFileRefusesWhatWasNotCreated) {
  TempDir dir;
  RealDisk disk;
  Handle h = disk.open_read(dir.write("in", "keep"));
  ASSERT_NE(h, -1);
  EXPECT_EQ(disk.empty_file(h), -1);
  EXPECT_EQ(disk.last_error(), "Bad file descriptor");
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_EQ(disk.empty_file(h), -1);
  EXPECT_EQ(dir.read("in"), "keep");
}

TEST(RealDisk, HandleTableAndBadHandles) {
  TempDir dir;
  dir.write("f", "12");
  RealDisk disk;
  std::vector<Handle> handles;
  for (std::size_t i = 0; i < RealDisk::kSlots; ++i) {
    handles.push_back(disk.open_read(dir.at("f")));
    ASSERT_NE(handles.back(), -1);
  }
  EXPECT_EQ(disk.open_read(dir.at("f")), -1);
  EXPECT_EQ(disk.last_error(), "Too many open files");
  EXPECT_EQ(disk.create(dir.at("f")), -1);
  EXPECT_EQ(dir.read("f"), "12") << "not truncated when no slot is free";
  ASSERT_EQ(disk.close(handles[3]), 0);
  char c;
  EXPECT_EQ(disk.read(handles[3], &c, 1), -1) << "closed handle";
  EXPECT_EQ(disk.write(handles[0], "x", 1), -1) << "read handle";
  EXPECT_EQ(disk.read(-1, &c, 1), -1);
  EXPECT_NE(disk.open_read(dir.at("f")), -1) << "freed slot is reused";
}

TEST(RealDisk, BackslashesReachTheFileSystemAsSlashes) {
  TempDir dir;
  dir.write("sub/a.gif", "GIF");
  RealDisk disk;
  std::string name = dir.path() + "sub\\a.gif";
  Handle h = disk.open_read(name);
  ASSERT_NE(h, -1);
  char buf[4] = {};
  EXPECT_EQ(disk.read(h, buf, 4), 3);
  EXPECT_STREQ(buf, "GIF");
  disk.close(h);
}

TEST(RealDisk, SameFile) {
  TempDir dir;
  dir.write("a.gif", "1");
  dir.write("b.gif", "1");
  dir.mkdir("dir");
  ASSERT_EQ(link(dir.at("a.gif").c_str(), dir.at("hard.gif").c_str()), 0);
  ASSERT_EQ(symlink("a.gif", dir.at("soft.gif").c_str()), 0);
  const std::pair<std::string, bool> cases[] = {
      {"a.gif", true},          {"./a.gif", true},  {"dir/../a.gif", true},
      {"dir\\..\\a.gif", true}, {"hard.gif", true}, {"soft.gif", true},
      {"b.gif", false},         {"missing", false}, {"A.GIF", false},
  };
  RealDisk disk;
  for (const auto& [other, same] : cases)
    EXPECT_EQ(disk.same_file(dir.at("a.gif"), dir.at(other)), same) << other;
  EXPECT_FALSE(disk.same_file(dir.at("missing"), dir.at("missing")));
}

TEST(RealDisk, ResolveCase) {
  TempDir dir;
  dir.write("sub/note.txt", "");
  dir.write("sub/Exact.TXT", "");
  dir.write("sub/x.txt", "");
  dir.write("sub/X.TXT", "");
  const std::pair<std::string, std::string> cases[] = {
      {"sub/Exact.TXT", "sub/Exact.TXT"}, {"sub/NOTE.TXT", "sub/note.txt"},
      {"sub\\NOTE.TXT", "sub\\note.txt"}, {"sub/x.Txt", "sub/x.Txt"},
      {"sub/none.txt", "sub/none.txt"},   {"nodir/NOTE.TXT", "nodir/NOTE.TXT"},
  };
  RealDisk disk;
  for (const auto& [name, resolved] : cases)
    EXPECT_EQ(disk.resolve_case(dir.path() + name), dir.path() + resolved);
}

TEST(FaultyDisk, RunsOutOfSpaceAfterLimit) {
  TempDir dir;
  FaultyDisk disk;
  disk.fail_writes_after(5);
  int opened = 0;
  disk.on_open_read = [&](std::string_view) { ++opened; };
  Handle h = disk.create(dir.at("out"));
  ASSERT_NE(h, -1);
  EXPECT_EQ(disk.write(h, "abc", 3), 3);
  EXPECT_EQ(disk.write(h, "defg", 4), 2);
  EXPECT_EQ(disk.last_error(), "No space left on device");
  EXPECT_EQ(disk.write(h, "h", 1), 0);
  EXPECT_EQ(disk.close(h), 0);
  EXPECT_EQ(dir.read("out"), "abcde");
  disk.open_read(dir.at("out"));
  EXPECT_EQ(opened, 1);
}

}  // namespace
