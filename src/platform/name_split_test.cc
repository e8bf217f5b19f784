#include "platform/name_split.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  std::string path;
  std::string drive, dir, name, ext;
  int flags;
};

const std::string kLongName(200, 'n');
const std::string kName255(255, 'n');
const std::string kDir4095 = std::string(4094, 'd') + "/";

const SplitCase kSplitCases[] = {
    {"C:\\GIFS\\A.GIF", "C:", "\\GIFS\\", "A", ".GIF",
     kExtension | kFilename | kDirectory | kDrive},
    {"*.GIF", "", "", "*", ".GIF", kWildcards | kExtension | kFilename},
    {"pic", "", "", "pic", "", kFilename},
    {"", "", "", "", "", 0},
    {"   a.gif", "", "", "a", ".gif", kExtension | kFilename},
    {"a:b", "a:", "", "b", "", kFilename | kDrive},
    {"C:", "C:", "", "", "", kDrive},
    {"dir/", "", "dir/", "", "", kDirectory},
    {"a.b.gif", "", "", "a.b", ".gif", kExtension | kFilename},
    {"dot.dir/file", "", "dot.dir/", "file", "", kFilename | kDirectory},
    {"a.", "", "", "a", ".", kExtension | kFilename},
    {".profile", "", "", "", ".profile", kExtension},
    {".", "", ".", "", "", kDirectory},
    {"..", "", "..", "", "", kDirectory},
    {"x/..", "", "x/..", "", "", kDirectory},
    {"x\\.", "", "x\\.", "", "", kDirectory},
    {"/tmp\\sub/x?.gif", "", "/tmp\\sub/", "x?", ".gif",
     kWildcards | kExtension | kFilename | kDirectory},
    {"d*r/a.gif", "", "d*r/", "a", ".gif", kExtension | kFilename | kDirectory},
    {"a.g?f", "", "", "a", ".g?f", kWildcards | kExtension | kFilename},
    {kLongName + ".jpeg", "", "", kLongName, ".jpeg", kExtension | kFilename},
    {kName255, "", "", kName255, "", kFilename},
    {kDir4095, "", kDir4095, "", "", kDirectory},
    // A part that does not fit is left empty; the others are still filled.
    {"d/" + kName255 + "n.gif", "", "d/", "", ".gif", -1},
    {"d/a." + kName255, "", "d/", "a", "", -1},
    {"d" + kDir4095 + "a.gif", "", "", "a", ".gif", -1},
};

TEST(NameSplit, SplitsIntoParts) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE("path \"" + c.path.substr(0, 60) + "\"");
    DriveText drive;
    PathText dir;
    NameText name, ext;
    drive.assign("old");
    EXPECT_EQ(fnsplit(c.path, drive, dir, name, ext), c.flags);
    EXPECT_EQ(drive.view(), c.drive);
    EXPECT_EQ(dir.view(), c.dir);
    EXPECT_EQ(name.view(), c.name);
    EXPECT_EQ(ext.view(), c.ext);
  }
}

TEST(NameSplit, FinalComponentLength) {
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
