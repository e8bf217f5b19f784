// --json through the built binary: the records read back with jq and
// compared field by field with an independent walk of the same bytes, the
// files each search keeps, the exit status, and a real terminal that shows
// the records and nothing else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/independent_walk.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

/// Byte-built files, each showing one thing a record must get right; the
/// names sort in this order.
std::map<std::string, std::string> fixtures() {
  // The map orders by key, so the letter prefixes fix the positions that later checks index by:
  // records[0] is a-multi.gif, records[7] h-cut.gif, records[10] the k- file. h-cut.gif announces
  // a comment block of 0x0A = 10 bytes and holds five. The string with a zero byte needs its
  // explicit length of 10, or it would end after "a".
  return {
      {"a-multi.gif", GifBytes::header()
                          .comment("first")
                          .image()
                          .comment("second\r\nline  two")
                          .trailer()
                          .str()},
      {"b-interlaced-after-comment.gif", GifBytes::header("89a", 8, 4, 0x81)
                                             .comment("before the image")
                                             .image(0x40)
                                             .trailer()
                                             .str()},
      {"c-no-table.gif",
       GifBytes::header("89a", 300, 20).image().trailer().str()},
      {"d-87a.GIF", GifBytes::header("87a", 2, 2, 0x80)
                        .comment("old")
                        .image()
                        .trailer()
                        .str()},
      {"e-latin1.gif",
       GifBytes::header().comment("caf\xe9 cr\xe8me").trailer().str()},
      {"f-\xe9t\xe9.gif",
       GifBytes::header().comment("named in Latin-1").trailer().str()},
      {"g-zero.gif", GifBytes::header()
                         .comment(std::string("a\0b second", 10))
                         .trailer()
                         .str()},
      {"h-cut.gif", GifBytes::header()
                        .image()
                        .raw({0x21, 0xFE, 0x0A})
                        .raw(std::string_view("cut o"))
                        .str()},
      {"i-not.gif", "hello, no GIF here\n"},
      {"j-app.gif", GifBytes::header("89a", 16, 16, 0x81)
                        .extension(0xFF, "NETSCAPE2.0")
                        .image()
                        .image()
                        .trailer()
                        .str()},
      {"k-\x7f\xc2\x9b.gif", GifBytes::header()
                                 .comment("\x1b[2J\xc2\x9b"
                                          "1m")
                                 .trailer()
                                 .str()},
  };
}

/// Standard base64 back to bytes.
std::string from_base64(std::string_view text) {
  // The position of a character in this string is its six-bit value.
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string::npos) continue;  // "=" padding
    // Old bits may run off the top of the unsigned group without harm, since only the lowest bits
    // are read. For "Zng=": Z is 25 and n is 39, so group is 1639 with 12 bits; shifted right by 4
    // it gives 102, "f". Then g (32) makes 10 bits, and the shift by 2 gives 120, "x".
    group = (group << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  // Up to six bits may be left over here, the filling of the last character; they are dropped.
  return bytes;
}

/// A text value of a record back to its bytes: "base64:" marks bytes that
/// are no UTF-8; jq hands every value over in base64.
std::string text_bytes(const std::string& jq_base64) {
  // There can be two layers of base64: the outer one added by the jq program for transport, and an
  // inner one that the record itself marks.
  std::string value = from_base64(jq_base64);
  if (!value.starts_with("base64:")) return value;
  // 7 is the length of "base64:". The value "base64:ZngvZi3pdOkuZ2lm" comes back as the twelve
  // bytes of "fx/f-\xe9t\xe9.gif".
  return from_base64(std::string_view(value).substr(7));
}

/// One record as read back.
struct Record {
  std::string file;
  // Empty for a GIF; when it is set, facts stays at its defaults on both the read and the expected
  // side, so the two compare equal.
  std::string error;
  Facts facts;
};

