// RealDisk's reads at the end of a file: a short read that ends at the size
// the open looked at is the end, and nothing more is asked of the system; a
// file that grew after that look is read whole all the same, and a file
// whose look tells no size (/proc) is read until a read says it ends. And
// the look at a source before it is read (identify_to_read): the open it
// takes is the one the read gets.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/real_disk.h"
#include "support/pattern_bytes.h"
#include "support/temp_dir.h"

namespace {

/// Adds bytes to the end of the file at path, as another program would.
void append_to(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

/// Everything the disk gives of the file, read until it says the end.
std::string read_to_end(RealDisk& disk, Handle h) {
  std::string got;
  char piece[4096];
  for (long n; (n = disk.read(h, piece, sizeof piece)) > 0;) {
    got.append(piece, static_cast<std::size_t>(n));
  }
  return got;
}

struct EndCase {
  const char* label;
  /// Brings the reads to the end of a file of size bytes.
  std::function<void(RealDisk&, Handle, std::size_t)> reach_end;
  /// The largest file it reads to its end (a far skip seeks instead).
  std::size_t largest;
  /// The bytes stepped over stay in the buffer, for a seek back.
  bool keeps_bytes;
};

// Bytes added once the end was read are past that end: were they read, the
// reader would have asked the system again.
TEST(RealDiskReadsEnd, AskNothingMoreOnceAShortReadEndsAtTheSizeLookedAt) {
  const EndCase cases[] = {
      {"read",
       [](RealDisk& disk, Handle h, std::size_t size) {
         std::string got(size + 100, '\0');
         EXPECT_EQ(disk.read(h, got.data(), got.size()),
                   static_cast<long>(size));
       },
       RealDisk::kReadAhead + 5000, true},
      {"peek",
       [](RealDisk& disk, Handle h, std::size_t size) {
         const std::uint8_t* data = nullptr;
         EXPECT_EQ(disk.peek(h, data, size + 100), static_cast<long>(size));
         EXPECT_EQ(disk.skip(h, size), static_cast<long>(size));
       },
       954, true},
      {"skip",
       [](RealDisk& disk, Handle h, std::size_t size) {
         EXPECT_EQ(disk.skip(h, size + 100), static_cast<long>(size));
       },
       954, false},
  };
  for (const EndCase& c : cases) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{954}, RealDisk::kReadAhead + 5000}) {
      if (size > c.largest) continue;
      SCOPED_TRACE(std::string(c.label) + " of " + std::to_string(size));
      TempDir dir;
      dir.write("f.gif", pattern_bytes(size));
      RealDisk disk;
      const Handle h = disk.open_read(dir.at("f.gif"));
      ASSERT_NE(h, -1);
      c.reach_end(disk, h, size);
      append_to(dir.at("f.gif"), "added later");
      EXPECT_EQ(read_to_end(disk, h), "");
      // A seek back among the bytes still buffered finds them, and the same
      // end.
      if (c.keeps_bytes && size > 0 && size < RealDisk::kReadAhead) {
        ASSERT_EQ(disk.seek(h, size - 1), 0);
        EXPECT_EQ(read_to_end(disk, h), pattern_bytes(size).substr(size - 1));
      }
      const std::uint8_t* data = nullptr;
      EXPECT_EQ(disk.peek(h, data, 1), 0);
      EXPECT_EQ(disk.close(h), 0);
    }
  }
}

TEST(RealDiskReadsEnd, AFileThatGrewAfterItsLookIsReadWhole) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{954}, RealDisk::kReadAhead,
        RealDisk::kReadAhead + 5000, RealDisk::kReadBufferSize}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string first = pattern_bytes(size);
    const std::string added = pattern_bytes(3000).substr(7, 2000);
    dir.write("f.gif", first);
    RealDisk disk;
    const Handle h = disk.open_read(dir.at("f.gif"));
    ASSERT_NE(h, -1);
    append_to(dir.at("f.gif"), added);
    EXPECT_TRUE(read_to_end(disk, h) == first + added) << "bytes differ";
    EXPECT_EQ(disk.close(h), 0);
  }
}

// Read whole, widely or not: a full read at the size looked at is no end.
TEST(RealDiskReadsEnd, AFileGrownAfterAFullReadToItsSizeIsReadOn) {
  TempDir dir;
  const std::string first = pattern_bytes(RealDisk::kReadBufferSize);
  dir.write("f.gif", first);
  RealDisk disk;
  const Handle h = disk.open_read(dir.at("f.gif"));
  ASSERT_NE(h, -1);
  disk.read_ahead_widely(h);
  std::string got(first.size(), '\0');
  ASSERT_EQ(disk.read(h, got.data(), got.size()),
            static_cast<long>(first.size()));
  append_to(dir.at("f.gif"), "added");
  EXPECT_EQ(read_to_end(disk, h), "added");
  EXPECT_EQ(disk.close(h), 0);
}

