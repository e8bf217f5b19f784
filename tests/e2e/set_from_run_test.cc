// /c --set-from through the built binary: each record of a JSON Lines list
// sets the comments and the XMP packet of the file it names, in place; a record
// that matches its file leaves it untouched; the records --json writes come
// back unchanged; a line that is no record ends the run with its line number.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/file_stamps.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct EditCase {
  std::string name;
  std::string before;
  std::string record;
  std::string after;
};

class SetFromEdits : public testing::TestWithParam<EditCase> {};

// On one thread and on workers alike.
TEST_P(SetFromEdits, ChangesOnlyThePartsTheRecordSets) {
  const EditCase& c = GetParam();
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    dir.write("a.gif", c.before);
    dir.write("meta.jsonl", c.record + "\n");
    const BinaryRun run =
        run_in(dir, {"-q", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.gif"), c.after);
    EXPECT_EQ(dir.names(), "a.gif meta.jsonl") << "no temporary is left";
  }
}

std::string long_text() {
  return std::string(600, 'w');
}

constexpr char kOldPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
constexpr char kNewPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><a>new</a></x:xmpmeta>\n"
    "<?xpacket end='w'?>";
/// kNewPacket as a JSON string.
constexpr char kNewPacketJson[] =
    R"("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n)"
    R"(<x:xmpmeta xmlns:x='adobe:ns:meta/'><a>new</a></x:xmpmeta>\n)"
    R"(<?xpacket end='w'?>")";
/// The packet written for a document without the wrapper.
std::string wrapped(const std::string& document) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" "
         "id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" +
         document + "\n<?xpacket end=\"w\"?>";
}

INSTANTIATE_TEST_SUITE_P(
    Records, SetFromEdits,
    testing::Values(
        EditCase{"InTheFirstCommentsPlace",
                 GifBytes::header()
                     .netscape_loop()
                     .comment("old one")
                     .image()
                     .comment("old two")
                     .trailer()
                     .str(),
                 R"({"file":"a.gif","comments":["new one","new two"]})",
                 GifBytes::header()
                     .netscape_loop()
                     .comment("new one")
                     .comment("new two")
                     .image()
                     .trailer()
                     .str()},
        EditCase{"BeforeTheTrailerWithoutOne",
                 GifBytes::header().image().image().trailer().str(),
                 R"({"file":"a.gif","comments":["caption"]})",
                 GifBytes::header()
                     .image()
                     .image()
                     .comment("caption")
                     .trailer()
                     .str()},
        EditCase{"AnEmptyListDropsThem",
                 GifBytes::header().comment("x").image().trailer().str(),
                 R"({"file":"a.gif","comments":[]})",
                 GifBytes::header().image().trailer().str()},
        EditCase{"EscapesAndBase64",
                 GifBytes::header().comment("x").image().trailer().str(),
                 R"({"file":"a.gif","comments":["line\r\nnext \"q\"",)"
                 R"("base64:/wAB"]})",
                 GifBytes::header()
                     .comment("line\r\nnext \"q\"")
                     .comment(std::string("\xff\x00\x01", 3))
                     .image()
                     .trailer()
                     .str()},
        EditCase{
            "ALongCommentInSubBlocks",
            GifBytes::header().image().trailer().str(),
            R"({"file":"a.gif","comments":[")" + long_text() + R"("]})",
            GifBytes::header().image().comment(long_text()).trailer().str()},
        EditCase{"AnEmptyCommentIsLeftOut",
                 GifBytes::header().comment("x").image().trailer().str(),
                 R"({"file":"a.gif","comments":["","y"]})",
                 GifBytes::header().comment("y").image().trailer().str()},
        EditCase{"OtherKeysChangeNothing",
                 GifBytes::header().comment("x").image().trailer().str(),
                 R"({"version":"87a","file":"a.gif","width":9,)"
                 R"("comments":["y"],"frames":[]})",
                 GifBytes::header().comment("y").image().trailer().str()},
        EditCase{
            "XmpWrittenBeforeTheFirstImage",
            GifBytes::header().comment("x").image().trailer().str(),
            std::string(R"({"file":"a.gif","xmp":)") + kNewPacketJson + "}",
            GifBytes::header()
                .comment("x")
                .xmp(kNewPacket)
                .image()
                .trailer()
                .str()},
        EditCase{
            "XmpWithoutItsWrapperGetsIt",
            GifBytes::header("87a").image().trailer().str(),
            R"({"file":"a.gif","xmp":"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"})",
            GifBytes::header()
                .xmp(wrapped("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"))
                .image()
                .trailer()
                .str()},
        EditCase{
            "XmpReplacedWhereTheFirstStoodTheSecondLeftOut",
            GifBytes::header()
                .netscape_loop()
                .comment("x")
                .xmp(kOldPacket)
                .image()
                .xmp(kOldPacket)
                .trailer()
                .str(),
            std::string(R"({"file":"a.gif","xmp":)") + kNewPacketJson + "}",
            GifBytes::header()
                .netscape_loop()
                .comment("x")
                .xmp(kNewPacket)
                .image()
                .trailer()
                .str()},
        EditCase{
            "TheSamePacketTwiceLosesTheSecond",
            GifBytes::header()
                .xmp(kNewPacket)
                .image()
                .xmp(kNewPacket)
                .trailer()
                .str(),
            std::string(R"({"file":"a.gif","xmp":)") + kNewPacketJson + "}",
            GifBytes::header().xmp(kNewPacket).image().trailer().str()},
        EditCase{"XmpNullRemovesEveryPacketAndNothingElse",
                 GifBytes::header()
                     .netscape_loop()
                     .xmp(kOldPacket)
                     .comment("x")
                     .icc_profile("icc")
                     .image()
                     .xmp(kOldPacket)
                     .trailer()
                     .str(),
                 R"({"file":"a.gif","xmp":null})",
                 GifBytes::header()
                     .netscape_loop()
                     .comment("x")
                     .icc_profile("icc")
                     .image()
                     .trailer()
                     .str()},
        EditCase{"XmpInBase64AndCommentsTogether",
                 GifBytes::header()
                     .comment("x")
                     .xmp(kOldPacket)
                     .image()
                     .trailer()
                     .str(),
                 // "<x/>" in base64.
                 R"({"file":"a.gif","comments":["y"],"xmp":"base64:PHgvPg=="})",
                 GifBytes::header()
                     .comment("y")
                     .xmp(wrapped("<x/>"))
                     .image()
                     .trailer()
                     .str()}),
    [](const testing::TestParamInfo<EditCase>& info) {
      return info.param.name;
    });

