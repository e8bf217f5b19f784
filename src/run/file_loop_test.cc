/*
 * Runs the whole program in process on small sets of GIF files and checks which sources the file
 * loop picks, in what order, under what display name, and when Esc stops it. What a run prints
 * collects in a ScreenConsole, whose transcript the tests search or compare in full. Tests that
 * must act while a file is being handled, or count opens, hang a hook on a FaultyDisk; the others
 * mostly keep their files in a MemoryDisk. Keys pushed from the hook are already waiting when the
 * loop polls for one after that file's visit, so the point of interruption is fixed and needs no
 * timing.
 */
#include "run/file_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "support/faulty_disk.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace {

/// Types keys on the screen when the nth file is opened, as a user would
/// while that file is being handled.
void type_at_open(FaultyDisk& disk, ScreenConsole& screen, int nth,
                  std::vector<int> keys) {
  // The hook outlives this call, so it holds its own copy of the keys and its own count of opens,
  // which is why it is mutable. The screen is held by reference and must live as long as the disk
  // may be opened.
  disk.on_open_read = [&screen, nth, keys,
                       opens = 0](std::string_view) mutable {
    // Counts from 1 and compares for equality, so the keys are typed once and later opens add
    // none.
    if (++opens == nth) {
      for (int key : keys) screen.push_key(key);
    }
  };
}

// Each file holds one image, so that a search for 1X1 finds something in every file visited.
void write_five_gifs(const TempDir& dir) {
  for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}) {
    dir.write(name, GifBytes::header().image().trailer().str());
  }
}

// The loop compares only the low byte of a key with 27: 0x011B & 0xFF is 0x1B, which is 27.
constexpr int kEsc = 0x011B;  // scan code 1, character 27
// The low byte is 0, so this key is taken from the queue but does not end the run.
constexpr int kUp = 0x4800;   // no character
constexpr int kLetter = 'q';

struct KeyCase {
  const char* what;
  std::vector<int> keys;  // typed while file 3 of 5 is open
  // With one key taken after each file, Esc at position k of the keys stops the run after file 2 +
  // k; without Esc all 5 are visited.
  int files_visited;
  bool interrupted;
};

class EscapeTest : public testing::TestWithParam<KeyCase> {};

TEST_P(EscapeTest, TakesOneKeyAfterEachFile) {
  const KeyCase& c = GetParam();
  TempDir dir;
  write_five_gifs(dir);
  ScreenConsole screen;
  FaultyDisk disk;
  type_at_open(disk, screen, 3, c.keys);
  // Being stopped by Esc is no failure: the exit status is 0 in the interrupted cases too.
  EXPECT_EQ(run_picnote({"/i", dir.at("*"), "1X1"}, screen, disk), 0);
  const std::string& out = screen.transcript();
  EXPECT_EQ(out.find("Interrupted by user.") != std::string::npos,
            c.interrupted)
      << out;
  // The total counts files visited, not files matched by the pattern, so an interrupted run
  // reports 3 of 3 and not 3 of 5.
  EXPECT_NE(out.find(" \n\nFound in " + std::to_string(c.files_visited) +
                     " of " + std::to_string(c.files_visited) + " files.\n"),
            std::string::npos)
      << out;
  const char* last_listed = c.files_visited == 5   ? "e.gif"
                            : c.files_visited == 4 ? "d.gif"
                                                   : "c.gif";
  EXPECT_NE(out.find(last_listed), std::string::npos);
}

// In "Esc behind a letter" the letter is taken after file 3 and Esc after file 4. In the last case
// Esc is taken only after file 5, so the run counts as interrupted although no file was left.
INSTANTIATE_TEST_SUITE_P(
    Keys, EscapeTest,
    testing::Values(KeyCase{"Esc", {kEsc}, 3, true},
                    KeyCase{"plain Esc byte", {27}, 3, true},
                    KeyCase{"letter", {kLetter}, 5, false},
                    KeyCase{"arrow", {kUp}, 5, false},
                    KeyCase{"Esc behind a letter", {kLetter, kEsc}, 4, true},
                    KeyCase{
                        "Esc behind two keys", {kUp, kLetter, kEsc}, 5, true}));

