#include "base/file_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(FileFailure, IsWordedOneWayForEachKind) {
  const struct {
    FileFailure failure;
    bool failed;
    std::string reason;
  } cases[] = {
      {FileFailure{}, false, ""},
      {failure_of_kind(FailureKind::kNotAGif, "a.png"), true, "not a GIF"},
      {failure_of_kind(FailureKind::kChangedWhileRead, "a.gif"), true,
       "changed while it was read"},
      {FileFailure{FailureKind::kSystem, "gone.gif", ENOENT,
                   "No such file or directory"},
       true, "No such file or directory"},
      // The disk's own words, where it has words of its own for a failure.
      {FileFailure{FailureKind::kSystem, "fifo", 0, "Not a regular file"}, true,
       "Not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.failed(), c.failed) << c.reason;
    EXPECT_EQ(c.failure.reason(), c.reason);
  }
  EXPECT_EQ(failure_of_kind(FailureKind::kNotAGif, "a.png").name, "a.png");
}

}  // namespace
