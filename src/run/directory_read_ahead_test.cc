#include "run/directory_read_ahead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/forwarding_disk.h"
#include "support/memory_disk.h"

namespace {

/// The read-ahead's disk: notes the patterns it lists, in order, and holds
/// the first listing until the test lets it go, so that the test can ask
/// for more while the read-ahead is busy.
struct HeldListings {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_begun = false;
  bool let_go = false;
  std::vector<std::string> listed;
};

class HoldingDisk : public ForwardingDisk {
 public:
  HoldingDisk(Disk& inner, HeldListings& held)
      : ForwardingDisk(inner), held_(held) {}
  std::vector<std::string> matching_files(std::string_view pattern,
                                          Links links) override {
    std::unique_lock lock(held_.mutex);
    held_.listed.emplace_back(pattern);
    held_.changed.notify_all();
    if (!held_.first_begun) {
      held_.first_begun = true;
      held_.changed.notify_all();
      held_.changed.wait(lock, [&] { return held_.let_go; });
    }
    lock.unlock();
    return ForwardingDisk::matching_files(pattern, links);
  }

 private:
  HeldListings& held_;
};

TEST(DirectoryReadAhead, ListsANewLevelFirstAndTheRestOfALevelAfter) {
  MemoryDisk memory;
  for (const char* name : {"a/x.gif", "b/x.gif", "c/x.gif", "a1/x.gif"}) {
    memory.write(name, "GIF89a");
  }
  HeldListings held;
  DirectoryReadAhead ahead(
      [&] { return std::make_unique<HoldingDisk>(memory, held); },
      Links::kLeftOut);
  ahead.expect("a/", "a/*.gif", true);
  {
    std::unique_lock lock(held.mutex);
    held.changed.wait(lock, [&] { return held.first_begun; });
  }
  // While a is listed: the rest of its level, then a level below a, which
  // the walk, going depth first, wants before them.
  ahead.expect("b/", "b/*.gif", false);
  ahead.expect("c/", "c/*.gif", false);
  ahead.expect("a1/", "a1/*.gif", true);
  ahead.expect("b/", "b/*.gif", true);  // asked already: keeps its place
  {
    std::lock_guard lock(held.mutex);
    held.let_go = true;
  }
  held.changed.notify_all();
  {
    // Every listing begun on the read-ahead's thread, so that none is
    // made by the taker instead.
    std::unique_lock lock(held.mutex);
    held.changed.wait(lock, [&] { return held.listed.size() == 4; });
  }

  MemoryDisk unused;
  for (const char* directory : {"a/", "a1/", "b/", "c/"}) {
    const DirectoryReadAhead::Listing listing =
        ahead.take(unused, directory, std::string(directory) + "*.gif");
    EXPECT_EQ(listing.files, std::vector<std::string>{"x.gif"}) << directory;
  }
  std::lock_guard lock(held.mutex);
  EXPECT_EQ(held.listed,
            (std::vector<std::string>{"a/*.gif", "a1/*.gif", "b/*.gif",
                                      "c/*.gif"}));
}

}  // namespace