TEST(FileLoop, InterruptionIsPlacedAtTheRememberedCursor) {
  TempDir dir;
  write_five_gifs(dir);
  ScreenConsole screen;
  FaultyDisk disk;
  type_at_open(disk, screen, 3, {kEsc});
  run_picnote({"/c", dir.at("*"), dir.at("out/*.*")}, screen, disk);
  // Each failed destination open leaves the cursor where the status line
  // stored it; the interruption starts from there.
  const std::string& out = screen.transcript();
  // The later search starts from this position, so the message must come after the third file's
  // status line and not merely somewhere in the transcript.
  std::size_t third = out.find("Creating " + dir.path() + "out/c.gif");
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_EQ(out.find("out/d.gif"), std::string::npos);
  EXPECT_NE(out.find(" \nInterrupted by user.\n", third), std::string::npos);
  // The loop took the Esc itself and left nothing behind in the queue.
  EXPECT_EQ(screen.keys_left(), 0u);
}

// The three names are shorter than, equal to and longer than 12 characters: "a.gif" has 5 and gets
// 7 spaces, "abcdefgh.gif" has exactly 12 and gets none, and the long name is shown whole, not
// cut.
TEST(FileLoop, DisplayNamesLineUpToTheDirectoryPlusTwelve) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  for (const char* name : {"a.gif", "abcdefgh.gif", "a-much-longer-name.gif"}) {
    dir.write(name, GifBytes::header().trailer().str());
  }
  ScreenConsole screen;
  run_picnote({"/i", dir.at("*")}, screen, disk);
  const std::string& out = screen.transcript();
  const std::string& d = dir.path();
  EXPECT_NE(out.find("\n" + d + "a.gif" + std::string(7, ' ') + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n" + d + "abcdefgh.gif\n"), std::string::npos);
  EXPECT_NE(out.find("\n" + d + "a-much-longer-name.gif\n"), std::string::npos);
}

TEST(FileLoop, VisitsOnlyOrdinaryFilesWithMatchingNames) {
  MemoryDisk disk;
  MemoryDir dir(disk);
  dir.write("Pic.gif", GifBytes::header().trailer().str());
  dir.write(".hidden.gif", GifBytes::header().trailer().str());
  // A directory whose name fits the pattern must not count as a match.
  dir.mkdir("folder.gif");
  ScreenConsole screen;
  // "pic" becomes "pic.GIF" and matches Pic.gif without regard to case.
  run_picnote({"/i", dir.at("pic"), "1"}, screen, disk);
  EXPECT_NE(screen.transcript().find("Found in 1 of 1 files."),
            std::string::npos)
      << screen.transcript();
  ScreenConsole all;
  // A total of 1 shows that neither the hidden file nor the directory was visited.
  run_picnote({"/i", dir.at("*.*"), "1"}, all, disk);
  EXPECT_NE(all.transcript().find("Found in 1 of 1 files."), std::string::npos)
      << all.transcript();
}

}  // namespace

