#include "run/durable_puts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

/// A written temporary file for name in dir, open as its writer holds it,
/// to take a name that must be free (claim_new) or to replace what is
/// there.
WaitingReplacement written(const TempDir& dir, const std::string& name,
                           const std::string& bytes, bool claim_new) {
  const std::string temp = "." + name + ".picnote-AAAAAA";
  WaitingReplacement file;
  file.temp_path = dir.write(temp, bytes);
  file.final_path = dir.at(name);
  file.final_name = name;
  file.directory_fd =
      open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  file.lock_fd = open(file.temp_path.c_str(), O_RDWR | O_CLOEXEC);
  file.claim_new = claim_new;
  return file;
}

/// Descriptors the process holds open.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

struct Places {
  std::atomic<const char*> at[4] = {};
  std::vector<bool> shown() const {
    std::vector<bool> out;
    for (const auto& place : at) out.push_back(place.load() != nullptr);
    return out;
  }
};

TEST(DurablePuts, FilesTakeTheirNamesInOrderAndANameTakenMeanwhileIsTold) {
  TempDir dir;
  dir.write("b.gif", "old b");
  Places places;
  DurablePuts group(places.at, 4);
  group.take(written(dir, "b.gif", "new b", false));
  group.take(written(dir, "a.gif", "new a", true));
  group.take(written(dir, "c.gif", "new c", true));
  // The signal cleanup sees each waiting file's temporary name.
  EXPECT_EQ(places.shown(), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(std::string(places.at[1].load()), dir.at(".a.gif.picnote-AAAAAA"));
  dir.write("a.gif", "another writer's a");
  std::vector<FileFailure> failures;
  group.put_in_place(failures);
  EXPECT_TRUE(group.empty());
  EXPECT_EQ(dir.read("b.gif"), "new b");
  EXPECT_EQ(dir.read("c.gif"), "new c");
  EXPECT_EQ(dir.read("a.gif"), "another writer's a");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].name, dir.at("a.gif"));
  EXPECT_TRUE(failures[0].lost());
  EXPECT_EQ(failures[0].reason(),
            "could not be put in place; the old file was kept (File exists)");
  EXPECT_EQ(places.shown(), std::vector<bool>(4, false));
  EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
}

TEST(DurablePuts, AGroupIsFullAtItsFilesOrItsBytes) {
  TempDir dir;
  Places places;
  DurablePuts group(places.at, 2);
  group.take(written(dir, "a.gif", "a", true));
  EXPECT_FALSE(group.full());
  group.take(written(dir, "b.gif", "b", true));
  EXPECT_TRUE(group.full());
  group.drop();
  DurablePuts by_bytes(places.at, 4);
  WaitingReplacement large = written(dir, "large.gif", "", true);
  ASSERT_EQ(
      ftruncate(large.lock_fd, static_cast<off_t>(DurablePuts::kMostBytes) - 1),
      0);
  by_bytes.take(std::move(large));
  EXPECT_FALSE(by_bytes.full());
  by_bytes.take(written(dir, "one.gif", "1", true));
  EXPECT_TRUE(by_bytes.full());
  by_bytes.drop();
  // A bound of a few bytes, reached by the bytes written.
  DurablePuts by_few_bytes(places.at, 4, 10);
  by_few_bytes.take(written(dir, "c.gif", "12345", true));
  by_few_bytes.take(written(dir, "d.gif", "1234", true));
  EXPECT_FALSE(by_few_bytes.full()) << "9 bytes of 10";
  by_few_bytes.take(written(dir, "e.gif", "1", true));
  EXPECT_TRUE(by_few_bytes.full()) << "10 bytes of 10";
  std::vector<FileFailure> failures;
  by_few_bytes.put_in_place(failures);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(dir.read("c.gif"), "12345");
  // Put in place, the group counts its bytes afresh.
  by_few_bytes.take(written(dir, "f.gif", "123456789", true));
  EXPECT_FALSE(by_few_bytes.full());
}

TEST(DurablePuts, ADroppedGroupLeavesTheOldFilesAndNoTemporary) {
  TempDir dir;
  dir.write("a.gif", "old a");
  Places places;
  {
    DurablePuts group(places.at, 4);
    group.take(written(dir, "a.gif", "new a", false));
    group.take(written(dir, "b.gif", "new b", true));
    group.drop();
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(places.shown(), std::vector<bool>(4, false));
    // One more, left to the group's end.
    group.take(written(dir, "c.gif", "new c", true));
  }
  EXPECT_EQ(dir.read("a.gif"), "old a");
  EXPECT_EQ(dir.names().find("b.gif"), std::string::npos) << dir.names();
  EXPECT_EQ(dir.names().find("c.gif"), std::string::npos) << dir.names();
  EXPECT_EQ(places.shown(), std::vector<bool>(4, false));
}

TEST(DurablePuts, GroupsLetGoOfOnThreadsCloseEveryDescriptorOnce) {
  // Enough files for the threads to let go of them beside the renames, in
  // two groups one after the other; one name taken meanwhile.
  constexpr std::size_t kFiles = 300;
  constexpr std::size_t kTaken = 150;
  TempDir dir;
  std::vector<std::atomic<const char*>> places(kFiles);
  std::vector<FileFailure> failures;
  const std::size_t before = open_descriptors();
  {
    DurablePuts group(places.data(), kFiles, DurablePuts::kMostBytes, true);
    for (const std::string round : {"first", "second"}) {
      for (std::size_t i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".gif";
        if (round == "first") dir.write(name, "old");
        const bool claim_new = round == "first" && i == kTaken;
        group.take(
            written(dir, claim_new ? "taken.gif" : name, round, claim_new));
      }
      if (round == "first") dir.write("taken.gif", "another writer's");
      group.put_in_place(failures);
      EXPECT_TRUE(group.empty());
      for (std::size_t i = 0; i < kFiles; ++i) {
        if (round == "first" && i == kTaken) continue;
        ASSERT_EQ(dir.read("f" + std::to_string(i) + ".gif"), round) << i;
      }
      for (const auto& place : places) ASSERT_EQ(place.load(), nullptr);
    }
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(dir.read("taken.gif"), "another writer's");
  EXPECT_EQ(dir.read("f150.gif"), "second");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].name, dir.at("taken.gif"));
  EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
}

}  // namespace
