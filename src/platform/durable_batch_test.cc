#include "platform/durable_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/waiting_replacement.h"
#include "support/temp_dir.h"

namespace {

/// A written temporary file for name in dir, open as its writer holds it.
int temporary(const TempDir& dir, const std::string& name,
              const std::string& bytes) {
  dir.write("." + name + ".picnote-AAAAAA", bytes);
  return open(dir.at("." + name + ".picnote-AAAAAA").c_str(),
              O_WRONLY | O_CLOEXEC);
}

// Notes the name before trying the rename, so failed attempts are listed too; renamed is held by
// reference and must outlive the callback.
DurableBatch::Rename plain_rename(std::vector<std::string>& renamed) {
  return [&renamed](const std::string& temp, const std::string& final_path) {
    renamed.push_back(final_path);
    return std::rename(temp.c_str(), final_path.c_str()) == 0;
  };
}

TEST(DurableBatch, WaitingFilesTakeTheirNamesInTheOrderWritten) {
  TempDir dir;
  dir.write("b.gif", "old b");
  DurableBatch batch;
  // Written b before a, so that an order sorted by name would fail the check on renamed.
  for (const char* name : {"b.gif", "a.gif"}) {
    const int fd = temporary(dir, name, std::string("new ") + name);
    ASSERT_GE(fd, 0);
    batch.add(fd, dir.at(std::string(".") + name + ".picnote-AAAAAA"),
              dir.at(name));
  }
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_EQ(dir.read("b.gif"), "old b");
  EXPECT_FALSE(dir.exists("a.gif"));
  // Matches a.gif although directory and case differ: only the final component counts.
  EXPECT_TRUE(batch.may_hold("x/A.GIF"));
  EXPECT_FALSE(batch.may_hold(dir.at("c.gif")));
  std::vector<std::string> renamed;
  std::vector<DurableBatch::Failure> failures;
  batch.put_in_place(plain_rename(renamed), failures);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(renamed,
            (std::vector<std::string>{dir.at("b.gif"), dir.at("a.gif")}));
  EXPECT_TRUE(batch.empty());
  // The exact listing also shows that no temporary name is left.
  EXPECT_EQ(dir.names(), "a.gif b.gif");
  EXPECT_EQ(dir.read("b.gif"), "new b.gif");
}

TEST(DurableBatch, AFailedRenameIsToldAndLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  dir.write("a.gif", "old a");
  DurableBatch batch;
  const int fd = temporary(dir, "a.gif", "new a");
  ASSERT_GE(fd, 0);
  batch.add(fd, dir.at(".a.gif.picnote-AAAAAA"), dir.at("a.gif"));
  std::vector<DurableBatch::Failure> failures;
  batch.put_in_place(
      [](const std::string&, const std::string&) {
        errno = EXDEV;
        return false;
      },
      failures);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].name, dir.at("a.gif"));
  EXPECT_EQ(failures[0].kind, FailureKind::kNotPutInPlace);
  EXPECT_EQ(failures[0].system_error, EXDEV);
  EXPECT_EQ(failures[0].reason(),
            "could not be put in place; the old file was kept (Invalid "
            "cross-device link)");
  EXPECT_EQ(dir.names(), "a.gif");
  EXPECT_EQ(dir.read("a.gif"), "old a");
}

TEST(DurableBatch, DiscardedFilesLeaveNothingAndTheBatchFillsAtItsLimit) {
  TempDir dir;
  constexpr std::size_t kFiles = 16;
  DurableBatch batch(kFiles, kMostWaitingBytes);
  for (std::size_t i = 0; i < kFiles; ++i) {
    EXPECT_FALSE(batch.full());
    const std::string name = "f" + std::to_string(i) + ".gif";
    const int fd = temporary(dir, name, "x");
    ASSERT_GE(fd, 0);
    batch.add(fd, dir.at("." + name + ".picnote-AAAAAA"), dir.at(name));
  }
  EXPECT_TRUE(batch.full());
  batch.discard();
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(dir.names(), "");
}

TEST(DurableBatch, ABatchFillsOnceItsBytesReachTheBoundAndEmptiesOfThem) {
  TempDir dir;
  DurableBatch batch(DurableBatch::kMaxFiles, 10);
  const auto add = [&](const std::string& name, const std::string& bytes) {
    const int fd = temporary(dir, name, bytes);
    ASSERT_GE(fd, 0);
    batch.add(fd, dir.at("." + name + ".picnote-AAAAAA"), dir.at(name));
  };
  add("a.gif", "12345");
  add("b.gif", "1234");
  EXPECT_FALSE(batch.full()) << "9 bytes of 10";
  add("c.gif", "1");
  EXPECT_TRUE(batch.full()) << "10 bytes of 10";
  std::vector<std::string> renamed;
  std::vector<DurableBatch::Failure> failures;
  batch.put_in_place(plain_rename(renamed), failures);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(renamed.size(), 3u);
  // Put in place, the batch holds no bytes and no names any more.
  add("d.gif", "123456789");
  EXPECT_FALSE(batch.full());
  EXPECT_FALSE(batch.may_hold("a.gif"));
  EXPECT_EQ(batch.waiting_for(dir.at("a.gif")), -1);
  EXPECT_TRUE(batch.may_hold("D.GIF"));
  EXPECT_GE(batch.waiting_for(dir.at("d.gif")), 0);
  batch.discard();
}

TEST(DurableBatch, WaitingFilesTakeHalfOfTheDescriptorsLeftAfterAFew) {
  struct Case {
    std::size_t descriptors;
    std::size_t files;
  };
  // Each waiting file holds three: its own, its directory's, the old
  // file's.
  for (const Case& c : {Case{16, 1}, Case{64, 1}, Case{65, 5}, Case{256, 37},
                        Case{1024, 165}, Case{20000, 3328}}) {
    EXPECT_EQ(files_that_may_wait(c.descriptors), c.files) << c.descriptors;
  }
}

}  // namespace
