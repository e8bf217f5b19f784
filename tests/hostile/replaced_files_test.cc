// What a replaced file keeps, provoked for real through the built binary:
// its extended attributes and access ACL (set with setfattr and setfacl,
// read back with getfattr and getfacl), the refusal to replace a file whose
// ACL cannot be kept, and under -p the times of the source.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "hostile/binary_run.h"
#include "platform/file_attributes.h"
#include "platform/real_disk.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/shell.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

const std::string kGif =
    GifBytes::header().comment("old comment").image().trailer().str();
const std::string kCopy =
    GifBytes::header().comment("N").image().trailer().str();

/// getfacl's entries of path, one a line, without the header.
std::string acl_of(const std::string& path) {
  return command_output("getfacl -cp " + shell_quote(path) + " 2>/dev/null");
}

/// getfattr's dump of the user attributes of path, without the header.
std::string user_attributes_of(const std::string& path) {
  return command_output("getfattr -d --absolute-names " + shell_quote(path) +
                        " 2>/dev/null | tail -n +2");
}

class ReplacedFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("setfacl") || !have_tool("getfacl") ||
        !have_tool("setfattr") || !have_tool("getfattr")) {
      GTEST_SKIP() << "needs acl and attr (setfacl, getfacl, setfattr, "
                      "getfattr)";
    }
  }

  /// Writes a GIF named name with the trial's ACL and attribute; false
  /// when the file system refuses them.
  bool decorated_gif(const std::string& name) {
    const std::string path = dir_.write(name, kGif);
    chmod(path.c_str(), 0644);
    const std::string q = shell_quote(path);
    return std::system(("setfacl -m u:nobody:rw " + q +
                        " 2>/dev/null && "
                        "setfattr -n user.tag -v hello " +
                        q + " 2>/dev/null")
                           .c_str()) == 0;
  }

  BinaryRun picnote(const std::vector<std::string>& args) {
    RunOptions options;
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  TempDir dir_;
};

/// The ACL setfacl -m u:nobody:rw gives a 0644 file: its mask (rw) is wider
/// than the owning group's entry (r), so a plain mode left in its place
/// would show group rw.
const char kTrialAcl[] =
    "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::r--\n\n";

TEST_F(ReplacedFiles, KeepTheirAttributesAndAcl) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
  };
  for (const Case& c :
       {Case{"in place", {"/c", "--in-place", "s.gif", "--comment", "N"}},
        Case{"a copy over an existing file",
             {"/c", "in.gif", "s.gif", "--overwrite", "--comment", "N"}}}) {
    SCOPED_TRACE(c.label);
    dir_.write("in.gif", kGif);
    if (!decorated_gif("s.gif")) {
      GTEST_SKIP() << "the file system of " << dir_.path()
                   << " refuses ACLs or user attributes";
    }
    ASSERT_EQ(acl_of(dir_.at("s.gif")), kTrialAcl);
    const BinaryRun run = picnote(c.args);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(dir_.read("s.gif"), kCopy);
    EXPECT_EQ(acl_of(dir_.at("s.gif")), kTrialAcl);
    EXPECT_EQ(user_attributes_of(dir_.at("s.gif")), "user.tag=\"hello\"\n\n");
    EXPECT_EQ(dir_.names(), "in.gif s.gif");
  }
}

