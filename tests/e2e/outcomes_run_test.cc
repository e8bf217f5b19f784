// What the real binary does and says of files whose outcome a script relies
// on: one comment in place of several, the warning of /e that only the last
// comment is kept, strips that change only what they strip (the version, the
// bytes after the trailer, a byte that begins no block), the file names of /d
// in a pipe, and the loop count of --json. Each case gives the files before,
// the command line, every file after (exact bytes), stdout, stderr and status.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string three_comments() {
  return GifBytes::header()
      .comment("a")
      .image()
      .comment("b")
      .comment("c")
      .trailer()
      .str();
}

std::string one_comment_first() {
  return GifBytes::header().comment("one").image().trailer().str();
}

std::string bare(std::string_view version) {
  return GifBytes::header(version).image().trailer().str();
}

const std::string kSecret = "TRAILING-SECRET";

std::string commented_87a() {
  return GifBytes::header("87a").comment("hi").image().trailer().str() +
         kSecret;
}

/// A file cut short after its image, then a whole GIF: its second header,
/// a byte 0x47 where a block should begin, stands at offset 96, and the
/// trailer it has is the second file's.
std::string second_header_inside() {
  const std::string corpus(PICNOTE_CORPUS_DIR);
  return read_file(corpus + "/minusnode-notrailer.gif") +
         read_file(corpus + "/x-trans.gif");
}

struct OutcomeCase {
  const char* name;
  Files before;
  std::vector<std::string> args;
  Files after;
  std::string out;
  std::string err;
  int status = 0;
};

