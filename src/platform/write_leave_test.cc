#include "platform/write_leave.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr uid_t kMe = 1234;
constexpr std::uint64_t kBothTold = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

WritingLook look(uid_t owner, mode_t mode, InodeFlags flags = {0, kBothTold},
                 bool checked_by_mode = true) {
  return {owner, static_cast<mode_t>(S_IFREG | mode), flags, checked_by_mode};
}

TEST(WriteLeave, TheLookDecidesOnlyWhereItSaysWhatTheKernelWould) {
  using enum WriteLeave;
  struct Case {
    const char* what;
    WritingLook file;
    bool overrides;
    WriteLeave expected;
  } cases[] = {
      {"own file, owner may write", look(kMe, 0644), false, kGiven},
      {"own file, owner may not write", look(kMe, 0464), false, kRefused},
      {"own file, owner may not write, overridden", look(kMe, 0444), true,
       kGiven},
      {"another's file, open to all", look(4321, 0666), false, kAskTheKernel},
      {"another's file, overridden", look(4321, 0400), true, kGiven},
      {"immutable", look(kMe, 0644, {STATX_ATTR_IMMUTABLE, kBothTold}), true,
       kAskTheKernel},
      {"append-only", look(kMe, 0644, {STATX_ATTR_APPEND, kBothTold}), true,
       kAskTheKernel},
      {"flags not told", look(kMe, 0644, {0, 0}), true, kAskTheKernel},
      {"only the immutable flag told",
       look(kMe, 0644, {0, STATX_ATTR_IMMUTABLE}), true, kAskTheKernel},
      {"a file system that checks for itself",
       look(kMe, 0644, {0, kBothTold}, false), true, kAskTheKernel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(write_leave_by_look(c.file, kMe, [&] { return c.overrides; }),
              c.expected);
  }
}

TEST(WriteLeave, TheCapabilitiesAreNotAskedWhereTheOwnerBitsSettleIt) {
  int asked = 0;
  const auto overrides = [&] { return ++asked, false; };
  EXPECT_EQ(write_leave_by_look(look(kMe, 0600), kMe, overrides),
            WriteLeave::kGiven);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(write_leave_by_look(look(kMe, 0400), kMe, overrides),
            WriteLeave::kRefused);
  EXPECT_EQ(asked, 1);
}

TEST(WriteLeave, RootHereOverridesFilePermissions) {
  // Root in the initial user namespace, as this machine and CI run the
  // tests, holds CAP_DAC_OVERRIDE; another user does not.
  if (geteuid() != 0) {
    EXPECT_FALSE(process_overrides_file_permissions());
    return;
  }
  EXPECT_TRUE(process_overrides_file_permissions());
}

}  // namespace