/// Reads the JSON lines with jq: one line per record, its fields in base64
/// (texts) or as jq prints them (numbers, booleans, null), blank between.
std::vector<Record> read_records(const TempDir& dir, const std::string& out) {
  // The file goes to the top of the folder, outside fx/, so the patterns over fx/ do not pick it
  // up as a source.
  const std::string json = dir.write("records.jsonl", out);
  // Base64 holds neither blanks nor commas, so a blank can part the fields and a comma the items
  // of a list whatever the texts contain. An empty list is written as "-", which is not in the
  // base64 alphabet; an empty word would be skipped by >> and shift the fields after it.
  const std::string program =
      "def b: @base64; def list: if length == 0 then \"-\" else "
      "map(b) | join(\",\") end; "
      "if .error then [(.file|b), \"E\", (.error|b)] else "
      "[(.file|b), \"G\", (.version|b), (.width|tostring), "
      "(.height|tostring), (.global_colors|tostring), (.images|tostring), "
      "(.interlaced|tostring), (.comments|list), (.applications|list), "
      "(.truncated|tostring)] end | join(\" \")";
  // -r prints the joined string without JSON quotes. With 2>&1 a complaint of jq arrives as a line
  // too, and fails the check of kind below instead of passing unseen.
  std::istringstream lines(command_output("jq -r " + shell_quote(program) +
                                          " " + shell_quote(json) + " 2>&1"));
  std::vector<Record> records;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string file, kind;
    words >> file >> kind;
    Record record;
    record.file = text_bytes(file);
    if (kind == "E") {
      std::string error;
      words >> error;
      record.error = text_bytes(error);
      records.push_back(record);
      continue;
    }
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_EQ(kind, "G") << "jq said: " << line;
    std::string version, colors, interlaced, comments, apps, truncated;
    Facts& facts = record.facts;
    facts.gif = true;
    // The order must be that of the "G" branch of the jq program. colors is read as a word because
    // it may be "null", which would put the stream into a failed state if read as a number and
    // lose the fields after it.
    words >> version >> facts.width >> facts.height >> colors >> facts.images >>
        interlaced >> comments >> apps >> truncated;
    facts.version = text_bytes(version);
    // For "null" the optional stays empty, which is how a GIF without a global table is told from
    // one with a count.
    if (colors != "null") facts.global_colors = std::stoul(colors);
    facts.interlaced = interlaced == "true";
    facts.truncated = truncated == "true";
    for (auto* list : {&comments, &apps}) {
      // The address tells which of the two lists is at hand, so one loop body fills both vectors.
      auto& texts = list == &comments ? facts.comments : facts.applications;
      if (*list == "-") continue;
      std::istringstream items(*list);
      for (std::string item; std::getline(items, item, ',');) {
        texts.push_back(text_bytes(item));
      }
    }
    records.push_back(record);
  }
  return records;
}

/// What the record of a file must say, from the independent walk.
Record expected_record(const std::string& name, const std::string& bytes) {
  Record record;
  record.file = name;
  record.facts = walk_in_memory(bytes);
  // A file that is no GIF has a record of name and error alone, so whatever the walk filled in is
  // reset. A file cut short is still a GIF: it keeps its facts, with truncated set, and has no
  // error.
  if (!record.facts.gif) {
    record.error = "not a GIF";
    record.facts = Facts{};
  }
  return record;
}

// Only EXPECT checks, so one run reports all the fields that differ, under the name of the file.
void expect_same(const Record& got, const Record& want) {
  SCOPED_TRACE(want.file);
  EXPECT_EQ(got.file, want.file);
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.facts.gif, want.facts.gif);
  EXPECT_EQ(got.facts.version, want.facts.version);
  EXPECT_EQ(got.facts.width, want.facts.width);
  EXPECT_EQ(got.facts.height, want.facts.height);
  EXPECT_EQ(got.facts.global_colors, want.facts.global_colors);
  EXPECT_EQ(got.facts.images, want.facts.images);
  EXPECT_EQ(got.facts.interlaced, want.facts.interlaced);
  EXPECT_EQ(got.facts.comments, want.facts.comments);
  EXPECT_EQ(got.facts.applications, want.facts.applications);
  EXPECT_EQ(got.facts.truncated, want.facts.truncated);
}

/// Folds as the find command does: runs of blanks and line breaks to one
/// blank, none at either end, capitals.
std::string folded(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n') {
      // The blank is only noted here and written before the next other character. One at the start
      // is never noted because out is still empty, and one at the end is never written.
      // "second\r\nline  two" becomes "SECOND LINE TWO".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    // Only a to z change, by the ASCII distance of 32, so Latin-1 and UTF-8 bytes pass through
    // whatever the locale.
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return out;
}

