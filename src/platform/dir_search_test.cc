#include "platform/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// A star followed by a plain tail takes the shortcut that compares ends; other patterns go through
// the backtracking loop. "*x.*" against "a.x" fails both ways: no "." follows the x, and though
// the shortened "*x" matches, the name holds a ".". Brackets stand for themselves.
const MatchCase kMatchCases[] = {
    {"*.gif", "a.gif", true},
    {"*.gif", "A.GIF", true},
    {"*.GIF", "pic.gif", true},
    {"*.gif", "a.gif.bak", false},
    {"*.gif", "gif", false},
    {"*.gif", ".gif", true},
    {"*.gif", "a.gif.gif", true},
    {"*ab", "aab", true},
    {"*ab", "b", false},
    {"*", "", true},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "abcd", false},
    {"*", "anything.at.all", true},
    {"*.*", "noext", true},
    {"*.*", "a.b", true},
    {"a*.*", "abc", true},
    {"a*.*", "bc", false},
    {"pic.*", "pic", true},
    {"pic.*", "pic.gif", true},
    {"pic.*", "picture", false},
    {"*x.*", "a.x", false},
    {"*a*b*", "xaybz", true},
    {"*a*b*", "xbya", false},
    {"a**b", "ab", true},
    {"", "", true},
    {"", "a", false},
    {"pic.gif", "PIC.GIF", true},
    {"pic.gif", "pic.gi", false},
    {"[ab]", "a", false},
    {"[ab]", "[AB]", true},
};

TEST(WildcardMatch, Table) {
  for (const MatchCase& c : kMatchCases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
}

/// A listing of the same names in every directory, noting which directory
/// the search asked for.
struct FixedListing {
  std::vector<std::string> entries;
  // Stays as the test set it until the search calls the listing.
  std::string asked;
  void operator()(const std::string& directory, const NameFilter& wanted,
                  std::vector<std::string>& names) {
    asked = directory;
    for (const std::string& entry : entries)
      if (wanted(entry)) names.push_back(entry);
  }
};

TEST(SearchDirectory, MatchesSortsAndLeavesOutWhatNoDiskGives) {
  const std::string longest(255, 'n');
  const std::string too_long(256, 'n');
  const struct {
    const char* pattern;
    const char* directory;  // what the listing is asked for
    std::vector<std::string> names;
  } cases[] = {
      {"*.gif", "", {"A.GIF", "C:d.gif", "b.gif"}},
      {"pics\\sub/?.GIF", "pics\\sub/", {"A.GIF", "b.gif"}},
      {"/abs/*", "/abs/", {"A.GIF", "C:d.gif", "b.gif", "c", longest}},
      {"C:*.gif", "", {"d.gif"}},
      {"c:*.gif", "", {}},
      {"C:dir/*.gif", "C:dir/", {"A.GIF", "C:d.gif", "b.gif"}},
      {"n*", "", {longest}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    FixedListing listing{
        {"b.gif", "c", ".hidden.gif", "A.GIF", "C:d.gif", longest, too_long},
        "not asked"};
    const std::vector<std::string> found =
        search_directory(c.pattern, std::ref(listing));
    EXPECT_EQ(found, c.names);
    EXPECT_EQ(listing.asked, c.directory);
  }
}

/// Everything a search yields, in order.
std::vector<std::string> find_all(Disk& disk, const std::string& pattern,
                                  Links links = Links::kLeftOut) {
  return disk.matching_files(pattern, links);
}

class DirSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a.gif", "abc");
    dir_.write("B.GIF", "");
    dir_.write("c.txt", "");
    dir_.write("noext", "");
    dir_.write(".hidden.gif", "");
    // Makes a directory that "*.gif" matches by name, so only the check of its type keeps it out.
    dir_.write("sub.gif/inner.gif", "");
    dir_.write("both/pic.gif", "");
    dir_.write("both/PIC.GIF", "");
    // Link targets are relative to the directory that holds the link, so they need no temporary
    // path.
    ASSERT_EQ(symlink("a.gif", dir_.at("link.gif").c_str()), 0);
    ASSERT_EQ(symlink("sub.gif", dir_.at("dirlink.gif").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir_.at("broken.gif").c_str()), 0);
    ASSERT_EQ(mkfifo(dir_.at("fifo.gif").c_str(), 0600), 0);
  }

  TempDir dir_;
  RealDisk disk_;
};

using Names = std::vector<std::string>;