// Its look says 0 bytes, and /proc/self/maps gives a page or so a read:
// a short read there is not the end.
TEST(RealDiskReadsEnd, AProcFileLookedAtAsEmptyIsReadWhole) {
  struct ProcCase {
    const char* path;
    const char* near_end;  ///< A text of its last lines.
  };
  for (const ProcCase& c : {ProcCase{"/proc/self/status", "\nPid:"},
                            ProcCase{"/proc/self/maps", "[stack]"}}) {
    SCOPED_TRACE(c.path);
    RealDisk disk;
    const Handle h = disk.open_read(c.path);
    if (h == -1) GTEST_SKIP() << "no /proc here";
    const std::string text = read_to_end(disk, h);
    EXPECT_TRUE(text.ends_with("\n")) << text;
    EXPECT_NE(text.find(c.near_end), std::string::npos) << text;
    EXPECT_EQ(disk.close(h), 0);
  }
}

FileIdentity identity_by_name(const std::string& path) {
  RealDisk disk;
  FileIdentity identity;
  EXPECT_TRUE(disk.identify(path, identity)) << path;
  return identity;
}

// The file looked at is the file read, whatever comes under the name
// between the look and the read.
TEST(RealDiskOpenAhead, TheOpenReadOfTheNameGetsTheFileLookedAt) {
  TempDir dir;
  dir.write("f.gif", "the file looked at");
  dir.write("other.gif", "put there meanwhile");
  const FileIdentity looked_at = identity_by_name(dir.at("f.gif"));
  RealDisk disk;
  FileIdentity identity;
  ASSERT_TRUE(disk.identify_to_read(dir.at("f.gif"), identity));
  EXPECT_EQ(identity, looked_at);
  ASSERT_EQ(std::rename(dir.at("other.gif").c_str(), dir.at("f.gif").c_str()),
            0);
  const Handle h = disk.open_read(dir.at("f.gif"));
  ASSERT_NE(h, -1);
  FileIdentity opened;
  ASSERT_TRUE(disk.identify_open(h, opened));
  EXPECT_EQ(opened, looked_at);
  EXPECT_EQ(read_to_end(disk, h), "the file looked at");
  EXPECT_EQ(disk.close(h), 0);
  // Taken once: the next open of the name opens what is there now.
  const Handle again = disk.open_read(dir.at("f.gif"));
  ASSERT_NE(again, -1);
  EXPECT_EQ(read_to_end(disk, again), "put there meanwhile");
  EXPECT_EQ(disk.close(again), 0);
}

// An open no read of its name took is closed by let_go_of_opened_ahead, or
// by the next look: every slot is free again for the files after it.
TEST(RealDiskOpenAhead, AnOpenNoReadTookIsClosed) {
  TempDir dir;
  dir.write("f.gif", "looked at");
  dir.write("g.gif", "looked at next");
  for (const bool looked_again : {false, true}) {
    SCOPED_TRACE(looked_again ? "another look" : "let go");
    RealDisk disk;
    FileIdentity identity;
    ASSERT_TRUE(disk.identify_to_read(dir.at("f.gif"), identity));
    if (looked_again) {
      ASSERT_TRUE(disk.identify_to_read(dir.at("g.gif"), identity));
      EXPECT_EQ(identity, identity_by_name(dir.at("g.gif")));
    }
    disk.let_go_of_opened_ahead();
    std::vector<Handle> handles;
    for (std::size_t i = 0; i < RealDisk::kSlots; ++i) {
      handles.push_back(disk.open_read(dir.at("f.gif")));
      EXPECT_NE(handles.back(), -1) << i;
    }
    for (const Handle h : handles) {
      if (h != -1) {
        EXPECT_EQ(disk.close(h), 0);
      }
    }
  }
}

// What cannot be opened, or is no regular file, is known by its name as
// identify knows it, and its read opens (and refuses) it as before.
TEST(RealDiskOpenAhead, WhatIsNoFileToReadIsLookedAtByName) {
  TempDir dir;
  dir.mkdir("folder");
  const std::string fifo = dir.at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RealDisk disk;
  FileIdentity identity;
  EXPECT_FALSE(disk.identify_to_read(dir.at("missing.gif"), identity));
  EXPECT_EQ(disk.last_error(), "No such file or directory");
  for (const std::string& path : {dir.at("folder"), fifo}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(disk.identify_to_read(path, identity));
    EXPECT_EQ(identity, identity_by_name(path));
    EXPECT_EQ(disk.open_read(path), -1);
  }
  EXPECT_EQ(disk.last_error(), "Not a regular file");
}

}  // namespace
