#include "base/fixed_text.h"

#include <gtest/gtest.h>

namespace {

// A name padded for the screen is handed to the disk as it was typed, also
// after a second padding (a fixed destination name shown for a later file).
TEST(FixedText, KeepsTheNameUnderEveryPadding) {
  FixedText<32> text;
  ASSERT_TRUE(text.assign("a2.gif"));
  text.pad_to(8);
  EXPECT_EQ(text.view(), "a2.gif  ");
  EXPECT_EQ(text.name(), "a2.gif");
  text.pad_to(12);
  EXPECT_EQ(text.view(), "a2.gif      ");
  EXPECT_EQ(text.name(), "a2.gif");
  ASSERT_TRUE(text.assign("b.gif"));
  EXPECT_EQ(text.name(), "b.gif");
}

}  // namespace
