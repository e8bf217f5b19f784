#include "run/help_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "support/help_text.h"
#include "support/in_process_run.h"

namespace {

TEST(Driver, LongHelpAddsNotesOnNamesAndTheLongOptions) {
  ScreenConsole screen;
  RealDisk disk;
  EXPECT_EQ(run_picnote({"--help"}, screen, disk), 0);
  const std::string head = std::string(kBanner) + kHelp;
  const std::string& out = screen.transcript();
  ASSERT_EQ(out.substr(0, head.size()), head);
  const std::string notes = out.substr(head.size());
  for (const char* word :
       {"exactly as typed", "ambiguous", "'*.gif'", "ends with /",
        "--overwrite", "--in-place", "--comment TEXT", "--comment=TEXT",
        "standard output", "<in.gif >out.gif", "--json", "--recursive",
        "--quiet", "--files-from", "--null", "print0", "-r or"}) {
    EXPECT_NE(notes.find(word), std::string::npos) << word;
  }
  // The last rows on the screen: the notes end in a blank line, every line
  // fits the 80 columns, and they keep the help text's column 10.
  EXPECT_EQ(notes.substr(notes.size() - 2), "\n\n");
  for (std::size_t at = 0, end;
       (end = notes.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << notes.substr(at, end - at);
  }
  // Each long option starts a line in column 10, the last one at the foot of
  // the screen, above the row the cursor is left on.
  for (const char* start :
       {"\n         --overwrite - ", "\n         --in-place  - ",
        "\n         --comment TEXT, --comment=TEXT\n",
        "\n         -           - ", "\n         --json      - ",
        "\n         -r or --recursive - ", "\n         -q or --quiet - ",
        "\n         --files-from FILE - ", "\n         --progress  - ",
        "\n         -j N or --jobs N - ", "\n         --sync      - ",
        "\n         -p or --preserve - ", "\n         --charset=CS - ",
        "\n         --search-in LIST, --search-in=LIST\n"}) {
    EXPECT_NE(notes.find(start), std::string::npos) << start;
  }
  EXPECT_EQ(screen.line(1).substr(0, 38),
            "                       of their number");
  EXPECT_EQ(screen.line(3).substr(0, 25), "         -j N or --jobs N");
  EXPECT_EQ(screen.line(9).substr(0, 15), "         --sync");
  EXPECT_EQ(screen.line(12).substr(0, 14), "         -p or");
  EXPECT_EQ(screen.line(15).substr(0, 18), "         --charset");
  EXPECT_EQ(screen.line(19).substr(0, 20), "         --search-in");
}

TEST(Driver, HelpColumnsLineUp) {
  ScreenConsole screen;
  RealDisk disk;
  run_picnote({"/h"}, screen, disk);
  // Banner on row 3, usage on row 4; every switch in column 10, every dash
  // in column 19, continuation text in column 21.
  EXPECT_EQ(screen.line(6).substr(9, 2), "/c");
  EXPECT_EQ(screen.line(6)[18], '-');
  EXPECT_EQ(screen.line(7).find_first_not_of(' '), 20u);
  EXPECT_EQ(screen.line(19).substr(9, 10), "/h or /? -");
}

}  // namespace
