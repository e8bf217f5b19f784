// What a replaced file keeps, provoked for real through the built binary:
// its extended attributes and access ACL (set with setfattr and setfacl,
// read back with getfattr and getfacl), the refusal to replace a file whose
// ACL cannot be kept, and under -p the times of the source.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "hostile/binary_run.h"
#include "platform/file_attributes.h"
#include "platform/real_disk.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/shell.h"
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

}  // namespace
