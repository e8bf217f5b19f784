#include "run/watched_names.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_disk.h"

namespace {

TEST(WatchedNames, AFileIsOutUntilEveryBatchHoldingItIsTold) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", "GIF89a");
  WatchedNames watched;
  std::vector<FileIdentity> first;
  std::vector<FileIdentity> second;
  // Looked at and sent out with two batches (the same file under two
  // names, or visited twice).
  watched.look_at(disk, dir.at("a.gif"));
  EXPECT_FALSE(watched.looked_at_is_out());
  watched.send_out_looked_at(first);
  watched.look_at(disk, dir.at("a.gif"));
  EXPECT_TRUE(watched.looked_at_is_out());
  watched.send_out_looked_at(second);
  // Out while any batch that holds it is out.
  watched.take_back(first);
  watched.look_at(disk, dir.at("a.gif"));
  EXPECT_TRUE(watched.looked_at_is_out());
  watched.take_back(second);
  EXPECT_FALSE(watched.looked_at_is_out());
}

TEST(WatchedNames, KeepsTheIdentityOfTheNameLookedAtLastOnly) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("a.gif", "GIF89a");
  WatchedNames watched;
  watched.look_at(disk, dir.at("a.gif"));
  const auto* identity = watched.identity_of(dir.at("a.gif"));
  ASSERT_NE(identity, nullptr);
  EXPECT_TRUE(identity->has_value());
  EXPECT_EQ(watched.identity_of(dir.at("b.gif")), nullptr);
  // A name with no file behind it is looked at as such.
  watched.look_at(disk, dir.at("gone.gif"));
  identity = watched.identity_of(dir.at("gone.gif"));
  ASSERT_NE(identity, nullptr);
  EXPECT_FALSE(identity->has_value());
  // Sent out, the name is forgotten: the loop looks at the next anew.
  std::vector<FileIdentity> batch;
  watched.send_out_looked_at(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_FALSE(watched.saw_last(dir.at("gone.gif")));
}

}  // namespace
