#include "platform/file_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// An ACL in the kernel's encoding for a file with owner rw, the user
/// nobody rw, owning group r, mask rw, others r: what setfacl -m u:nobody:rw
/// gives a 0644 file, and a mask wider than the group entry.
std::string acl_with_wide_mask(const std::string& path) {
  if (std::system(
          ("setfacl -m u:nobody:rw " + shell_quote(path) + " 2>/dev/null")
              .c_str()) != 0) {
    return {};
  }
  std::string value(256, '\0');
  const ssize_t got =
      getxattr(path.c_str(), kAccessAclAttribute, value.data(), value.size());
  if (got <= 0) return {};
  value.resize(static_cast<std::size_t>(got));
  return value;
}

/// The value of an attribute of path, or "<none>".
std::string attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) return "<none>";
  value.resize(static_cast<std::size_t>(got));
  return value;
}

class FileAttributes : public testing::Test {
 protected:
  void SetUp() override {
    old_ = dir_.write("old.gif", "old");
    if (setxattr(old_.c_str(), "user.tag", "hello", 5, 0) != 0) {
      GTEST_SKIP() << "the file system of " << dir_.path()
                   << " refuses user attributes: " << std::strerror(errno);
    }
    acl_ = acl_with_wide_mask(old_);
    if (acl_.empty()) GTEST_SKIP() << "setfacl cannot set an ACL here";
    fresh_ = dir_.write("new.gif", "new");
    fd_ = open(fresh_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    old_fd_ = open(old_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (old_fd_ >= 0) close(old_fd_);
  }

  TempDir dir_;
  std::string old_, fresh_, acl_;
  int fd_ = -1;
  int old_fd_ = -1;
};

TEST_F(FileAttributes, EveryAttributeAndTheAclAreCopiedByteForByte) {
  const AttributeCopy copy = copy_attributes(old_fd_, fd_);
  EXPECT_EQ(copy.acl_error, 0);
  EXPECT_TRUE(copy.refused.empty());
  EXPECT_EQ(attribute(fresh_, "user.tag"), "hello");
  EXPECT_EQ(attribute(fresh_, kAccessAclAttribute), acl_);
  EXPECT_EQ(
      command_output("getfacl -cp " + shell_quote(fresh_) + " 2>/dev/null"),
      "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::r--"
      "\n\n");
}

TEST_F(FileAttributes, AnAclTheOldFileHasNotIsTakenAway) {
  // The new file holds an ACL (as one inherited from a default ACL would
  // be), the old one none: the replacement must not grant more.
  ASSERT_EQ(removexattr(old_.c_str(), kAccessAclAttribute), 0);
  ASSERT_EQ(fsetxattr(fd_, kAccessAclAttribute, acl_.data(), acl_.size(), 0),
            0);
  const AttributeCopy copy = copy_attributes(old_fd_, fd_);
  EXPECT_EQ(copy.acl_error, 0);
  EXPECT_EQ(attribute(fresh_, kAccessAclAttribute), "<none>");
  EXPECT_EQ(attribute(fresh_, "user.tag"), "hello");
}

TEST_F(FileAttributes, RefusalsOfTheAclAndOfOtherAttributesAreTold) {
  struct Case {
    const char* refused;
    int acl_error;
    std::size_t other_refusals;
  };
  for (const Case& c :
       {Case{kAccessAclAttribute, EOPNOTSUPP, 0}, Case{"user.tag", 0, 1}}) {
    SCOPED_TRACE(c.refused);
    fsetxattr(fd_, "user.tag", "x", 1, 0);
    fremovexattr(fd_, kAccessAclAttribute);
    const AttributeCopy copy = copy_attributes(
        old_fd_, fd_,
        [&](int fd, const char* name, const void* value, std::size_t size) {
          if (std::strcmp(name, c.refused) == 0) {
            errno = EOPNOTSUPP;
            return -1;
          }
          return fsetxattr(fd, name, value, size, 0);
        });
    EXPECT_EQ(copy.acl_error, c.acl_error);
    ASSERT_EQ(copy.refused.size(), c.other_refusals);
    if (c.other_refusals) {
      EXPECT_EQ(copy.refused[0].name, "user.tag");
      EXPECT_EQ(copy.refused[0].error, EOPNOTSUPP);
    }
    // What was not refused was copied all the same.
    EXPECT_EQ(attribute(fresh_, "user.tag") == "hello", c.acl_error != 0);
    EXPECT_EQ(attribute(fresh_, kAccessAclAttribute) == acl_, c.acl_error == 0);
  }
}

TEST_F(FileAttributes, ValuesHeldAlreadyAreNotSetAgain) {
  ASSERT_EQ(fsetxattr(fd_, "user.tag", "hello", 5, 0), 0);
  ASSERT_EQ(fsetxattr(fd_, kAccessAclAttribute, acl_.data(), acl_.size(), 0),
            0);
  int calls = 0;
  const AttributeCopy copy = copy_attributes(
      old_fd_, fd_,
      [&](int, const char*, const void*, std::size_t) { return ++calls, 0; });
  EXPECT_EQ(copy.acl_error, 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(FileAttributes, ACopyMadeWithoutAnInheritedAclIsNotListed) {
  // Made where no default ACL reaches it, the copy holds no ACL to take
  // away; what the old file has is set, byte for byte.
  ASSERT_EQ(attribute(fresh_, kAccessAclAttribute), "<none>");
  std::vector<std::string> set;
  const AttributeCopy copy = copy_attributes(
      old_fd_, fd_,
      [&](int fd, const char* name, const void* value, std::size_t size) {
        set.emplace_back(name);
        return fsetxattr(fd, name, value, size, 0);
      },
      MadeFileHolds::kNoInheritedAcl);
  EXPECT_EQ(copy.acl_error, 0);
  EXPECT_TRUE(copy.refused.empty());
  std::sort(set.begin(), set.end());
  EXPECT_EQ(set, (std::vector<std::string>{kAccessAclAttribute, "user.tag"}));
  EXPECT_EQ(attribute(fresh_, kAccessAclAttribute), acl_);
  EXPECT_EQ(attribute(fresh_, "user.tag"), "hello");
}

TEST_F(FileAttributes, ASecurityLabelHeldAlreadyIsNotSetAgainUnlisted) {
  // A label the system gives every new file may be one the process may
  // not set, even to the value it has.
  if (setxattr(old_.c_str(), "security.picnote-test", "l", 1, 0) != 0 ||
      fsetxattr(fd_, "security.picnote-test", "l", 1, 0) != 0) {
    GTEST_SKIP() << "cannot set security attributes here: "
                 << std::strerror(errno);
  }
  std::vector<std::string> set;
  const AttributeCopy copy = copy_attributes(
      old_fd_, fd_,
      [&](int fd, const char* name, const void* value, std::size_t size) {
        set.emplace_back(name);
        return fsetxattr(fd, name, value, size, 0);
      },
      MadeFileHolds::kNoInheritedAcl);
  EXPECT_EQ(copy.acl_error, 0);
  EXPECT_EQ(std::count(set.begin(), set.end(), "security.picnote-test"), 0);
  EXPECT_EQ(attribute(fresh_, "security.picnote-test"), "l");
}

TEST(DefaultAclLook, EachDirectoryIsAskedOnceWhileTheRunStaysInIt) {
  TempDir dir;
  dir.mkdir("with");
  dir.mkdir("without");
  const std::string with = dir.at("with"), without = dir.at("without");
  if (std::system(
          ("setfacl -d -m u:nobody:rwx " + shell_quote(with) + " 2>/dev/null")
              .c_str()) != 0) {
    GTEST_SKIP() << "cannot set a default ACL here";
  }
  const auto open_path = [](const std::string& path) {
    return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  };
  const int with_fd = open_path(with), without_fd = open_path(without);
  ASSERT_GE(with_fd, 0);
  ASSERT_GE(without_fd, 0);
  DefaultAclLook look;
  EXPECT_EQ(look.made_in(without_fd, "without/"),
            MadeFileHolds::kNoInheritedAcl);
  EXPECT_EQ(look.made_in(with_fd, "with/"), MadeFileHolds::kUnknown);
  EXPECT_EQ(look.made_in(without_fd, "without/"),
            MadeFileHolds::kNoInheritedAcl);
  // Kept while the run stays in the directory: its descriptor is not
  // asked again.
  EXPECT_EQ(look.made_in(-1, "without/"), MadeFileHolds::kNoInheritedAcl);
  // A directory that cannot be asked is taken to hand anything down.
  EXPECT_EQ(look.made_in(-1, "gone/"), MadeFileHolds::kUnknown);
  close(with_fd);
  close(without_fd);
}

}  // namespace