struct MatchCase {
  std::string name;
  std::string gif;
  std::string record;
};

class SetFromMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(SetFromMatches, LeaveTheFileUntouched) {
  const MatchCase& c = GetParam();
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    const std::string path = dir.write("a.gif", c.gif);
    age(path);
    const struct stat before = stat_of(path);
    dir.write("meta.jsonl", c.record + "\n");
    const BinaryRun run =
        run_in(dir, {"-q", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    const struct stat after = stat_of(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(dir.read("a.gif"), c.gif);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Records, SetFromMatches,
    testing::Values(
        MatchCase{"NoCommentsKey",
                  GifBytes::header().comment("x").image().trailer().str(),
                  R"({"file":"a.gif","version":"87a"})"},
        MatchCase{"TheSameComments",
                  GifBytes::header()
                      .comment("x")
                      .image()
                      .comment("y")
                      .trailer()
                      .str(),
                  R"({"file":"a.gif","comments":["x","y"]})"},
        // A rewrite would cut the text into sub-blocks of 255 bytes.
        MatchCase{"TheSameTextInOtherSubBlocks",
                  GifBytes::header()
                      .raw({0x21, 0xFE})
                      .chain_sizes({3, 2})
                      .image()
                      .trailer()
                      .str(),
                  R"({"file":"a.gif","comments":["xxxxx"]})"},
        // A rewrite would write "89a" into the version.
        MatchCase{"NoCommentsOf87a",
                  GifBytes::header("87a").image().trailer().str(),
                  R"({"file":"a.gif","comments":[]})"},
        // A rewrite would move the packet before the image.
        MatchCase{"TheSamePacketAndComments",
                  GifBytes::header()
                      .comment("x")
                      .image()
                      .xmp(kNewPacket)
                      .trailer()
                      .str(),
                  std::string(R"({"file":"a.gif","comments":["x"],"xmp":)") +
                      kNewPacketJson + "}"},
        // The wrapper the packet would get is the one it has.
        MatchCase{
            "TheSamePacketOnceWrapped",
            GifBytes::header().xmp(wrapped("<x/>")).image().trailer().str(),
            R"({"file":"a.gif","xmp":"<x/>"})"},
        // A rewrite would write "89a" into the version.
        MatchCase{"XmpNullWithoutAPacketOf87a",
                  GifBytes::header("87a").comment("x").image().trailer().str(),
                  R"({"file":"a.gif","xmp":null})"}),
    [](const testing::TestParamInfo<MatchCase>& info) {
      return info.param.name;
    });

/// The corpus copied into dir, and each file's bytes.
std::map<std::string, std::string> copy_corpus(TempDir& dir) {
  std::map<std::string, std::string> bytes;
  for (const std::string& file : corpus_files()) {
    const std::string name = fs::path(file).filename().string();
    fs::copy_file(file, dir.at(name));
    age(dir.at(name));
    bytes[name] = dir.read(name);
  }
  return bytes;
}

/// The corpus's files as they stand, to be held against them after a run:
/// bytes, inode and modification time, so that a file written again with
/// the same bytes still shows.
struct CorpusState {
  std::map<std::string, std::string> bytes;
  std::map<std::string, struct stat> stats;
};

CorpusState state_of(const TempDir& dir,
                     const std::map<std::string, std::string>& bytes) {
  CorpusState state{bytes, {}};
  for (const auto& [name, _] : bytes) state.stats[name] = stat_of(dir.at(name));
  return state;
}

void expect_untouched(const TempDir& dir, const CorpusState& state) {
  for (const auto& [name, content] : state.bytes) {
    EXPECT_EQ(dir.read(name), content) << name;
    const struct stat after = stat_of(dir.at(name));
    EXPECT_EQ(after.st_ino, state.stats.at(name).st_ino) << name;
    EXPECT_EQ(after.st_mtim.tv_sec, state.stats.at(name).st_mtim.tv_sec)
        << name;
  }
}

TEST(SetFromRoundTrip, TheRecordsOfJsonLeaveTheCorpusUntouched) {
  TempDir dir;
  const std::map<std::string, std::string> bytes = copy_corpus(dir);
  ASSERT_FALSE(bytes.empty());
  const BinaryRun json = run_in(dir, {"-q", "/i", "--json", "*.gif"});
  dir.write("meta.jsonl", json.out);
  const CorpusState before = state_of(dir, bytes);
  const BinaryRun run = run_in(dir, {"-q", "/c", "--set-from", "meta.jsonl"});
  // The corpus's one file that ends before its trailer is kept as it is.
  EXPECT_EQ(run.err,
            "picnote: minusnode-notrailer.gif: ends before its trailer; kept "
            "as it is\n");
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  expect_untouched(dir, before);
}

// The packets exiftool writes come back from --json byte for byte, and so
// do the files that hold them.
TEST(SetFromRoundTrip, TheCorpusWithPacketsExiftoolWroteStaysUntouched) {
  if (!have_tool("exiftool")) GTEST_SKIP() << "no exiftool";
  TempDir dir;
  std::map<std::string, std::string> bytes = copy_corpus(dir);
  ASSERT_FALSE(bytes.empty());
  capture_command("cd " + shell_quote(dir.path()) +
                  " && exiftool -q -q -overwrite_original "
                  "-XMP-dc:Creator='Jane Dev' -XMP-dc:Rights='CC-BY 4.0' "
                  "*.gif");
  std::size_t with_packet = 0;
  for (auto& [name, content] : bytes) {
    age(dir.at(name));
    content = dir.read(name);
    if (content.find("XMP DataXMP") != std::string::npos) ++with_packet;
  }
  ASSERT_GT(with_packet, bytes.size() / 2) << "exiftool wrote few packets";
  const BinaryRun json = run_in(dir, {"-q", "/i", "--json", "*.gif"});
  ASSERT_NE(json.out.find(R"("xmp":"<?xpacket)"), std::string::npos);
  dir.write("meta.jsonl", json.out);
  const CorpusState before = state_of(dir, bytes);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const BinaryRun run =
        run_in(dir, {"-q", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.err,
              "picnote: minusnode-notrailer.gif: ends before its trailer; "
              "kept as it is\n");
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    expect_untouched(dir, before);
  }
}

TEST(SetFromRoundTrip, AnEditWithJqChangesOnlyThatFile) {
  if (!have_tool("jq")) GTEST_SKIP() << "no jq";
  TempDir dir;
  const std::map<std::string, std::string> bytes = copy_corpus(dir);
  const std::string edited = "porsche.gif";
  ASSERT_TRUE(bytes.count(edited));
  const BinaryRun json = run_in(dir, {"-q", "/i", "--json", "*.gif"});
  dir.write("meta.jsonl", json.out);
  const std::string script =
      "cd " + shell_quote(dir.path()) +
      " && jq -c 'if .file == \"porsche.gif\" then .comments = [\"new\"] "
      "else . end' meta.jsonl >edited.jsonl";
  ASSERT_EQ(capture_command(script).status, 0);
  const BinaryRun run = run_in(dir, {"-q", "/c", "--set-from", "edited.jsonl"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  for (const auto& [name, content] : bytes) {
    if (name != edited) {
      EXPECT_EQ(dir.read(name), content) << name;
    }
  }
  const BinaryRun after = run_in(dir, {"-q", "/i", "--json", edited});
  EXPECT_NE(after.out.find(R"("comments":["new"])"), std::string::npos)
      << after.out;
  EXPECT_NE(dir.read(edited), bytes.at(edited));
}

struct BadLineCase {
  std::string name;
  std::string line;
  std::string message;
};

class SetFromBadLines : public testing::TestWithParam<BadLineCase> {};

// The record before the bad line is done, nothing of it and after it.
// On one thread and on workers alike.
TEST_P(SetFromBadLines, EndTheRunAtTheLine) {
  const BadLineCase& c = GetParam();
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    const std::string gif =
        GifBytes::header().comment("old").image().trailer().str();
    for (const char* name : {"a.gif", "b.gif", "c.gif"}) dir.write(name, gif);
    dir.write("meta.jsonl",
              std::string(R"({"file":"a.gif","comments":["A"]})") + "\n\n" +
                  c.line + "\n" + R"({"file":"c.gif","comments":["C"]})" +
                  "\n");
    const BinaryRun run =
        run_in(dir, {"-q", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(run.err, "picnote: meta.jsonl:3: " + c.message + "\n");
    EXPECT_EQ(dir.read("a.gif"),
              GifBytes::header().comment("A").image().trailer().str());
    EXPECT_EQ(dir.read("b.gif"), gif);
    EXPECT_EQ(dir.read("c.gif"), gif);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SetFromBadLines,
    testing::Values(
        BadLineCase{"NotJson", R"({"file":"b.gif","comments":["B"])",
                    "not JSON"},
        BadLineCase{"NotAnObject", R"(["b.gif"])", "not a JSON object"},
        BadLineCase{"NoFile", R"({"comments":["B"]})", "no \"file\""},
        BadLineCase{"CommentsNotAList", R"({"file":"b.gif","comments":"B"})",
                    "\"comments\" is not a list of strings"},
        BadLineCase{"ANumberInTheList",
                    R"({"file":"b.gif","comments":["B",7]})",
                    "comment 2 of \"comments\" is not a string"},
        BadLineCase{"BadBase64", R"({"file":"b.gif","comments":["base64:QQ"]})",
                    "comment 1 of \"comments\" is not base64 after "
                    "\"base64:\""},
        BadLineCase{"XmpNotAString", R"({"file":"b.gif","xmp":7})",
                    "\"xmp\" is not a string or null"},
        BadLineCase{"XmpAList", R"({"file":"b.gif","xmp":["<x/>"]})",
                    "\"xmp\" is not a string or null"},
        BadLineCase{"XmpNotWellFormed",
                    R"({"file":"b.gif","xmp":"<x>\n<a></b>"})",
                    "\"xmp\" is not well-formed XML (mismatched tag at its "
                    "line 2)"}),
    [](const testing::TestParamInfo<BadLineCase>& info) {
      return info.param.name;
    });

TEST(SetFrom, AMissingFileOrOneNoGifIsNamedAndTheOthersDone) {
  TempDir dir;
  const std::string gif =
      GifBytes::header().comment("old").image().trailer().str();
  dir.write("a.gif", gif);
  dir.write("text.gif", "no GIF at all");
  dir.write("c.gif", gif);
  dir.write("meta.jsonl", R"({"file":"a.gif","comments":["A"]})"
                          "\n"
                          R"({"file":"gone.gif","comments":["B"]})"
                          "\n"
                          R"({"file":"text.gif","comments":["B"]})"
                          "\n"
                          R"({"file":"c.gif","comments":["C"]})"
                          "\n");
  const BinaryRun run = run_in(dir, {"-q", "/c", "--set-from", "meta.jsonl"});
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err,
            "picnote: gone.gif: No such file or directory\n"
            "picnote: text.gif: not a GIF file\n");
  EXPECT_EQ(dir.read("a.gif"),
            GifBytes::header().comment("A").image().trailer().str());
  EXPECT_EQ(dir.read("text.gif"), "no GIF at all");
  EXPECT_EQ(dir.read("c.gif"),
            GifBytes::header().comment("C").image().trailer().str());
  EXPECT_EQ(dir.names(), "a.gif c.gif meta.jsonl text.gif");
}

// A dry run gives each record's file its line, those that already hold
// their record too, and writes nothing; -j 4 says what -j 1 says.
TEST(SetFrom, ADryRunGivesEveryFileItsLineAndWritesNothing) {
  const std::string gif =
      GifBytes::header().comment("old").image().trailer().str();
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    dir.write("a.gif", gif);
    dir.write("b.gif", gif);
    dir.write("meta.jsonl", R"({"file":"a.gif","comments":["old"]})"
                            "\n"
                            R"({"file":"b.gif","comments":["a new one"]})"
                            "\n");
    const BinaryRun run =
        run_in(dir, {"-q", "-n", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out,
              "a.gif: unchanged\n"
              "would write b.gif: comments 1 -> 1, 6 bytes more\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.gif"), gif);
    EXPECT_EQ(dir.read("b.gif"), gif);
    EXPECT_EQ(dir.names(), "a.gif b.gif meta.jsonl");
  }
}

/// "N bytes more" or "N bytes less", as a dry run says it (N below 1,000).
std::string size_change(const std::string& before, const std::string& after) {
  return after.size() > before.size()
             ? std::to_string(after.size() - before.size()) + " bytes more"
             : std::to_string(before.size() - after.size()) + " bytes less";
}

// A dry run says what would come of each packet, as for --xmp.
TEST(SetFrom, ADryRunSaysWhatWouldComeOfTheXmp) {
  const std::string with_packet =
      GifBytes::header().xmp(kOldPacket).image().trailer().str();
  const std::string without =
      GifBytes::header().comment("x").image().trailer().str();
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    dir.write("a.gif", with_packet);
    dir.write("b.gif", with_packet);
    dir.write("c.gif", without);
    dir.write("d.gif", with_packet);
    dir.write("meta.jsonl", R"({"file":"a.gif","xmp":null})"
                            "\n"
                            R"({"file":"b.gif","xmp":"<x/>"})"
                            "\n"
                            R"({"file":"c.gif","xmp":"<x/>"})"
                            "\n" +
                                std::string(R"({"file":"d.gif","xmp":")") +
                                kOldPacket + "\"}\n");
    const BinaryRun run =
        run_in(dir, {"-q", "-n", "-j", jobs, "/c", "--set-from", "meta.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    const std::string removed = GifBytes::header().image().trailer().str();
    const std::string replaced =
        GifBytes::header().xmp(wrapped("<x/>")).image().trailer().str();
    const std::string written = GifBytes::header()
                                    .comment("x")
                                    .xmp(wrapped("<x/>"))
                                    .image()
                                    .trailer()
                                    .str();
    EXPECT_EQ(run.out, "would write a.gif: comments 0 -> 0, XMP removed, " +
                           size_change(with_packet, removed) +
                           "\nwould write b.gif: comments 0 -> 0, XMP "
                           "replaced, " +
                           size_change(with_packet, replaced) +
                           "\nwould write c.gif: comments 1 -> 1, XMP "
                           "written, " +
                           size_change(without, written) +
                           "\nd.gif: unchanged\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.gif"), with_packet);
    EXPECT_EQ(dir.read("b.gif"), with_packet);
    EXPECT_EQ(dir.read("c.gif"), without);
    EXPECT_EQ(dir.names(), "a.gif b.gif c.gif d.gif meta.jsonl");
  }
}

// --xmp gives its packet to the records that leave "xmp" out, and a file
// that already holds it is left untouched.
TEST(SetFrom, WithXmpTheRecordsWithoutOneGetItsPacket) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    const std::string bare = GifBytes::header().image().trailer().str();
    const std::string holding =
        GifBytes::header().xmp(wrapped("<x/>")).image().trailer().str();
    dir.write("a.gif", bare);
    dir.write("b.gif", holding);
    dir.write("c.gif", holding);
    dir.write("m.xmp", "<x/>");
    dir.write("meta.jsonl", R"({"file":"a.gif"})"
                            "\n"
                            R"({"file":"b.gif","comments":[]})"
                            "\n"
                            R"({"file":"c.gif","xmp":null})"
                            "\n");
    age(dir.at("b.gif"));
    const struct stat before = stat_of(dir.at("b.gif"));
    const BinaryRun run = run_in(dir, {"-q", "-j", jobs, "/c", "--set-from",
                                       "meta.jsonl", "--xmp", "m.xmp"});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.gif"), holding);
    EXPECT_EQ(dir.read("b.gif"), holding);
    EXPECT_EQ(stat_of(dir.at("b.gif")).st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(dir.read("c.gif"), bare);
  }
}

TEST(SetFrom, ReadsTheRecordsFromStandardInputWithNamesInDirectories) {
  TempDir dir;
  dir.mkdir("sub");
  dir.write("sub/a b.gif", GifBytes::header().image().trailer().str());
  // "sub/a b.gif" as --json writes a name it cannot give as text.
  const BinaryRun run =
      run_in(dir, {"-q", "/c", "--set-from", "-"},
             R"({"file":"base64:c3ViL2EgYi5naWY=","comments":["x"]})"
             "\n");
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("sub/a b.gif"),
            GifBytes::header().image().comment("x").trailer().str());
  const BinaryRun bad =
      run_in(dir, {"-q", "/c", "--set-from", "-"}, "{\"file\":\n");
  EXPECT_EQ(bad.err, "picnote: (stdin):1: not JSON\n");
  EXPECT_EQ(bad.exit_status, 2);
}

// Workers visit the records' files side by side; what the run says and
// writes is what one thread gives.
TEST(SetFrom, OnWorkersWritesWhatOneThreadWrites) {
  TempDir dir;
  std::string records;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i) + ".gif";
    dir.write(name, GifBytes::header().comment("old").image().trailer().str());
    // Every fifth record names a file that is not there, every seventh
    // one leaves the comments as they are.
    const std::string file = i % 5 == 4 ? "gone" + name : name;
    records += R"({"file":")" + file + R"(")";
    if (i % 7 != 3)
      records += R"(,"comments":["c)" + std::to_string(i) + R"("])";
    records += "}\n";
  }
  dir.write("meta.jsonl", records);
  const BinaryRun run =
      run_in(dir, {"-q", "-j", "4", "/c", "--set-from", "meta.jsonl"});
  std::string expected_err;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i) + ".gif";
    if (i % 5 == 4) {
      expected_err += "picnote: gone" + name + ": No such file or directory\n";
      continue;
    }
    const std::string comment = i % 7 == 3 ? "old" : "c" + std::to_string(i);
    EXPECT_EQ(dir.read(name),
              GifBytes::header().comment(comment).image().trailer().str())
        << name;
  }
  EXPECT_EQ(run.err, expected_err);
  EXPECT_EQ(run.exit_status, 2);
}

