#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/faulty_disk.h"
#include "support/pattern_bytes.h"
#include "support/temp_dir.h"

namespace {

class DevFull : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    h_ = disk_.create("/dev/full", -1);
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

TEST(RealDisk, CreateOnFifoWithoutReaderFails) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  RealDisk disk;
  EXPECT_EQ(disk.create(dir.at("fifo"), -1), -1);
  EXPECT_EQ(disk.last_error(), "No such device or address");
}

TEST(RealDisk, EmptyFileStartsTheFileAnew) {
  // Old bytes still in the buffer, partly written out, or all written out.
  for (std::size_t before :
       {std::size_t{0}, std::size_t{10}, RealDisk::kWriteBufferSize + 5000,
        3 * RealDisk::kWriteBufferSize}) {
    TempDir dir;
    RealDisk disk;
    Handle h = disk.create(dir.at("out"), -1);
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
  Handle h = disk.create(dir.at("fifo"), -1);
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

/// Writes bytes to a file created through disk and closes it; the close's
/// result.
int create_with(RealDisk& disk, const std::string& name,
                const std::string& bytes, Handle mode_of = -1) {
  Handle h = disk.create(name, mode_of);
  if (h == -1) return -2;
  if (disk.write(h, bytes.data(), bytes.size()) !=
      static_cast<long>(bytes.size()))
    return -3;
  return disk.close(h);
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

/// Sets the umask for the scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(RealDiskReplace, OldFileStaysUntilTheCloseAndTheWriteIsHidden) {
  TempDir dir;
  dir.write("out.gif", "old bytes");
  struct stat before {};
  ASSERT_EQ(stat(dir.at("out.gif").c_str(), &before), 0);
  RealDisk disk;
  Handle h = disk.create(dir.at("out.gif"), -1);
  ASSERT_NE(h, -1);
  ASSERT_EQ(disk.write(h, "new", 3), 3);
  ASSERT_EQ(disk.length(h), 3) << "the bytes reached the temporary file";
  EXPECT_EQ(dir.read("out.gif"), "old bytes");
  std::string names = dir.names();
  EXPECT_TRUE(std::regex_match(
      names, std::regex(R"(\.out\.gif\.picnote-[A-Za-z0-9]{6} out\.gif)")))
      << names;
  ASSERT_EQ(disk.close(h), 0);
  EXPECT_EQ(dir.read("out.gif"), "new");
  EXPECT_EQ(dir.names(), "out.gif");
  struct stat after {};
  ASSERT_EQ(stat(dir.at("out.gif").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the name";
}

TEST(RealDiskReplace, AFailedOrUnfinishedWriteLeavesTheOldFile) {
  struct Case {
    const char* what;
    bool had_old;
    void (*end)(RealDisk&, Handle);
  } cases[] = {
      {"failed write, old file", true,
       [](RealDisk& d, Handle h) {
         d.fail_writes(h, ENOSPC);
         EXPECT_EQ(d.write(h, "more", 4), 0);
         EXPECT_EQ(d.close(h), -1);
         EXPECT_EQ(d.last_error(), "No space left on device");
       }},
      {"failed write, no old file", false,
       [](RealDisk& d, Handle h) {
         d.fail_writes(h, EIO);
         EXPECT_EQ(d.close(h), -1);
       }},
      {"never closed", true, [](RealDisk&, Handle) {}},
      {"never closed, no old file", false, [](RealDisk&, Handle) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.had_old) dir.write("out.gif", "old bytes");
    {
      RealDisk disk;
      Handle h = disk.create(dir.at("out.gif"), -1);
      ASSERT_NE(h, -1);
      ASSERT_EQ(disk.write(h, "partial", 7), 7);
      c.end(disk, h);
    }
    EXPECT_EQ(dir.read("out.gif"), c.had_old ? "old bytes" : "<missing>");
    EXPECT_EQ(dir.names(), c.had_old ? "out.gif" : "");
  }
}

TEST(RealDiskReplace, PermissionsOfNewAndReplacedFiles) {
  struct Case {
    const char* what;
    mode_t source;  ///< 0 for no source handle
    mode_t mask;
    mode_t old;  ///< 0 for no old file
    mode_t expected;
  } cases[] = {
      {"private source", 0600, 022, 0, 0600},
      {"ordinary source", 0644, 022, 0, 0644},
      {"umask narrows", 0666, 027, 0, 0640},
      {"executable source as cp", 0755, 022, 0, 0755},
      {"set-id bits are not copied", 04755, 022, 0, 0755},
      {"no source", 0, 022, 0, 0644},
      {"replaced file keeps its bits", 0644, 022, 0640, 0640},
      {"replaced file ignores the umask", 0600, 077, 0664, 0664},
      {"replaced private file", 0666, 0, 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string source = dir.write("src.gif", "GIF");
    ASSERT_EQ(chmod(source.c_str(), c.source), 0);
    std::string out = dir.at("out.gif");
    if (c.old) {
      dir.write("out.gif", "old");
      ASSERT_EQ(chmod(out.c_str(), c.old), 0);
    }
    RealDisk disk;
    Handle from = c.source ? disk.open_read(source) : Handle{-1};
    if (c.source) {
      ASSERT_NE(from, -1);
    }
    {
      Umask mask(c.mask);
      ASSERT_EQ(create_with(disk, out, "new", from), 0);
    }
    EXPECT_EQ(mode_of(out), c.expected);
    EXPECT_EQ(dir.read("out.gif"), "new");
  }
}

/// The RealDisk that says of every written file whether its close may
/// report a write error, as a file system like NFS's would, and counts the
/// files it was asked about.
class JudgedCloseDisk : public RealDisk {
 public:
  explicit JudgedCloseDisk(bool reports) : reports_(reports) {}
  int asked = 0;

 protected:
  bool close_may_report_write_errors(int /*fd*/, dev_t /*device*/) override {
    ++asked;
    return reports_;
  }

 private:
  bool reports_;
};

/// The names of the temporary files in dir, one a line.
std::string temporaries_in(const TempDir& dir) {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".picnote-") != std::string::npos) found += name + "\n";
  }
  return found;
}

TEST(RealDiskReplace, ACopyClosedBeforeOrAfterItsPutReplacesTheOldFileOnly) {
  for (bool reports : {true, false}) {
    SCOPED_TRACE(reports ? "closed before the put" : "closed after the put");
    TempDir dir;
    const std::string out = dir.write("out.gif", "old");
    JudgedCloseDisk disk(reports);
    ASSERT_EQ(create_with(disk, out, "new"), 0);
    EXPECT_EQ(disk.asked, 1);
    EXPECT_EQ(dir.read("out.gif"), "new");
    // A new file has not been looked at after its writes: closed first.
    ASSERT_EQ(create_with(disk, dir.at("fresh.gif"), "fresh"), 0);
    EXPECT_EQ(disk.asked, 1);
    EXPECT_EQ(dir.read("fresh.gif"), "fresh");
    // The temporary's name taken away before the close: the put fails,
    // and the file under the name stays.
    const Handle h = disk.create(out, -1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(disk.write(h, "newer", 5), 5);
    const std::string temporary = temporaries_in(dir);
    ASSERT_NE(temporary, "");
    ASSERT_EQ(unlink(dir.at(temporary.substr(0, temporary.size() - 1)).c_str()),
              0);
    EXPECT_EQ(disk.close(h), -1);
    EXPECT_EQ(disk.last_error(), "No such file or directory");
    EXPECT_EQ(dir.read("out.gif"), "new");
    EXPECT_EQ(dir.names(), "fresh.gif out.gif");
  }
}

TEST(RealDiskReplace, OwnerAndGroupOfAReplacedFileStay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  std::string out = dir.write("out.gif", "old");
  ASSERT_EQ(chown(out.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(out.c_str(), 06750), 0);
  RealDisk disk;
  ASSERT_EQ(create_with(disk, out, "new"), 0);
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_EQ(st.st_mode & 07777, 06750u) << "set-id bits after the chown";
  EXPECT_EQ(dir.read("out.gif"), "new");
}

/// Creates name over a file that refuses writing; 0 when the create was
/// refused as "Permission denied" and nothing was made.
int create_over_read_only(const std::string& name) {
  RealDisk disk;
  if (disk.create(name, -1) != -1) return 1;
  return disk.last_error() == "Permission denied" ? 0 : 2;
}

TEST(RealDiskReplace, AFileThatRefusesWritesIsNotReplaced) {
  TempDir dir;
  std::string out = dir.write("out.gif", "old");
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(create_over_read_only(out), 0);
  } else {
    // Root may write any file: the refusal is seen by another user, in a
    // child that gives up root.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const uid_t nobody = 65534;
      if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
      _exit(create_over_read_only(out));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: other error, 3: "
                                         "could not give up root";
  }
  EXPECT_EQ(dir.read("out.gif"), "old");
  EXPECT_EQ(dir.names(), "out.gif");
}

TEST(RealDiskReplace, ALinkNamedAsDestinationHasItsTargetReplaced) {
  struct Case {
    const char* what;
    std::string link_text;  ///< relative to the directory "links"
    std::string target;     ///< the file that must get the bytes
    bool old_target;
  } cases[] = {
      {"relative link", "../data/pic.gif", "data/pic.gif", true},
      {"link to a link", "hop.gif", "data/pic.gif", true},
      {"absolute link", "", "data/pic.gif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.mkdir("links");
    dir.mkdir("data");
    if (c.old_target) dir.write(c.target, "old");
    ASSERT_EQ(symlink("../data/pic.gif", dir.at("links/hop.gif").c_str()), 0);
    std::string text = c.link_text.empty() ? dir.at(c.target) : c.link_text;
    std::string link = dir.at("links/link.gif");
    ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
    RealDisk disk;
    ASSERT_EQ(create_with(disk, link, "new"), 0);
    EXPECT_EQ(dir.read(c.target), "new");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(dir.names("links"), "hop.gif link.gif");
    EXPECT_EQ(dir.names("data"), c.old_target ? "pic.gif" : "new.gif")
        << "leftover";
  }
}

// Whoever may make the link would choose where the file goes: a link to
// nothing is no free name, however it is reached.
TEST(RealDiskReplace, ALinkToNothingIsKeptAndNoFileIsMadeAtItsFarEnd) {
  for (const char* text : {"../data/new.gif", "hop.gif"}) {
    SCOPED_TRACE(text);
    TempDir dir;
    dir.mkdir("links");
    dir.mkdir("data");
    ASSERT_EQ(symlink("../data/new.gif", dir.at("links/hop.gif").c_str()), 0);
    const std::string link = dir.at("links/link.gif");
    ASSERT_EQ(symlink(text, link.c_str()), 0);
    RealDisk disk;
    ReplaceRule any;
    any.any_file = true;
    EXPECT_EQ(disk.create_guarded(link, -1, any), -1);
    EXPECT_EQ(disk.last_kept(), KeptFile::kLinkToNothing);
    EXPECT_EQ(disk.create(link, -1), -1);
    EXPECT_EQ(dir.names("data"), "");
    EXPECT_EQ(dir.names("links"), "hop.gif link.gif");
  }
}

TEST(RealDiskReplace, WhatIsNoRegularFileIsWrittenStraightThrough) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  int reader = open(dir.at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // An open file handed over as /proc/self/fd/N (as /dev/stdout is) is
  // written in place: its name is not the run's to replace.
  std::string held = dir.write("held.txt", "old contents");
  int held_fd = open(held.c_str(), O_WRONLY);
  ASSERT_GE(held_fd, 0);
  struct stat held_before {};
  ASSERT_EQ(fstat(held_fd, &held_before), 0);
  RealDisk disk;
  EXPECT_EQ(create_with(disk, dir.at("fifo"), "through"), 0);
  EXPECT_EQ(create_with(disk, "/dev/null", "gone"), 0);
  EXPECT_EQ(
      create_with(disk, "/proc/self/fd/" + std::to_string(held_fd), "in place"),
      0);
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  struct stat st {};
  ASSERT_EQ(lstat(dir.at("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat(held.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, held_before.st_ino);
  EXPECT_EQ(dir.read("held.txt"), "in place");
  EXPECT_EQ(dir.names(), "fifo held.txt");
  close(reader);
  close(held_fd);
}

TEST(RealDiskReplace, ALongNameGetsATemporaryNameTheSystemTakes) {
  TempDir dir;
  std::string name(250, 'n');
  dir.write(name, "old");
  RealDisk disk;
  Handle h = disk.create(dir.at(name), -1);
  ASSERT_NE(h, -1) << disk.last_error();
  ASSERT_EQ(disk.write(h, "new", 3), 3);
  std::string names = dir.names();
  EXPECT_EQ(names.find('.'), 0u) << names;
  ASSERT_EQ(disk.close(h), 0);
  EXPECT_EQ(dir.read(name), "new");
  EXPECT_EQ(dir.names(), name);
}

}  // namespace