std::string names_of(const Files& files) {
  std::string names;
  for (const auto& [name, bytes] : files) {
    names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

std::vector<OutcomeCase> outcome_cases() {
  const std::string cut = second_header_inside();
  // The text file's name is padded to the width of names on the screen.
  const std::string loud_extract =
      "\n\nPICNOTE V1.0\n \nCreating a.TXT         \nDone.\n";
  return {
      {"OneCommentInTheFirstPlaceInPlace",
       {{"a.gif", three_comments()}},
       {"-q", "/c", "--in-place", "a.gif", "--comment", "one"},
       {{"a.gif", one_comment_first()}},
       "",
       ""},
      {"OneCommentInTheFirstPlaceOfACopy",
       {{"a.gif", three_comments()}, {"note.txt", "one\x1A"}},
       {"-q", "/c", "a.gif", "b.gif", "note.txt"},
       {{"a.gif", three_comments()},
        {"b.gif", one_comment_first()},
        {"note.txt", "one\x1A"}},
       "",
       ""},
      {"CommentBeforeTheTrailerWhenThereWasNone",
       {{"a.gif", bare("89a")}},
       {"-q", "/c", "--in-place", "a.gif", "--comment", "one"},
       {{"a.gif", GifBytes::header().image().comment("one").trailer().str()}},
       "",
       ""},
      {"NoTextDropsEveryComment",
       {{"a.gif", three_comments()}},
       {"-q", "/c", "a.gif", "b.gif"},
       {{"a.gif", three_comments()}, {"b.gif", bare("89a")}},
       "",
       ""},
      {"ExtractSaysTheTextFileHoldsTheLast",
       {{"a.gif", three_comments()}},
       {"/e", "a.gif"},
       {{"a.gif", three_comments()}, {"a.TXT", "c\x1A"}},
       loud_extract,
       "picnote: a.gif: 3 comments; a.TXT holds the last (--json lists all)\n"},
      {"ExtractSaysItUnderQuietToo",
       {{"a.gif", three_comments()}},
       {"-q", "/e", "a.gif", "notes.txt"},
       {{"a.gif", three_comments()}, {"notes.txt", "c\x1A"}},
       "",
       "picnote: a.gif: 3 comments; notes.txt holds the last (--json lists "
       "all)\n"},
      {"ExtractOfOneCommentSaysNothing",
       {{"a.gif", one_comment_first()}},
       {"/e", "a.gif"},
       {{"a.gif", one_comment_first()}, {"a.TXT", "one\x1A"}},
       loud_extract,
       ""},
      {"StripKeepsTheVersionAndTheBytesAfterTheTrailer",
       {{"a.gif", commented_87a()}},
       {"-q", "/c", "a.gif", "b.gif", "--strip"},
       {{"a.gif", commented_87a()}, {"b.gif", bare("87a") + kSecret}},
       "",
       ""},
      {"StripAllLeavesOutTheBytesAfterTheTrailer",
       {{"a.gif", commented_87a()}},
       {"-q", "/c", "a.gif", "b.gif", "--strip=all"},
       {{"a.gif", commented_87a()}, {"b.gif", bare("87a")}},
       "",
       ""},
      {"StripWithACommentWritesA89a",
       {{"a.gif", commented_87a()}},
       {"-q", "/c", "a.gif", "b.gif", "--strip=all", "--comment", "one"},
       {{"a.gif", commented_87a()}, {"b.gif", one_comment_first()}},
       "",
       ""},
      {"CopyOfNothingToStripIsWrittenAsItStands",
       {{"a.gif", bare("87a") + kSecret}},
       {"-q", "/c", "a.gif", "b.gif", "--strip"},
       {{"a.gif", bare("87a") + kSecret}, {"b.gif", bare("87a") + kSecret}},
       "",
       ""},
      {"StripInPlaceNamesTheByteThatBeginsNoBlock",
       {{"cat.gif", cut}},
       {"-q", "/c", "--in-place", "--strip", "cat.gif"},
       {{"cat.gif", cut}},
       "",
       "picnote: cat.gif: unexpected byte 0x47 at offset 96; kept as it is\n",
       2},
      {"StripCopyHoldsWhatCameBeforeTheByte",
       {{"cat.gif", cut}},
       {"-q", "/c", "cat.gif", "out.gif", "--strip"},
       {{"cat.gif", cut}, {"out.gif", cut.substr(0, 96)}},
       "",
       "picnote: cat.gif: unexpected byte 0x47 at offset 96; the copy holds "
       "what came before it\n",
       2},
      {"CommentInPlaceNamesTheByteToo",
       {{"cat.gif", cut}},
       {"-q", "/c", "--in-place", "cat.gif", "--comment", "x"},
       {{"cat.gif", cut}},
       "",
       "picnote: cat.gif: unexpected byte 0x47 at offset 96; kept as it is\n",
       2},
      {"DisplayNamesEachFileInAPipe",
       {{"a.gif", GifBytes::header().comment("first").image().trailer().str()},
        {"b.gif", three_comments()},
        {"c.gif", bare("89a")}},
       {"-q", "/d", "*.gif"},
       {{"a.gif", GifBytes::header().comment("first").image().trailer().str()},
        {"b.gif", three_comments()},
        {"c.gif", bare("89a")}},
       "==> a.gif <==\nfirst\n==> b.gif <==\na\nb\nc\n",
       ""},
      {"DisplayOfOneNamedFileIsTheTextAlone",
       {{"b.gif", three_comments()}},
       {"/d", "b.gif"},
       {{"b.gif", three_comments()}},
       "\n\nPICNOTE V1.0\na\nb\nc\nDone.\n",
       ""},
  };
}

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << c.name;
}

class OutcomeRun : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeRun, WritesAndSaysWhatIsTrue) {
  const OutcomeCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, c.status) << describe(run);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(dir.names(), names_of(c.after));
  for (const auto& [name, bytes] : c.after) {
    EXPECT_EQ(hex(dir.read(name)), hex(bytes)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutcomeRun, testing::ValuesIn(outcome_cases()),
                         [](const auto& info) { return info.param.name; });

// exiftool reads back the one comment a replace leaves, and the count of the
// last of two looping blocks that --json gives.
TEST(OutcomeRun, ExiftoolReadsOneCommentAndTheLastLoopCount) {
  if (!have_tool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  TempDir dir;
  const std::string path = dir.write("a.gif", GifBytes::header()
                                                  .netscape_loop(5)
                                                  .comment("a")
                                                  .image()
                                                  .netscape_loop(7)
                                                  .comment("b")
                                                  .comment("c")
                                                  .image()
                                                  .trailer()
                                                  .str());
  const BinaryRun replace =
      run_in(dir, {"-q", "/c", "--in-place", "a.gif", "--comment", "one"});
  ASSERT_EQ(replace.exit_status, 0) << describe(replace);
  EXPECT_EQ(command_output("exiftool -a -s3 -Comment " + shell_quote(path)),
            "one\n");
  const BinaryRun json = run_in(dir, {"/i", "--json", "a.gif"});
  EXPECT_EQ(json.exit_status, 0) << describe(json);
  EXPECT_NE(json.out.find("\"loop_count\":7,"), std::string::npos) << json.out;
  EXPECT_EQ(
      command_output("exiftool -s3 -AnimationIterations " + shell_quote(path)),
      "7\n");
}

}  // namespace
