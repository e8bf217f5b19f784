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
    EXPECT_FALSE(c.failure.lost()) << c.reason;
  }
  EXPECT_EQ(failure_of_kind(FailureKind::kNotAGif, "a.png").name, "a.png");
}

// What the disk could not tell at the call that met it: only a file not put
// in place is lost; one whose attribute was not kept is written.
TEST(FileFailure, OfTheDiskKeepsItsWordsAndTellsWhatIsLost) {
  const FileFailure part =
      disk_failure(FailureKind::kPartNotKept, "a.gif", EPERM,
                   "its owner, uid 7, could not be kept");
  EXPECT_EQ(part.reason(), "its owner, uid 7, could not be kept");
  EXPECT_EQ(part.system_error, EPERM);
  EXPECT_FALSE(part.lost());
  const FileFailure lost = disk_failure(FailureKind::kNotPutInPlace, "b.gif",
                                        EXDEV, "could not be put in place");
  EXPECT_EQ(lost.name, "b.gif");
  EXPECT_EQ(lost.reason(), "could not be put in place");
  EXPECT_TRUE(lost.failed());
  EXPECT_TRUE(lost.lost());
}

}  // namespace
