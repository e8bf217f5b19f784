/*
 * Checks that PackedNames gives a list back by size, index and iteration, and empties the one it
 * was given.
 */
#include "base/packed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PackedNames, GivesBackEveryNameInOrderAndLetsTheListGo) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"a.gif"},
      {"", "b.gif", ""},  // empty names keep their places
      {"pic0000001.gif", "with space.gif", "\xC3\xA9t\xC3\xA9.gif",
       std::string(300, 'x') + ".gif"},
  };
  for (const std::vector<std::string>& list : lists) {
    // A copy is given away, so that list stays whole for the comparisons.
    std::vector<std::string> given = list;
    const PackedNames names(std::move(given));
    EXPECT_TRUE(given.empty());
    // Stops the test on a wrong size, before names[i] could run past the end.
    ASSERT_EQ(names.size(), list.size());
    EXPECT_EQ(names.empty(), list.empty());
    std::vector<std::string> walked;
    for (std::string_view name : names) walked.emplace_back(name);
    EXPECT_EQ(walked, list);
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(names[i], list[i]);
  }
}

}  // namespace