namespace {

struct LiteralCase {
  const char* source;
  // More than one name here means that the source was taken as a pattern.
  std::vector<std::string> visited;  // in the order of the visits
};

class LiteralNameTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralNameTest, AFileOfThatExactNameIsTheOnlyOneVisited) {
  const LiteralCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  // The set holds names with a wildcard or backslash in them beside names those would match as
  // patterns, and a pair that differs only in case.
  for (const char* name : {"x\\y.gif", "a*.gif", "ab.gif", "q?.gif", "qq.gif",
                           "Cap.gif", "cap.GIF", "one.GIF"}) {
    dir.write(name, GifBytes::header().trailer().str());
  }
  ScreenConsole screen;
  run_picnote({"/i", dir.at(c.source), "1"}, screen, disk);
  std::string expected = "Searching " + dir.at(c.source);
  // The heading shows the source after the parser has added its extension, so "one" is announced
  // as "one.GIF".
  if (std::string(c.source).find('.') == std::string::npos) expected += ".GIF";
  expected += " for 1 ";
  for (const std::string& name : c.visited) {
    // Names line up to the directory's length plus 12, and a backslash
    // counts as a separator there.
    const std::size_t in_dir = name.find_last_of("/\\") + 1;
    std::string shown = dir.at(name);
    // For "x\y.gif" in_dir is 2, so the width is the directory plus 14 and the 7 characters of the
    // name get 7 spaces. Without a separator find_last_of gives npos, and adding 1 wraps it to 0.
    shown.resize(std::max(shown.size(), dir.path().size() + in_dir + 12), ' ');
    expected += " \nFound in : " + shown + "\n        89a, 2 colors ";
    expected += "noninterlaced \n";
  }
  const std::string count = std::to_string(c.visited.size());
  expected += " \n\nFound in " + count + " of " + count + " files.\n";
  EXPECT_EQ(screen.transcript(), "\n\nPICNOTE V1.0\n" + expected);
}

// "q?.gif" exists exactly as typed and stands for itself, while "Q?.GIF" does not and so matches
// as a pattern without regard to case. "Cap.gif" and "cap.GIF" are each exact, which settles them
// before the check for ambiguity.
INSTANTIATE_TEST_SUITE_P(
    Names, LiteralNameTest,
    testing::Values(LiteralCase{"x\\y.gif", {"x\\y.gif"}},
                    LiteralCase{"a*.gif", {"a*.gif"}},
                    LiteralCase{"a*", {"a*.gif", "ab.gif"}},
                    LiteralCase{"q?.gif", {"q?.gif"}},
                    LiteralCase{"Q?.GIF", {"q?.gif", "qq.gif"}},
                    LiteralCase{"cap.GIF", {"cap.GIF"}},
                    LiteralCase{"Cap.gif", {"Cap.gif"}},
                    LiteralCase{"ONE.gif", {"one.GIF"}},
                    LiteralCase{"one", {"one.GIF"}}));

// Needs a temporary directory on a file system that tells case apart, or the second write would
// replace the first file.
TEST(FileLoop, AmbiguousNameIsReportedAndNothingIsVisited) {
  TempDir dir;
  dir.write("Cap.gif", GifBytes::header().trailer().str());
  dir.write("cap.GIF", GifBytes::header().trailer().str());
  ScreenConsole screen;
  FaultyDisk disk;
  int opened = 0;
  disk.on_open_read = [&](std::string_view) { ++opened; };
  // No file is called "CAP" exactly, so the name becomes "CAP.GIF" and matches both files; the run
  // then ends with status 2.
  EXPECT_EQ(run_picnote({"/d", dir.at("CAP")}, screen, disk), 2);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\npicnote: \"" + dir.at("CAP.GIF") +
                "\" is ambiguous: without regard to case it matches \"" +
                dir.at("Cap.gif") + "\" and \"" + dir.at("cap.GIF") +
                "\"; type the name exactly as the file has it\n");
}

}  // namespace

namespace {

TEST(FileLoop, EscInATreeEndsTheWholeWalk) {
  TempDir dir;
  for (const char* name : {"a.gif", "one/b.gif", "one/two/c.gif", "z/d.gif"}) {
    dir.write(name, GifBytes::header().image().trailer().str());
  }
  ScreenConsole screen;
  FaultyDisk disk;
  // Typed while the file two folders down is open.
  type_at_open(disk, screen, 3, {kEsc});
  EXPECT_EQ(run_picnote({"/i", "-r", dir.at("*.gif"), "1X1"}, screen, disk), 0);
  const std::string& out = screen.transcript();
  EXPECT_NE(out.find("Interrupted by user."), std::string::npos) << out;
  EXPECT_NE(out.find(" \n\nFound in 3 of 3 files."), std::string::npos) << out;
  // Esc must end every level of the walk, not just the directory it was typed in.
  EXPECT_EQ(out.find("d.gif"), std::string::npos) << out;
}

}  // namespace
