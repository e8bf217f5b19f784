#include "comments/unicode_capitals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CapitalsCase {
  const char* what;
  std::string text;
  std::string capitals;
};

TEST(UnicodeCapitals, PutsEveryLetterInItsCapital) {
  const CapitalsCase cases[] = {
      {"ASCII", "harbour at dawn 42", "HARBOUR AT DAWN 42"},
      {"a Latin letter with an accent", "caf\xC3\xA9", "CAF\xC3\x89"},
      {"Greek, with its final sigma",
       "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
       "\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3"},
      {"Cyrillic", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0"},
      {"capitals and signs stay", "CAF\xC3\x89 \xE2\x82\xAC 5",
       "CAF\xC3\x89 \xE2\x82\xAC 5"},
      {"a combining accent stays after its letter", "e\xCC\x81t\xC3\xA9",
       "E\xCC\x81T\xC3\x89"},
      {"bytes that are no UTF-8 are kept", "caf\xE9 \xFF\xC3",
       "CAF\xE9 \xFF\xC3"},
      {"empty", "", ""},
  };
  for (const CapitalsCase& c : cases) {
    EXPECT_EQ(unicode_capitals(c.text), c.capitals) << c.what;
  }
}

}  // namespace