TEST_F(DirSearch, YieldsSortedRegularFilesOnly) {
  const std::pair<std::string, Names> cases[] = {
      {"*.gif", {"B.GIF", "a.gif"}},
      {"*.*", {"B.GIF", "a.gif", "c.txt", "noext"}},
      {"*", {"B.GIF", "a.gif", "c.txt", "noext"}},
      {"?.GIF", {"B.GIF", "a.gif"}},
      {"A.GIF", {"a.gif"}},
      {"both/pic.gif", {"PIC.GIF", "pic.gif"}},
      {"sub.gif/*.gif", {"inner.gif"}},
      {"sub.gif\\*.gif", {}},
      {"dirlink.gif/*", {"inner.gif"}},
      {"*.jpg", {}},
      {"fifo.gif", {}},
      {"missing/*.gif", {}},
      {"", {}},
  };
  for (const auto& [pattern, names] : cases)
    EXPECT_EQ(find_all(disk_, dir_.at(pattern)), names) << pattern;
}

TEST_F(DirSearch, FollowedLinksToFilesCountAsFiles) {
  const std::pair<std::string, Names> cases[] = {
      {"*.gif", {"B.GIF", "a.gif", "link.gif"}},
      {"*", {"B.GIF", "a.gif", "c.txt", "link.gif", "noext"}},
      {"l*", {"link.gif"}},
      {"broken.gif", {}},
      {"dirlink.gif", {}},
  };
  for (const auto& [pattern, names] : cases) {
    EXPECT_EQ(find_all(disk_, dir_.at(pattern), Links::kFollowed), names)
        << pattern;
  }
}

TEST_F(DirSearch, PatternWithoutDirectorySearchesWorkingDirectory) {
  // getcwd allocates the buffer here, so the test must free it.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  Names found = find_all(disk_, "?.gif");
  // Put back before the result is judged, since later tests share the working directory.
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(found, (Names{"B.GIF", "a.gif"}));
}

TEST_F(DirSearch, DrivePartWithoutDirectoryStaysOutOfFoundNames) {
  dir_.write("C:pic.gif", "xyz");
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const Names found = find_all(disk_, "C:*.gif");
  const Names found_other_case = find_all(disk_, "c:*.gif");
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(found, Names{"pic.gif"});
  EXPECT_EQ(found_other_case, Names{}) << "the drive part is part of the name";
}

}  // namespace

namespace {

TEST(DirectoriesIn, ListsRealDirectoriesOnlyInByteOrder) {
  TempDir dir;
  for (const char* name : {"b", "B", "a", ".hidden", "a/inner"}) {
    dir.mkdir(name);
  }
  dir.write("file.gif", "x");
  dir.write("sub.gif/x", "x");  // a directory with a file's name
  ASSERT_EQ(symlink(".", dir.at("loop").c_str()), 0);
  ASSERT_EQ(symlink("missing", dir.at("dangling").c_str()), 0);
  std::vector<std::string> names = {"left over"};
  ASSERT_TRUE(directories_in(dir.path(), Links::kLeftOut, names));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "sub.gif"}));
  // Followed, a link to a directory is one; a dangling link is none.
  ASSERT_TRUE(directories_in(dir.path(), Links::kFollowed, names));
  EXPECT_EQ(names,
            (std::vector<std::string>{"B", "a", "b", "loop", "sub.gif"}));

  RealDisk disk;
  ASSERT_EQ(disk.subdirectories(dir.at("a"), names, Links::kLeftOut), 0);
  EXPECT_EQ(names, std::vector<std::string>{"inner"});
  EXPECT_EQ(disk.subdirectories(dir.at("nothing"), names, Links::kLeftOut), -1);
  EXPECT_EQ(disk.last_error(), "No such file or directory");
  EXPECT_TRUE(names.empty());
}

TEST(MakeDirectory, MakesOneLevelAndTakesAnExistingDirectory) {
  TempDir dir;
  dir.write("file", "x");
  RealDisk disk;
  EXPECT_EQ(disk.make_directory(dir.at("new")), 0);
  EXPECT_EQ(disk.entry_kind(dir.at("new")), EntryKind::kDirectory);
  EXPECT_EQ(disk.make_directory(dir.at("new")), 0);
  // mkdir reports EEXIST for a file as for a directory; the stat that follows tells them apart,
  // and the error saved before it is the one reported.
  EXPECT_EQ(disk.make_directory(dir.at("file")), -1);
  EXPECT_EQ(disk.last_error(), "File exists");
  EXPECT_EQ(disk.make_directory(dir.at("no/such")), -1);
  EXPECT_EQ(disk.last_error(), "No such file or directory");
}

}  // namespace
