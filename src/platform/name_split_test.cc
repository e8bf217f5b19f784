#include "platform/name_split.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  std::string path;
  std::string drive, dir, name, ext;
  bool wildcards;
  // Rows may leave this out; only the three with an oversized part spell out false.
  bool fits = true;
};

const std::string kLongName(200, 'n');
const std::string kName255(255, 'n');
// The directory part keeps its closing separator, so 4094 + 1 bytes fill it to kPathMax; the last
// row's extra "d" makes 4096.
const std::string kDir4095 = std::string(4094, 'd') + "/";

// Has to stay below the strings it copies: namespace-scope objects in one file are initialised in
// order of definition.
const SplitCase kSplitCases[] = {
    {"C:\\GIFS\\A.GIF", "C:", "\\GIFS\\", "A", ".GIF", false},
    {"*.GIF", "", "", "*", ".GIF", true},
    {"pic", "", "", "pic", "", false},
    {"", "", "", "", "", false},
    {"   a.gif", "", "", "a", ".gif", false},
    {"a:b", "a:", "", "b", "", false},
    {"C:", "C:", "", "", "", false},
    {"dir/", "", "dir/", "", "", false},
    {"a.b.gif", "", "", "a.b", ".gif", false},
    {"dot.dir/file", "", "dot.dir/", "file", "", false},
    {"a.", "", "", "a", ".", false},
    {".profile", "", "", "", ".profile", false},
    {".", "", ".", "", "", false},
    {"..", "", "..", "", "", false},
    {"x/..", "", "x/..", "", "", false},
    {"x\\.", "", "x\\.", "", "", false},
    {"/tmp\\sub/x?.gif", "", "/tmp\\sub/", "x?", ".gif", true},
    {"d*r/a.gif", "", "d*r/", "a", ".gif", false},
    {"a.g?f", "", "", "a", ".g?f", true},
    {kLongName + ".jpeg", "", "", kLongName, ".jpeg", false},
    {kName255, "", "", kName255, "", false},
    {kDir4095, "", kDir4095, "", "", false},
    // A part that does not fit is left empty; the others are still filled.
    {"d/" + kName255 + "n.gif", "", "d/", "", ".gif", false, false},
    {"d/a." + kName255, "", "d/", "a", "", false, false},
    {"d" + kDir4095 + "a.gif", "", "", "a", ".gif", false, false},
};

TEST(NameSplit, SplitsIntoParts) {
  for (const SplitCase& c : kSplitCases) {
    // Cut to 60 characters so that a failing 4095-byte path doesn't flood the message.
    SCOPED_TRACE("path \"" + c.path.substr(0, 60) + "\"");
    const SplitName parts = split_name(c.path);
    EXPECT_EQ(parts.drive.view(), c.drive);
    EXPECT_EQ(parts.directory.view(), c.dir);
    EXPECT_EQ(parts.name.view(), c.name);
    EXPECT_EQ(parts.extension.view(), c.ext);
    EXPECT_EQ(parts.has_wildcards, c.wildcards);
    EXPECT_EQ(parts.fits, c.fits);
  }
}

TEST(NameSplit, AnEntryOrAListedPathSplitsAtSlashesAndItsLastDotOnly) {
  const struct {
    std::string path;
    std::string dir, name, ext;
  } cases[] = {
      {"x\\..\\..\\v\\a.gif", "", "x\\..\\..\\v\\a", ".gif"},
      {"C:y.gif", "", "C:y", ".gif"},
      {" lead.gif", "", " lead", ".gif"},
      {"noext", "", "noext", ""},
      {"up/x\\y.gif", "up/", "x\\y", ".gif"},
      {"/abs/C:a.b.gif", "/abs/", "C:a.b", ".gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SplitName listed = split_listed_path(c.path);
    EXPECT_EQ(listed.drive.view(), "");
    EXPECT_EQ(listed.directory.view(), c.dir);
    EXPECT_EQ(listed.name.view(), c.name);
    EXPECT_EQ(listed.extension.view(), c.ext);
    if (c.dir.empty()) {
      const SplitName entry = split_entry_name(c.path);
      EXPECT_EQ(entry.directory.view(), "");
      EXPECT_EQ(entry.name.view(), c.name);
      EXPECT_EQ(entry.extension.view(), c.ext);
    }
  }
}

TEST(NameSplit, FinalComponentLength) {
  // Blanks and the drive don't count; 204 is 200 letters plus the 4 of ".gif".
  const std::pair<std::string, std::size_t> cases[] = {
      {"a/b\\cde", 3}, {"C:abc", 3}, {"  x.gif", 5},
      {"dir/", 0},     {"", 0},      {kLongName + ".gif", 204},
  };
  for (const auto& [path, length] : cases)
    EXPECT_EQ(final_component_length(path), length) << path;
}

TEST(NameSplit, FsPathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ(fs_path("C:\\a\\b/c.gif"), "C:/a/b/c.gif");
  EXPECT_EQ(fs_path("plain"), "plain");
}

}  // namespace