TEST_F(ReplacedFiles, AFileWithoutAnAclGetsNoneFromItsDirectory) {
  // A default ACL on the directory would give the new file one that the
  // file it replaces did not have.
  dir_.mkdir("d");
  const std::string plain = dir_.write("d/s.gif", kGif);
  chmod(plain.c_str(), 0600);
  if (std::system(("setfacl -d -m u:nobody:rwx " + shell_quote(dir_.at("d")) +
                   " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "cannot set a default ACL here";
  }
  const BinaryRun run =
      picnote({"/c", "--in-place", "d/s.gif", "--comment", "N"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir_.read("d/s.gif"), kCopy);
  EXPECT_EQ(acl_of(dir_.at("d/s.gif")),
            "user::rw-\ngroup::---\nother::---\n\n");
}

TEST_F(ReplacedFiles, InADirectoryWithADefaultAclTheCopyHasTheOldFilesAcl) {
  // A run through a directory without a default ACL and then one with it:
  // what the first told is not taken for the second by the one thread.
  for (const char* name : {"a", "b"}) dir_.mkdir(name);
  if (!decorated_gif("b/s.gif") || !decorated_gif("a/s.gif")) {
    GTEST_SKIP() << "no ACLs or user attributes here";
  }
  const std::string plain = dir_.write("b/t.gif", kGif);
  chmod(plain.c_str(), 0600);
  if (std::system(("setfacl -d -m u:nobody:rwx,g::rwx " +
                   shell_quote(dir_.at("b")) + " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "cannot set a default ACL here";
  }
  const BinaryRun run =
      picnote({"-j", "1", "-r", "/c", "--in-place", "*.gif", "--comment", "N"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  for (const char* name : {"a/s.gif", "b/s.gif", "b/t.gif"}) {
    EXPECT_EQ(dir_.read(name), kCopy) << name;
  }
  for (const char* name : {"a/s.gif", "b/s.gif"}) {
    EXPECT_EQ(acl_of(dir_.at(name)), kTrialAcl) << name;
    EXPECT_EQ(user_attributes_of(dir_.at(name)), "user.tag=\"hello\"\n\n")
        << name;
  }
  EXPECT_EQ(acl_of(dir_.at("b/t.gif")),
            "user::rw-\ngroup::---\nother::---\n\n");
  EXPECT_EQ(dir_.names("a"), "s.gif");
  EXPECT_EQ(dir_.names("b"), "s.gif t.gif");
}

/// The RealDisk on a file system that takes some attributes and refuses
/// others, as one without ACLs does.
class RefusingDisk : public RealDisk {
 public:
  explicit RefusingDisk(std::string refused) : refused_(std::move(refused)) {}

 protected:
  int set_attribute(int fd, const char* name, const void* value,
                    std::size_t size) override {
    if (refused_ == name) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return RealDisk::set_attribute(fd, name, value, size);
  }

 private:
  std::string refused_;
};

TEST_F(ReplacedFiles, AFileWhoseAclCannotBeKeptIsNotReplaced) {
  if (!decorated_gif("a.gif")) GTEST_SKIP() << "no ACLs here";
  dir_.write("b.gif", kGif);  // no ACL: replaced all the same
  ScreenConsole screen;
  RefusingDisk disk(kAccessAclAttribute);
  EXPECT_EQ(
      run_picnote({"/c", "--in-place", dir_.at("*.gif"), "--comment", "N"},
                  screen, disk),
      2);
  EXPECT_EQ(dir_.read("a.gif"), kGif);
  EXPECT_EQ(acl_of(dir_.at("a.gif")), kTrialAcl);
  EXPECT_EQ(dir_.read("b.gif"), kCopy);
  EXPECT_EQ(dir_.names(), "a.gif b.gif");
  const std::string line =
      "Error opening destination GIF file " + dir_.at("a.gif") +
      ": its access ACL cannot be kept (Operation not supported), so the "
      "file was left as it was\n";
  EXPECT_NE(screen.transcript().find(line), std::string::npos)
      << screen.transcript();
}

TEST_F(ReplacedFiles, AnotherAttributeThatCannotBeKeptIsToldAndTheRunGoesOn) {
  if (!decorated_gif("a.gif")) GTEST_SKIP() << "no user attributes here";
  ScreenConsole screen;
  RefusingDisk disk("user.tag");
  EXPECT_EQ(
      run_picnote({"/c", "--in-place", dir_.at("a.gif"), "--comment", "N"},
                  screen, disk),
      2);
  EXPECT_EQ(dir_.read("a.gif"), kCopy);
  EXPECT_EQ(acl_of(dir_.at("a.gif")), kTrialAcl);
  EXPECT_EQ(user_attributes_of(dir_.at("a.gif")), "");
  const std::string line = "picnote: " + dir_.at("a.gif") +
                           ": the attribute user.tag could not be kept: "
                           "Operation not supported\n";
  EXPECT_NE(screen.transcript().find(line), std::string::npos)
      << screen.transcript();
}

// --------------------------------------------------------------- --preserve

/// Access and modification times, to the nanosecond.
struct Times {
  timespec access{}, modified{};
  bool operator==(const Times& o) const {
    return access.tv_sec == o.access.tv_sec &&
           access.tv_nsec == o.access.tv_nsec &&
           modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

Times times_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {st.st_atim, st.st_mtim};
}

std::ostream& operator<<(std::ostream& out, const Times& t) {
  return out << "atime " << t.access.tv_sec << "." << t.access.tv_nsec
             << ", mtime " << t.modified.tv_sec << "." << t.modified.tv_nsec;
}

TEST_F(ReplacedFiles, PreserveKeepsTheSourceTimesWithoutItTheyAreNew) {
  const Times old{{1000000000, 123456789}, {999999000, 987654321}};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* written;
  };
  for (bool preserve : {true, false}) {
    for (const Case& c :
         {Case{
              "copy", {"/c", "in.gif", "out.gif", "--comment", "N"}, "out.gif"},
          Case{"in place",
               {"/c", "--in-place", "in.gif", "--comment", "N"},
               "in.gif"},
          Case{"text file", {"/e", "in.gif", "in.txt"}, "in.txt"}}) {
      SCOPED_TRACE(std::string(c.label) + (preserve ? " with -p" : ""));
      const std::string in = dir_.write("in.gif", kGif);
      const timespec set[2] = {old.access, old.modified};
      ASSERT_EQ(utimensat(AT_FDCWD, in.c_str(), set, 0), 0);
      std::vector<std::string> args = c.args;
      if (preserve) args.push_back("-p");
      const BinaryRun run = picnote(args);
      EXPECT_EQ(run.exit_status, 0) << describe(run);
      const Times got = times_of(dir_.at(c.written));
      if (preserve) {
        EXPECT_EQ(got, old);
      } else {
        EXPECT_GT(got.modified.tv_sec, old.modified.tv_sec + 1000) << got;
      }
      unlink(dir_.at("out.gif").c_str());
      unlink(dir_.at("in.txt").c_str());
    }
  }
}

// ------------------------------- owner, set-id bits and file capabilities

/// The command that runs a program as uid and gid 1234 without groups, or
/// empty when this machine cannot do that (not root, no setpriv, or the
/// binary out of that user's reach).
std::vector<std::string> as_user_1234() {
  if (geteuid() != 0 || !have_tool("setpriv") ||
      !others_can_reach(PICNOTE_BINARY)) {
    return {};
  }
  return {"setpriv", "--reuid=1234", "--regid=1234", "--clear-groups"};
}

struct Owned {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owned&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Owned& o) {
  return os << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Owned owned(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

/// A folder d/ of GIFs that another user may reach, for runs in place.
class ReplacedOwnFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    if (!others_can_reach(dir_.path())) {
      GTEST_SKIP() << "other users cannot reach " << dir_.path();
    }
    dir_.mkdir("d");
  }

  std::string gif(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
    std::string path = dir_.write("d/" + name, kGif);
    EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  BinaryRun in_place(const char* workers,
                     const std::vector<std::string>& wrapper = {}) {
    RunOptions options;
    options.dir = dir_.path();
    options.wrapper = wrapper;
    return run_binary(
        {"-q", "-j", workers, "/c", "--in-place", "d/*.gif", "--comment", "N"},
        options);
  }

  TempDir dir_;
};

// A user's own set-id files keep their bits: the mode is set after the last
// write, which would clear them for a process without the privilege.
TEST_F(ReplacedOwnFiles, AUsersOwnSetIdFilesKeepTheirBits) {
  const std::vector<std::string> wrapper = as_user_1234();
  if (wrapper.empty()) GTEST_SKIP() << "cannot run the binary as uid 1234";
  ASSERT_EQ(chown(dir_.at("d").c_str(), 1234, 1234), 0);
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    const std::map<std::string, mode_t> modes = {
        {"a.gif", 04755}, {"b.gif", 02755}, {"c.gif", 06750}, {"d.gif", 0640}};
    for (const auto& [name, mode] : modes) gif(name, 1234, 1234, mode);
    const BinaryRun run = in_place(workers, wrapper);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.err, "") << describe(run);
    for (const auto& [name, mode] : modes) {
      EXPECT_EQ(dir_.read("d/" + name), kCopy) << name;
      EXPECT_EQ(owned(dir_.at("d/" + name)), (Owned{1234, 1234, mode})) << name;
    }
    EXPECT_EQ(dir_.names("d"), "a.gif b.gif c.gif d.gif");
  }
}

// Another user's file in a folder one may write is replaced by a copy of
// one's own: said in a line, not done silently; the bits stay but for the
// set-id ones, which belong to the owner.
TEST_F(ReplacedOwnFiles, AnOwnerThatCannotBeKeptIsTold) {
  const std::vector<std::string> wrapper = as_user_1234();
  if (wrapper.empty()) GTEST_SKIP() << "cannot run the binary as uid 1234";
  ASSERT_EQ(chmod(dir_.at("d").c_str(), 0777), 0);
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    gif("a.gif", 1234, 1234, 0644);
    gif("b.gif", 0, 0, 0666);
    gif("c.gif", 4321, 1234, 04666);
    const BinaryRun run = in_place(workers, wrapper);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(run.err,
              "picnote: d/b.gif: its owner, uid 0, and group, gid 0, could "
              "not be kept (Operation not permitted); it is uid 1234's now\n"
              "picnote: d/c.gif: its owner, uid 4321, could not be kept "
              "(Operation not permitted); it is uid 1234's now\n")
        << describe(run);
    EXPECT_EQ(owned(dir_.at("d/a.gif")), (Owned{1234, 1234, 0644}));
    EXPECT_EQ(owned(dir_.at("d/b.gif")), (Owned{1234, 1234, 0666}));
    EXPECT_EQ(owned(dir_.at("d/c.gif")), (Owned{1234, 1234, 0666}));
    for (const char* name : {"a.gif", "b.gif", "c.gif"}) {
      EXPECT_EQ(dir_.read(std::string("d/") + name), kCopy) << name;
    }
    EXPECT_EQ(dir_.names("d"), "a.gif b.gif c.gif");
  }
}

// File capabilities, which every write drops, are set again after the last
// one, as cp -a keeps them; so are root's set-id bits and another owner.
TEST_F(ReplacedOwnFiles, KeepTheirFileCapabilitiesOwnerAndSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may set file capabilities";
  if (!have_tool("setcap") || !have_tool("getcap")) {
    GTEST_SKIP() << "needs setcap and getcap (libcap2-bin)";
  }
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    const std::string a = gif("a.gif", 0, 0, 0755);
    const std::string b = gif("b.gif", 4321, 8765, 06755);
    if (std::system(("setcap cap_net_raw+ep " + shell_quote(a) +
                     " && setcap cap_chown,cap_kill=eip " + shell_quote(b))
                        .c_str()) != 0) {
      GTEST_SKIP() << "the file system refuses file capabilities";
    }
    const std::string caps_before = command_output(
        "cd " + shell_quote(dir_.at("d")) + " && getcap a.gif b.gif");
    ASSERT_NE(caps_before, "");
    const BinaryRun run = in_place(workers);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.err, "") << describe(run);
    EXPECT_EQ(command_output("cd " + shell_quote(dir_.at("d")) +
                             " && getcap a.gif b.gif"),
              caps_before);
    EXPECT_EQ(owned(a), (Owned{0, 0, 0755}));
    EXPECT_EQ(owned(b), (Owned{4321, 8765, 06755}));
    EXPECT_EQ(dir_.read("d/a.gif"), kCopy);
    EXPECT_EQ(dir_.read("d/b.gif"), kCopy);
    EXPECT_EQ(dir_.names("d"), "a.gif b.gif");
  }
}

// ------------------------------------- a file's own refusal to be written

const char kDenied[] =
    "Error opening destination GIF file d/a.gif: Permission denied\n"
    "picnote: d/a.gif: Permission denied\n";
const char kNotPermitted[] =
    "Error opening destination GIF file d/a.gif: Operation not permitted\n"
    "picnote: d/a.gif: Operation not permitted\n";

// Replacing never gets round a file's refusal to be written, whether its
// owner's bits and the process's privilege tell it or the kernel is asked
// (another owner's bits): refused as the kernel refuses it, the file as it
// was; where the process may write the file, it is replaced.
TEST_F(ReplacedOwnFiles, InPlaceAFilesOwnRefusalToBeWrittenStands) {
  const std::vector<std::string> user = as_user_1234();
  if (user.empty()) GTEST_SKIP() << "cannot run the binary as uid 1234";
  const std::vector<std::string> root_without_override = {
      "setpriv", "--bounding-set=-dac_override", "--"};
  ASSERT_EQ(chmod(dir_.at("d").c_str(), 0777), 0);
  struct Case {
    const char* what;
    std::vector<std::string> wrapper;
    Owned file;
    const char* err;
  } cases[] = {
      {"own file, owner may write", user, {1234, 1234, 0644}, ""},
      {"own file, owner may not write", user, {1234, 1234, 0464}, kDenied},
      {"another's file, others may not write",
       user,
       {4321, 4321, 0644},
       kDenied},
      {"root's own read-only file, overridden", {}, {0, 0, 0444}, ""},
      {"another's private file, overridden by root",
       {},
       {4321, 8765, 0400},
       ""},
      {"root's own read-only file, without the override",
       root_without_override,
       {0, 0, 0444},
       kDenied},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (have_tool("unshare")) {
    // Root of a user namespace that maps root alone: the override does not
    // reach a file of an id it does not map.
    all.push_back({"another's file, root of a namespace without its owner",
                   {"unshare", "--user", "--map-root-user", "--"},
                   {4321, 4321, 0644},
                   kDenied});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    gif("a.gif", c.file.uid, c.file.gid, c.file.mode);
    const BinaryRun run = in_place("1", c.wrapper);
    const bool replaced = std::string(c.err).empty();
    EXPECT_EQ(run.exit_status, replaced ? 0 : 2) << describe(run);
    EXPECT_EQ(run.err, c.err) << describe(run);
    EXPECT_EQ(dir_.read("d/a.gif"), replaced ? kCopy : kGif);
    EXPECT_EQ(owned(dir_.at("d/a.gif")), c.file);
    EXPECT_EQ(dir_.names("d"), "a.gif");
    unlink(dir_.at("d/a.gif").c_str());
  }
}

// An immutable file is refused as a write to it is, before a copy is
// made; an append-only one is refused by the rename, as it always was.
TEST_F(ReplacedOwnFiles, InPlaceImmutableAndAppendOnlyFilesStay) {
  if (!have_tool("chattr")) GTEST_SKIP() << "needs chattr (e2fsprogs)";
  struct Case {
    const char* flag;
    int status;
    const char* err;
  } cases[] = {
      {"i", 2, kNotPermitted},
      {"a", 1, "picnote: d/a.gif: write failed: Operation not permitted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const std::string path = gif("a.gif", geteuid(), getegid(), 0644);
    const std::string set = "chattr +" + std::string(c.flag) + " " +
                            shell_quote(path) + " 2>/dev/null";
    if (std::system(set.c_str()) != 0) {
      GTEST_SKIP() << "chattr +" << c.flag << " is not permitted here";
    }
    const BinaryRun run = in_place("1");
    std::system(
        ("chattr -" + std::string(c.flag) + " " + shell_quote(path)).c_str());
    EXPECT_EQ(run.exit_status, c.status) << describe(run);
    EXPECT_EQ(run.err, c.err) << describe(run);
    EXPECT_EQ(dir_.read("d/a.gif"), kGif);
    EXPECT_EQ(dir_.names("d"), "a.gif");
    unlink(path.c_str());
  }
}

// On a read-only file system the file the owner's bits let be written is
// refused as the kernel refuses it.
TEST_F(ReplacedOwnFiles, InPlaceAFileOnAReadOnlyFileSystemStays) {
  SmallTmpfs tmpfs(dir_.at("d"));
  if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.why();
  const std::string path = gif("a.gif", geteuid(), getegid(), 0644);
  ASSERT_EQ(mount("tmpfs", dir_.at("d").c_str(), "tmpfs",
                  MS_REMOUNT | MS_RDONLY, nullptr),
            0)
      << std::strerror(errno);
  const BinaryRun run = in_place("1");
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err,
            "Error opening destination GIF file d/a.gif: Read-only file "
            "system\npicnote: d/a.gif: Read-only file system\n")
      << describe(run);
  EXPECT_EQ(dir_.read("d/a.gif"), kGif);
  EXPECT_EQ(dir_.names("d"), "a.gif");
}

}  // namespace