// Keeps the same files twice, on disk under fx/ and in files_, so that what the binary reports can
// be checked against a walk of the bytes in memory. Both must be filled together.
class JsonRun : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test of this fixture sees an
    // empty folder.
    if (!have_tool("jq")) GTEST_SKIP() << "jq is not installed";
    for (const auto& [name, bytes] : fixtures()) {
      dir_.write("fx/" + name, bytes);
      files_[name] = bytes;
    }
    const std::filesystem::path corpus(PICNOTE_CORPUS_DIR);
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      if (entry.path().extension() != ".gif") continue;
      // The prefix puts the corpus behind the built files in name order and keeps it out of the
      // pattern "fx/?-*.gif", which wants a dash as the second character.
      const std::string name = "zz-" + entry.path().filename().string();
      files_[name] = read_file(entry.path().string());
      dir_.write("fx/" + name, files_[name]);
    }
  }

  BinaryRun run(const std::vector<std::string>& args) {
    RunOptions options;
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  /// The records expected of the folder, in name order, that keep says to.
  template <typename Keep>
  std::vector<Record> expected(Keep keep) const {
    std::vector<Record> records;
    for (const auto& [name, bytes] : files_) {
      Record record = expected_record("fx/" + name, bytes);
      // A file with an error is expected whatever keep says: a search cannot rule it out, so
      // i-not.gif shows up in the results of every search over the folder. keep is asked only
      // about facts of real GIFs.
      if (!record.error.empty() || keep(record.facts))
        records.push_back(record);
    }
    return records;
  }

  void expect_records(const BinaryRun& got, const std::vector<Record>& want) {
    const std::vector<Record> records = read_records(dir_, got.out);
    // The sizes must agree before the loop indexes both vectors. ASSERT leaves only this helper;
    // the calling test goes on.
    ASSERT_EQ(records.size(), want.size()) << describe(got);
    for (std::size_t i = 0; i < want.size(); ++i)
      expect_same(records[i], want[i]);
    // One JSON object per line and nothing else on standard output.
    EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'),
              static_cast<long>(want.size()));
  }

  TempDir dir_;
  std::map<std::string, std::string> files_;  ///< By name, in name order.
};

TEST_F(JsonRun, InfoGivesEveryFileAsAFullWalkSeesIt) {
  const BinaryRun got = run({"/i", "--json", "fx/*.gif"});
  expect_records(got, expected([](const Facts&) { return true; }));
  // Each file the records tell of trouble with, once more on the error
  // output, in the same order.
  EXPECT_EQ(got.err,
            "picnote: fx/h-cut.gif: ends before its trailer\n"
            "picnote: fx/i-not.gif: not a GIF file\n"
            "picnote: fx/zz-minusnode-notrailer.gif: ends before its "
            "trailer\n");
  // The folder holds a file that is no GIF and one cut short.
  EXPECT_EQ(got.exit_status, 2);
}

TEST_F(JsonRun, RecordsOfTheTrickyFilesSayWhatTheyHold) {
  // The pattern is lower case, yet d-87a.GIF is among the eleven records: names are matched
  // without regard to case.
  const BinaryRun got = run({"/i", "--json", "fx/?-*.gif"});
  const std::vector<Record> records = read_records(dir_, got.out);
  // Stops here on a wrong count, since the checks below index up to records[9].
  ASSERT_EQ(records.size(), 11u) << describe(got);
  // Facts that a walk stopping at the first comment or at a zero byte would
  // get wrong, spelled out.
  EXPECT_EQ(records[0].facts.comments,
            (std::vector<std::string>{"first", "second\r\nline  two"}));
  // The image was built with 0x40, the interlace bit of its descriptor, and comes after a comment,
  // so the walk has to go past that comment to find it.
  EXPECT_TRUE(records[1].facts.interlaced);
  // In the header's 0x81 the high bit says there is a global table and the low three bits hold 1,
  // so it has 2^(1+1) = 4 colors.
  EXPECT_EQ(records[1].facts.global_colors, 4u);
  EXPECT_EQ(records[2].facts.global_colors, std::nullopt);
  EXPECT_EQ(records[3].facts.version, "87a");
  EXPECT_EQ(records[3].facts.comments, std::vector<std::string>{"old"});
  EXPECT_EQ(records[5].file, "fx/f-\xe9t\xe9.gif");
  EXPECT_EQ(records[6].facts.comments,
            std::vector<std::string>{std::string("a\0b second", 10)});
  // The five bytes present are kept as a comment although the block announced ten; truncated tells
  // of the missing rest.
  EXPECT_EQ(records[7].facts.comments, std::vector<std::string>{"cut o"});
  EXPECT_TRUE(records[7].facts.truncated);
  EXPECT_EQ(records[8].error, "not a GIF");
  EXPECT_EQ(records[9].facts.applications,
            std::vector<std::string>{"NETSCAPE2.0"});
  EXPECT_EQ(records[9].facts.images, 2);
  // Non-UTF-8 as base64, controls escaped: the line is plain text.
  EXPECT_NE(got.out.find("\"file\":\"base64:ZngvZi3pdOkuZ2lm\""),
            std::string::npos);
  // The bytes c2 9b are valid UTF-8 for U+009B, so they appear as an escape and not as base64.
  // Written raw, they could act as a control sequence on a terminal.
  EXPECT_NE(got.out.find("\"comments\":[\"\\u001b[2J\\u009b1m\"]"),
            std::string::npos);
  EXPECT_NE(got.out.find("\"file\":\"fx/k-\\u007f\\u009b.gif\""),
            std::string::npos);
}

