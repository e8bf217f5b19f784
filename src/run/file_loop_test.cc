#include "run/file_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "support/faulty_disk.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/temp_dir.h"

namespace {

/// Types keys on the screen when the nth file is opened, as a user would
/// while that file is being handled.
void type_at_open(FaultyDisk& disk, ScreenConsole& screen, int nth,
                  std::vector<int> keys) {
  disk.on_open_read = [&screen, nth, keys,
                       opens = 0](std::string_view) mutable {
    if (++opens == nth) {
      for (int key : keys) screen.push_key(key);
    }
  };
}

void write_five_gifs(const TempDir& dir) {
  for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}) {
    dir.write(name, GifBytes::header().image().trailer().str());
  }
}

constexpr int kEsc = 0x011B;  // scan code 1, character 27
constexpr int kUp = 0x4800;   // no character
constexpr int kLetter = 'q';

struct KeyCase {
  const char* what;
  std::vector<int> keys;  // typed while file 3 of 5 is open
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
  EXPECT_EQ(run_picnote({"/i", dir.at("*"), "1X1"}, screen, disk), 0);
  const std::string& out = screen.transcript();
  EXPECT_EQ(out.find("Interrupted by user.") != std::string::npos,
            c.interrupted)
      << out;
  EXPECT_NE(out.find(" \n\nFound in " + std::to_string(c.files_visited) +
                     " of " + std::to_string(c.files_visited) + " files.\n"),
            std::string::npos)
      << out;
  const char* last_listed = c.files_visited == 5   ? "e.gif"
                            : c.files_visited == 4 ? "d.gif"
                                                   : "c.gif";
  EXPECT_NE(out.find(last_listed), std::string::npos);
}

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
  std::size_t third = out.find("Creating " + dir.path() + "out/c.gif");
  ASSERT_NE(third, std::string::npos) << out;
  EXPECT_EQ(out.find("out/d.gif"), std::string::npos);
  EXPECT_NE(out.find(" \nInterrupted by user.\n", third), std::string::npos);
  EXPECT_EQ(screen.keys_left(), 0u);
}

TEST(FileLoop, DisplayNamesLineUpToTheDirectoryPlusTwelve) {
  TempDir dir;
  for (const char* name : {"a.gif", "abcdefgh.gif", "a-much-longer-name.gif"}) {
    dir.write(name, GifBytes::header().trailer().str());
  }
  ScreenConsole screen;
  RealDisk disk;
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
  TempDir dir;
  dir.write("Pic.gif", GifBytes::header().trailer().str());
  dir.write(".hidden.gif", GifBytes::header().trailer().str());
  dir.mkdir("folder.gif");
  ScreenConsole screen;
  RealDisk disk;
  // "pic" becomes "pic.GIF" and matches Pic.gif without regard to case.
  run_picnote({"/i", dir.at("pic"), "1"}, screen, disk);
  EXPECT_NE(screen.transcript().find("Found in 1 of 1 files."),
            std::string::npos)
      << screen.transcript();
  ScreenConsole all;
  run_picnote({"/i", dir.at("*.*"), "1"}, all, disk);
  EXPECT_NE(all.transcript().find("Found in 1 of 1 files."), std::string::npos)
      << all.transcript();
}

}  // namespace