struct MisuseCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

class SetFromMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(SetFromMisuse, IsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string gif =
      GifBytes::header().comment("x").image().trailer().str();
  dir.write("a.gif", gif);
  dir.write("meta.jsonl", R"({"file":"a.gif","comments":["y"]})"
                          "\n");
  const BinaryRun run = run_in(dir, GetParam().args);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.err, "picnote: " + GetParam().message + "\n");
  EXPECT_EQ(dir.read("a.gif"), gif);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SetFromMisuse,
    testing::Values(
        MisuseCase{"OtherCommand",
                   {"-q", "/i", "--set-from", "meta.jsonl"},
                   "--set-from goes with /c only"},
        MisuseCase{"WithAComment",
                   {"-q", "/c", "--set-from", "meta.jsonl", "--comment", "z"},
                   "--set-from takes each file's comments from its record; "
                   "--comment, --strip or a text file as well is one too "
                   "many"},
        MisuseCase{"WithFilesFrom",
                   {"-q", "/c", "--set-from", "meta.jsonl", "--files-from",
                    "meta.jsonl"},
                   "--set-from and --files-from both name the files; give "
                   "one"},
        MisuseCase{"Recursive",
                   {"-q", "/c", "-r", "--set-from", "meta.jsonl"},
                   "--set-from names every file itself; -r walks a pattern"},
        MisuseCase{"ASourceOnTheLine",
                   {"-q", "/c", "--set-from", "meta.jsonl", "a.gif"},
                   "--set-from takes each file's comments from its record; "
                   "--comment, --strip or a text file as well is one too "
                   "many"},
        MisuseCase{"WithAppend",
                   {"-q", "/c", "--set-from", "meta.jsonl", "--append"},
                   "--set-from gives each file the comments its record "
                   "names; --append goes with --comment or a text file"},
        MisuseCase{"NoList",
                   {"-q", "/c", "--set-from="},
                   "--set-from needs the name of a list of records (- for "
                   "standard input)"}),
    [](const testing::TestParamInfo<MisuseCase>& info) {
      return info.param.name;
    });

}  // namespace