TEST_F(JsonRun, StandardInputIsOneFileNamedStdin) {
  RunOptions options;
  options.dir = dir_.path();
  // Every file goes through the pipe, the cut one and the one that is no GIF too; apart from the
  // name, the record must be what the same walk of the bytes expects.
  for (const auto& [name, bytes] : files_) {
    options.input = bytes;
    const BinaryRun got = run_binary({"/i", "--json", "-"}, options);
    const std::vector<Record> records = read_records(dir_, got.out);
    ASSERT_EQ(records.size(), 1u) << name << describe(got);
    expect_same(records[0], expected_record("(stdin)", bytes));
  }
  // The find command keeps it only when a comment holds the string.
  const std::string& two_comments = files_.begin()->second;
  options.input = two_comments;
  // "LINE TWO" is found only in the second comment of a-multi.gif. Equal output shows that find
  // prints the whole record with both comments, not just the matching one.
  EXPECT_EQ(run_binary({"/f", "--json", "-", "LINE TWO"}, options).out,
            run_binary({"/i", "--json", "-"}, options).out);
  EXPECT_EQ(run_binary({"/f", "--json", "-", "absent"}, options).out, "");
}

TEST_F(JsonRun, FindKeepsTheFilesWhoseCommentsHoldTheString) {
  struct Case {
    std::vector<std::string> words;  ///< As the shell hands them over.
    std::string folded;              ///< What a comment must hold.
  };
  // "second line" matches across the line break in a-multi.gif, and "second" also has to be found
  // behind the zero byte in g-zero.gif. "no such words" leaves just the records with an error.
  const Case cases[] = {
      {{"second line"}, "SECOND LINE"}, {{"LINE   two"}, "LINE TWO"},
      {{"second"}, "SECOND"},           {{"cut"}, "CUT"},
      {{"animated"}, "ANIMATED"},       {{"no such words"}, "NO SUCH WORDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folded);
    std::vector<std::string> args = {"/f", "fx/*.gif", "--json"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const BinaryRun got = run(args);
    expect_records(got, expected([&](const Facts& facts) {
                     return std::any_of(
                         facts.comments.begin(), facts.comments.end(),
                         [&](const std::string& comment) {
                           return folded(comment).find(c.folded) !=
                                  std::string::npos;
                         });
                   }));
    // 2 even where nothing matches, because i-not.gif is in trouble in each of these runs.
    EXPECT_EQ(got.exit_status, 2);
  }
}

TEST_F(JsonRun, InfoWithASizeKeepsTheFilesWhoseSizeTextHoldsIt) {
  // The size is looked for as a piece of the text, not as a number: "0X" keeps 300X20, and "x20"
  // finds it too once its x is a capital. "9999X" fits no built file.
  for (const std::string size : {"1X1", "x20", "300X", "0X", "9999X"}) {
    SCOPED_TRACE(size);
    const BinaryRun got = run({"--json", "/i", "fx/*.gif", size});
    std::string wanted = size;
    for (char& c : wanted) c = c == 'x' ? 'X' : c;
    expect_records(got, expected([&](const Facts& facts) {
                     const std::string text = std::to_string(facts.width) +
                                              "X" +
                                              std::to_string(facts.height);
                     return text.find(wanted) != std::string::npos;
                   }));
  }
}

TEST_F(JsonRun, ExitStatusIsTheListingsForTheSameFiles) {
  struct Case {
    std::string pattern;
    int status;
  };
  // Finding nothing is no trouble: a pattern without a match and even a folder that does not exist
  // end with 0, while a file that is no GIF gives 2.
  for (const Case& c : {Case{"fx/a-*.gif", 0}, Case{"fx/i-*.gif", 2},
                        Case{"fx/nothing*.gif", 0}, Case{"nodir/*.gif", 0}}) {
    SCOPED_TRACE(c.pattern);
    const BinaryRun listing = run({"/i", c.pattern});
    const BinaryRun records = run({"/i", "--json", c.pattern});
    EXPECT_EQ(listing.exit_status, c.status) << describe(listing);
    EXPECT_EQ(records.exit_status, c.status) << describe(records);
  }
  const BinaryRun none = run({"/i", "--json", "fx/nothing*.gif"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No files found.\n");
}

TEST_F(JsonRun, AnUnreadableFileGetsItsReason) {
  const std::vector<std::string> nobody = as_nobody();
  // Opened up before others_can_reach is asked, as nobody must be able to pass through the folder.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  if (nobody.empty() || !others_can_reach(dir_.path())) {
    GTEST_SKIP() << "cannot run as nobody here";
  }
  dir_.write("locked/a.gif", GifBytes::header().trailer().str());
  dir_.write("locked/b.gif", GifBytes::header().comment("b").trailer().str());
  // Mode 0 does not stop root from reading, so the run below has to go through the wrapper to be
  // refused.
  ASSERT_EQ(chmod(dir_.at("locked/a.gif").c_str(), 0), 0);
  RunOptions options;
  options.dir = dir_.path();
  options.wrapper = nobody;
  // a.gif cannot be searched for "b", but find still reports it with its reason rather than
  // leaving it out as a file without a match.
  const BinaryRun got =
      run_binary({"/f", "--json", "locked/*.gif", "b"}, options);
  EXPECT_EQ(got.out,
            "{\"file\":\"locked/a.gif\",\"error\":\"Permission denied\"}\n"
            "{\"file\":\"locked/b.gif\",\"version\":\"89a\",\"width\":1,"
            "\"height\":1,\"global_colors\":null,\"images\":0,"
            "\"interlaced\":false,\"comments\":[\"b\"],\"applications\":[],"
            "\"truncated\":false,\"trailing_bytes\":0" +
                kRecordEndNoImage)
      << describe(got);
  EXPECT_EQ(got.exit_status, 2);
}

// Stands outside the JsonRun fixture because it compares plain text, and so runs without jq too.
TEST(JsonRunLine, OnlyInfoAndFindWriteRecords) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().comment("a").trailer().str());
  RunOptions options;
  options.dir = dir.path();
  for (const std::string command : {"/c", "/e", "/d"}) {
    SCOPED_TRACE(command);
    const BinaryRun got = run_binary({command, "--json", "a.gif"}, options);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "picnote: --json works with /i and /f only\n");
    EXPECT_EQ(got.exit_status, 2);
    // The refusal comes before any work on files: no new file is left beside the source.
    EXPECT_EQ(dir.names(), "a.gif");
  }
}

