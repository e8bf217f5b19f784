#include "gif/destination_count.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_reader.h"

namespace {

TEST(DestinationCount, CountsTheBytesAndComparesThemWithTheFile) {
  const std::string file(10000, 'f');
  const struct {
    std::string name;
    std::string copy;
    bool same;
  } cases[] = {
      {"SameBytes", file, true},
      {"Shorter", file.substr(0, 9999), false},
      {"Longer", file + "x", false},
      {"OneByteOff", file.substr(0, 5000) + "g" + file.substr(5001), false},
      {"Empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader disk;
    disk.write("a.gif", file);
    DestinationCount count(disk);
    count.compare_with(disk.open_read("a.gif"));
    // In pieces, as the copy's moves hand them over.
    for (std::size_t at = 0; at < c.copy.size(); at += 3000)
      count.take(c.copy.data() + at,
                 std::min<std::size_t>(3000, c.copy.size() - at));
    EXPECT_EQ(count.bytes(), c.copy.size());
    EXPECT_EQ(count.same_as_compared(), c.same);
    disk.close(count.compared());
    EXPECT_EQ(disk.read("a.gif"), file);
  }
}

TEST(DestinationCount, WithoutAFileIsNeverTheSame) {
  MemoryReader disk;
  DestinationCount count(disk);
  count.take("abc", 3);
  EXPECT_EQ(count.bytes(), 3u);
  EXPECT_FALSE(count.same_as_compared());
}

}  // namespace
