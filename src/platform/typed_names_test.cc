#include "platform/typed_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

TEST(TypedNames, ABackslashSeparatesUnlessTheNameIsThereAsTyped) {
  TempDir dir;
  dir.write("sub/a.gif", "mapped");
  dir.write("lit\\b.gif", "literal");
  dir.write("lit\\c.GIF", "literal, with the extension a source gets");
  RealDisk disk;
  const struct {
    const char* typed;
    const char* on_disk;
  } cases[] = {
      {"sub\\a.gif", "sub/a.gif"},   {"sub\\*.gif", "sub/*.gif"},
      {"lit\\b.gif", "lit\\b.gif"},  {"lit\\c", "lit\\c"},
      {"new\\x.gif", "new/x.gif"},   {"plain/x.gif", "plain/x.gif"},
      {"a\\..\\..\\b", "a/../../b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typed_name_on_disk(disk, dir.at(c.typed)), dir.at(c.on_disk))
        << c.typed;
  }
}

}  // namespace