TEST(JsonInTmux, ATerminalShowsTheRecordsAndNothingElse) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_EQ(symlink(PICNOTE_BINARY, dir.at("picnote").c_str()), 0);
  dir.write("a.gif", GifBytes::header().comment("hi").trailer().str());
  dir.write("b.gif", "no");
  // 400 columns keep each record on one screen line; at a common width it would wrap and the
  // comparison would fail.
  TmuxSession session(dir.path(), 400, 25);
  // The single quotes hand the pattern to the binary unexpanded.
  session.type("clear; ./picnote /i --json '*.gif'; echo status-$?");
  session.keys("Enter");
  // The line break in front matters: the typed command also contains "status-", but in the middle
  // of its line. Waiting for the prompt next makes sure the screen is complete before it is read.
  ASSERT_TRUE(session.wait_for("\nstatus-"));
  ASSERT_TRUE(session.wait_for("\n$"));
  // Both outputs go to this terminal, so the text also shows that no "picnote: b.gif" line is
  // added when the error output is the screen.
  EXPECT_EQ(session.screen_text(),
            "{\"file\":\"a.gif\",\"version\":\"89a\",\"width\":1,\"height\":1,"
            "\"global_colors\":null,\"images\":0,\"interlaced\":false,"
            "\"comments\":[\"hi\"],\"applications\":[],\"truncated\":false,"
            "\"trailing_bytes\":0" +
                kRecordEndNoImage +
                "{\"file\":\"b.gif\",\"error\":\"not a GIF\"}\n"
                "status-2\n$");
}

}  // namespace
