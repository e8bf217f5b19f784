#include "console/escaped_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(EscapedName, EachNameHasAFormOfItsOwn) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain.gif", "plain.gif"},
      {"with space.gif", "with space.gif"},
      {"bad\xff.gif", "bad\\xff.gif"},
      {"bad\\xff.gif", "bad\\\\xff.gif"},
      {"line\nend.gif", "line\\x0aend.gif"},
      {"cr\r tab\t.gif", "cr\\x0d tab\\x09.gif"},
      {"esc\x1b[2J.gif", "esc\\x1b[2J.gif"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9.gif", "caf\xc3\xa9.gif"},
      {"csi\xc2\x9b", "csi\\xc2\\x9b"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"overlong\xc0\xaf", "overlong\\xc0\\xaf"},
      {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
      {"cut\xe2\x82", "cut\\xe2\\x82"},
      {"euro\xe2\x82\xac", "euro\xe2\x82\xac"},
      {"emoji\xf0\x9f\x98\x80", "emoji\xf0\x9f\x98\x80"},
      {"beyond\xf4\x90\x80\x80", "beyond\\xf4\\x90\\x80\\x80"},
      {"x\\..\\..\\v", "x\\\\..\\\\..\\\\v"},
      {"", ""},
  };
  std::set<std::string> shown;
  for (const auto& c : cases) {
    EXPECT_EQ(escaped_name(c.name), c.shown) << c.name;
    EXPECT_TRUE(shown.insert(escaped_name(c.name)).second) << c.name;
  }
}

}  // namespace
