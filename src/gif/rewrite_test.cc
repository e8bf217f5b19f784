#include "commands/create.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/in_process_run.h"
#include "support/memory_disk.h"
#include "support/temp_dir.h"

namespace {

using Bytes = GifBytes::Bytes;

// Has to match the text walk_blocks prints when the source runs out before a trailer. CopyTest
// also searches a case's messages for it to decide which exit status to expect.
const std::string kEndOfFile = " \nEnd of file. Invalid GIF format.\n";
const std::string kIllegal = "Illegal GIF Extension Block.\n";
const std::string kNoSuchFile = "No such file or directory";
// Six bytes of signature and version plus seven of screen size, packed byte, background and aspect
// ratio; a global colour table starts at this offset.
constexpr std::size_t kHeader = 13;

/// The status line as printed (the name before its blanks).
std::string creating(const std::string& dest) {
  // Takes the bare name, because print_status_line prints the destination first and only then pads
  // it to the run's width. Messages printed later carry the padded name, see warning().
  return " \nCreating " + dest + " ";
}

Bytes header87() {
  return GifBytes::header("87a").bytes();
}
Bytes header89() {
  return GifBytes::header("89a").bytes();
}
Bytes image() {
  return GifBytes().image().bytes();
}
Bytes comment(std::string_view text) {
  return GifBytes().comment(text).bytes();
}
const Bytes kTrailer = {0x3B};

/// One source through "/c SRC DEST [TEXT]": the exact destination and the
/// messages between the status line and "Done.".
struct CopyCase {
  const char* name;
  Bytes source;
  // With nullopt no text argument is passed, so the source's comments are dropped and none is
  // added. The 0x1A closing each text ends it and is not part of the comment: "Note\x1A" is
  // expected as the four bytes "Note".
  std::optional<std::string> text;
  Bytes expected;
  // Empty when nothing but the status line and the closing line is printed. Holding kEndOfFile
  // also changes the expected exit status.
  std::string messages;
};

std::vector<CopyCase> copy_cases() {
  const Bytes example87a = {
      0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x00, 0x21, 0xFE, 0x02, 0x68, 0x69, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};
  const Bytes example_copy = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00,
                              0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                              0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02,
                              0x02, 0x4C, 0x01, 0x00, 0x3B};
  const Bytes no_comment = join(
      {header87(), GifBytes().graphic_control().bytes(), image(), kTrailer});
  const Bytes no_comment89 = join(
      {header89(), GifBytes().graphic_control().bytes(), image(), kTrailer});
  const Bytes extensions =
      GifBytes()
          .raw({0x21, 0x01, 0x0C, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0})
          .chain("hi")
          .graphic_control()
          .raw({0x21, 0xFF, 0x0B})
          .raw("NETSCAPE2.0")
          .raw({0x03, 0x01, 0x00, 0x00, 0x00})
          .raw({0x21, 0xF9, 0x00})
          .bytes();
  const Bytes data59 = GifBytes().chain_sizes({59, 3}, 'd').bytes();
  const Bytes data33 = GifBytes().chain_sizes({33}, 'e').bytes();
  const Bytes data44 = GifBytes().chain_sizes({44}, 'f').bytes();
  const Bytes lzw = {0x02};
  const Bytes descriptor = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  auto image_with = [&](std::uint8_t packed, const Bytes& table) {
    Bytes d = descriptor;
    d[9] = packed;  // the packed byte
    return join({d, table, lzw, {0x02, 0x4C, 0x01, 0x00}});
  };
  const Bytes six_zeros(6, 0);
  const Bytes table768 = GifBytes::header("87a", 1, 1, 0x87).bytes();
  Bytes table768_copy = table768;
  table768_copy[4] = '9';
  Bytes short_table = GifBytes::header("89a", 1, 1, 0x80).bytes();
  short_table.resize(kHeader + 3);

  return {
      {"Example87aWithoutText", example87a, std::nullopt, example_copy, ""},
      {"Example87aWithText", example87a, "Note\x1A",
       join({header89(), comment("Note"), image(), kTrailer}), ""},
      {"NoCommentWithText", no_comment, "hello\x1A",
       join({header89(), GifBytes().graphic_control().bytes(), image(),
             comment("hello"), kTrailer}),
       ""},
      {"NoCommentWithoutText", no_comment, std::nullopt, no_comment89, ""},
      {"TwoCommentsWithText",
       join({header89(), comment("one"), image(), comment("two"), kTrailer}),
       "XY\x1A", join({header89(), comment("XY"), image(), kTrailer}), ""},
      {"ThreeCommentsWithText",
       join({header89(), comment("a"), comment("b"), image(), comment("c"),
             kTrailer}),
       "T\x1A", join({header89(), comment("T"), image(), kTrailer}), ""},
      {"ThreeCommentsWithoutText",
       join({header89(), comment("a"), comment("b"), image(), comment("c"),
             kTrailer}),
       std::nullopt, join({header89(), image(), kTrailer}), ""},
      {"FirstBlockTrailer",
       join({GifBytes::header("87a", 2, 3, 0x81).bytes(), kTrailer}), "c\x1A",
       join({GifBytes::header("89a", 2, 3, 0x81).bytes(), comment("c"),
             kTrailer}),
       ""},
      {"NoTrailer", join({header89(), image()}), "never\x1A",
       join({header89(), image()}), kEndOfFile},
      {"ZeroWhereIntroducer",
       join({header89(), image(), {0x00}, comment("x"), kTrailer}), "t\x1A",
       join({header89(), image(), {0x00}, comment("t"), kTrailer}), ""},
      {"ZeroBetweenImagesWithoutText",
       join({header89(), image(), {0x00}, image(), comment("x"), kTrailer}),
       std::nullopt, join({header89(), image(), {0x00}, image(), kTrailer}),
       ""},
      {"ZerosBeforeFirstBlockAndTrailer",
       join({header89(), {0x00, 0x00}, image(), {0x00}, kTrailer}), "t\x1A",
       join(
           {header89(), {0x00, 0x00}, image(), {0x00}, comment("t"), kTrailer}),
       ""},
      {"ZeroThenEnd", join({header89(), image(), {0x00}}), std::nullopt,
       join({header89(), image(), {0x00}}), kEndOfFile},
      {"ImageDataSizesLikeBlocks",
       join({header89(), descriptor, lzw, data59, descriptor, lzw, data33,
             descriptor, lzw, data44, kTrailer}),
       std::nullopt,
       join({header89(), descriptor, lzw, data59, descriptor, lzw, data33,
             descriptor, lzw, data44, kTrailer}),
       ""},
      {"LowerCaseSignature",
       join({GifBytes::header("87a", 1, 1, 0, "gif").bytes(), kTrailer}),
       std::nullopt,
       join({GifBytes::header("89a", 1, 1, 0, "gif").bytes(), kTrailer}), ""},
      {"AnyVersionBecomes89a",
       join({GifBytes::header("xyz").bytes(), image(), kTrailer}), std::nullopt,
       join({header89(), image(), kTrailer}), ""},
      {"HeaderTableOf768", join({table768, image(), kTrailer}), std::nullopt,
       join({table768_copy, image(), kTrailer}), ""},
      {"HeaderSizeBitsWithoutFlag",
       join({GifBytes::header("89a", 1, 1, 0x05).bytes(), image(), kTrailer}),
       std::nullopt,
       join({GifBytes::header("89a", 1, 1, 0x05).bytes(), image(), kTrailer}),
       ""},
      {"DescriptorTablesAndInterlace",
       join({header89(), image_with(0xC0, six_zeros), image_with(0x40, {}),
             image_with(0x80, six_zeros), image_with(0x05, {}), kTrailer}),
       std::nullopt,
       join({header89(), image_with(0xC0, six_zeros), image_with(0x40, {}),
             image_with(0x80, six_zeros), image_with(0x05, {}), kTrailer}),
       ""},
      {"KnownExtensionsCopied",
       join({header89(), extensions, image(), kTrailer}), std::nullopt,
       join({header89(), extensions, image(), kTrailer}), ""},
      {"UnknownLabelCopiedWhole",
       join({header89(),
             {0x21, 0x02, 0x03, 0x41, 0x42, 0x43, 0x00},
             image(),
             kTrailer}),
       std::nullopt,
       join({header89(),
             {0x21, 0x02, 0x03, 0x41, 0x42, 0x43, 0x00},
             image(),
             kTrailer}),
       kIllegal},
      {"UnknownLabelWithBlockLikeSize",
       join({header89(), {0x21, 0x02}, data59, {0x21, 0x7F}, data44, kTrailer}),
       "n\x1A",
       join({header89(),
             {0x21, 0x02},
             data59,
             {0x21, 0x7F},
             data44,
             comment("n"),
             kTrailer}),
       kIllegal + kIllegal},
      {"StrayChainWhereIntroducer",
       join({header89(), {0x05, 1, 2, 3, 4, 5, 0x00}, kTrailer}), std::nullopt,
       join({header89(), {0x05, 1, 2, 3, 4, 5, 0x00}, kTrailer}), ""},
      {"ShortHeaderZeroFilled", to_bytes("GIF87a\x0A"), std::nullopt,
       join({to_bytes("GIF89a\x0A"), Bytes(6, 0)}), kEndOfFile},
      {"ShortGlobalTableZeroFilled", short_table, std::nullopt,
       join({short_table, Bytes(3, 0)}), kEndOfFile},
      {"ShortDescriptorZeroFilled", join({header89(), {0x2C, 0x07, 0x00}}),
       std::nullopt, join({header89(), {0x2C, 0x07}, Bytes(9, 0)}), kEndOfFile},
      {"EndInsideImageData",
       join({header89(), descriptor, lzw, {0x05, 0x41, 0x42}}), "t\x1A",
       join({header89(), descriptor, lzw, {0x05, 0x41, 0x42}}), kEndOfFile},
      {"EndAfterExtensionLabel", join({header89(), {0x21, 0xF9}}), std::nullopt,
       join({header89(), {0x21, 0xF9}}), kEndOfFile},
      {"EndInsideComment", join({header89(), {0x21, 0xFE, 0x03, 0x61}}),
       "t\x1A", join({header89(), comment("t")}), kEndOfFile},
  };
}

// Found by GoogleTest through argument-dependent lookup. Without it a failing case would be
// reported as a dump of the struct's raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class CopyTest : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyTest, WritesExactBytesAndMessages) {
  const CopyCase& c = GetParam();
  MemoryDisk disk;
  MemoryDir dir(disk);
  ScreenConsole screen;
  std::vector<std::string> args{"/c", dir.write("src.gif", str(c.source)),
                                dir.at("out.gif")};
  if (c.text) args.push_back(dir.write("note.txt", *c.text));

  // A source that ends before its trailer makes the run's status tell a
  // script so, though the copy is written.
  const bool ended_early = c.messages.find(kEndOfFile) != std::string::npos;
  // An early end sets warn_flag and gives status 2. An unknown extension label only prints its
  // line, so the kIllegal cases still expect 0.
  EXPECT_EQ(run_picnote(args, screen, disk), ended_early ? 2 : 0);
  // Compared as hex so that a mismatch shows readable bytes.
  EXPECT_EQ(hex(dir.read("out.gif")), hex(c.expected));
  EXPECT_EQ(screen.transcript(),
            kBanner + creating(dir.at("out.gif")) + c.messages + " \nDone.\n");
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sources, CopyTest, testing::ValuesIn(copy_cases()),
                         [](const auto& info) { return info.param.name; });

/// Runs with the given names and keeps the screen.
class CreateRun : public testing::Test {
 protected:
  // Puts "/c" in front of the names. Every run of one test shares the same screen and disk, so a
  // test that runs more than once should not expect a fresh transcript.
  int run(const std::vector<std::string>& args) {
    std::vector<std::string> all{"/c"};
    all.insert(all.end(), args.begin(), args.end());
    return run_picnote(all, screen, disk);
  }
  /// A display name: the name with blanks up to the run's width.
  std::string padded(const std::string& name) const {
    // Pads but never cuts: a name already longer than width is returned as it is.
    std::string out = name;
    if (out.size() < width) out.resize(width, ' ');
    return out;
  }
  // Padded because dest_file was widened right after the status line. The text has no line break
  // of its own; the " \n" of whatever is printed next ends the line.
  std::string warning(const std::string& dest) const {
    return " \nWARNING - Cannot overwrite " + padded(dest);
  }

  // Must stay ahead of width, whose initializer calls dir.path(): members are built in the order
  // of their declaration.
  TempDir dir;
  ScreenConsole screen;
  RealDisk disk;
  /// Sources taken from dir: its length plus 12.
  std::size_t width = dir.path().size() + 12;
  // Already 89a and without comments, so a copy made without a text file equals it byte for byte,
  // and tests can compare the output with it directly.
  const std::string gif = str(join({header89(), image(), kTrailer}));
};

TEST_F(CreateRun, UnstoredMessageIsOverwrittenByTheClosingOne) {
  std::string src = dir.write("a.gif", str(join({header89(), image()})));
  EXPECT_EQ(run({src, dir.at("b.gif")}), 2);
  EXPECT_EQ(screen.line(3), "PICNOTE V1.0");
  EXPECT_EQ(screen.line(4), "");
  EXPECT_EQ(screen.line(5), "Creating " + dir.at("b.gif"));
  // The end-of-file line is printed after the status line stored the cursor, so the closing
  // message goes back and starts on the same row. "Done." covers the five characters "End o" and
  // leaves "f file. Invalid GIF format." standing.
  EXPECT_EQ(screen.line(6), "Done.f file. Invalid GIF format.");
  EXPECT_EQ(screen.line(7), "");
  EXPECT_EQ(screen.cursor_row(), 7);
}

TEST_F(CreateRun, WarningStoresTheCursor) {
  std::string src = dir.write("a.gif", gif);
  // A.GIF may be a different file where the file system minds case, but names_an_input compares
  // without case and refuses it either way.
  EXPECT_EQ(run({src, dir.at("A.GIF")}), 2);
  EXPECT_EQ(screen.line(5), "Creating " + dir.at("A.GIF"));
  EXPECT_EQ(screen.line(6), "WARNING - Cannot overwrite " + dir.at("A.GIF"));
  // The warning survives on row 6 and "Done." moves to row 7, unlike in the test above, because
  // the warning stores the cursor behind itself.
  EXPECT_EQ(screen.line(7), "Done.");
  EXPECT_EQ(screen.transcript(), kBanner + creating(dir.at("A.GIF")) +
                                     warning(dir.at("A.GIF")) + " \nDone.\n");
  EXPECT_EQ(dir.read("a.gif"), gif);
}

TEST_F(CreateRun, NextStatusLineOverwritesUnstoredMessages) {
  dir.write("a.gif", str(join({header89(), image()})));
  dir.write("b.gif", gif);
  dir.mkdir("out");
  // The first source has no trailer and sets status 2 for the whole run, though b.gif is copied in
  // full. Its message is gone from the screen, since the status line for b.gif starts from the
  // cursor stored before it.
  EXPECT_EQ(run({dir.at("*.gif"), dir.at("out/*.*")}), 2);
  EXPECT_EQ(screen.line(5), "Creating " + dir.at("out/a.gif"));
  EXPECT_EQ(screen.line(6), "Creating " + dir.at("out/b.gif"));
  EXPECT_EQ(screen.line(7), "Done.");
  EXPECT_EQ(dir.read("out/b.gif"), gif);
}

/// A form in which the destination names the source or the text file.
struct GuardCase {
  const char* name;
  const char* dest;         // relative to the directory
  // Null in both link fields means that no link is made and dest is just a name. A link is made
  // under the name dest and leads to the file given here.
  const char* symlink_to;   // made before the run as dest -> this
  const char* hardlink_to;  // or as a hard link
};

void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.name;
}

class OverwriteGuardTest : public CreateRun,
                           public testing::WithParamInterface<GuardCase> {};

TEST_P(OverwriteGuardTest, WarnsAndWritesNothing) {
  const GuardCase& c = GetParam();
  std::string src = dir.write("a.gif", gif);
  dir.write("note.txt", "text\x1A");
  // Needed by the cases that place a link in sub, and by "sub/../a.gif", which resolves only when
  // sub exists.
  dir.mkdir("sub");
  const std::string dest = dir.at(c.dest);
  if (c.symlink_to) {
    // The target carries the directory's path because a relative target is resolved from where the
    // link lies: a bare "a.gif" would mean sub/a.gif.
    ASSERT_EQ(symlink(dir.at(c.symlink_to).c_str(), dest.c_str()), 0);
  }
  if (c.hardlink_to) {
    ASSERT_EQ(link(dir.at(c.hardlink_to).c_str(), dest.c_str()), 0);
  }

  // The text file is passed in every case, so each run has two inputs to protect, and both are
  // read back below.
  EXPECT_EQ(run({src, dest, dir.at("note.txt")}), 2);
  EXPECT_EQ(screen.transcript(),
            kBanner + creating(dest) + warning(dest) + " \nDone.\n");
  EXPECT_EQ(dir.read("a.gif"), gif);
  EXPECT_EQ(dir.read("note.txt"), "text\x1A");
}

// SameName, OtherCase and the two plain text file names are caught by names_an_input before
// anything is opened. The other spelling and the links get past that comparison of names and have
// to be recognised by the file they lead to. Both ways must end in the same warning.
INSTANTIATE_TEST_SUITE_P(
    Forms, OverwriteGuardTest,
    testing::Values(
        GuardCase{"SameName", "a.gif", nullptr, nullptr},
        GuardCase{"OtherCase", "A.Gif", nullptr, nullptr},
        GuardCase{"OtherSpelling", "sub/../a.gif", nullptr, nullptr},
        GuardCase{"SymbolicLink", "sub/link.gif", "a.gif", nullptr},
        GuardCase{"HardLink", "sub/hard.gif", nullptr, "a.gif"},
        GuardCase{"TextFile", "note.txt", nullptr, nullptr},
        GuardCase{"TextFileOtherCase", "NOTE.TXT", nullptr, nullptr},
        GuardCase{"TextFileLinked", "sub/t.gif", "note.txt", nullptr}),
    [](const auto& info) { return info.param.name; });

TEST_F(CreateRun, StarDestinationBesideSourcesOverwritesNothing) {
  dir.write("a.gif", gif);
  dir.write("b.gif", gif);
  // "*.*" in the sources' own directory derives each source's own name, so every destination is
  // its source. The warning ends the work on one file only, and the run goes on to b.gif.
  EXPECT_EQ(run({dir.at("*.gif"), dir.at("*.*")}), 2);
  EXPECT_EQ(screen.transcript(), kBanner + creating(dir.at("a.gif")) +
                                     warning(dir.at("a.gif")) +
                                     creating(dir.at("b.gif")) +
                                     warning(dir.at("b.gif")) + " \nDone.\n");
  EXPECT_EQ(dir.read("a.gif"), gif);
  EXPECT_EQ(dir.read("b.gif"), gif);
}

TEST_F(CreateRun, DerivesDestinationNames) {
  struct {
    const char* out_dir;
    const char* pattern;
    // An extension of ".*" takes the source's, any other is used as given, and none leaves the
    // name bare. For src/B.GF the three patterns give out1/B.GF, out2/B and out3/B.new.
    std::vector<const char*> made;
  } cases[] = {
      {"out1", "out1/*.*", {"out1/A.GIF", "out1/B.GF"}},
      {"out2", "out2/*", {"out2/A", "out2/B"}},
      {"out3", "out3/*.new", {"out3/A.new", "out3/B.new"}},
  };
  dir.write("src/A.GIF", gif);
  dir.write("src/B.GF", gif);
  for (const auto& c : cases) {
    dir.mkdir(c.out_dir);
    EXPECT_EQ(run({dir.at("src/*.*"), dir.at(c.pattern)}), 0) << c.pattern;
    for (const char* name : c.made) {
      EXPECT_EQ(hex(dir.read(name)), hex(gif)) << name;
    }
  }
}

TEST_F(CreateRun, StarTextFileIsFoundBesideEachSource) {
  dir.write("src/a.gif", gif);
  dir.write("src/b.gif", gif);
  dir.write("src/a.txt", "for a\x1A");  // "*" gives a.TXT: found without case
  dir.write("src/B.TXT", "for b\x1A");
  dir.mkdir("out");
  // The text files lie in src, beside the sources, and each copy must carry the text of its own
  // source. One lookup reused for the whole run would put the same comment into both.
  EXPECT_EQ(run({dir.at("src/*.gif"), dir.at("out/*.*"), "*"}), 0);
  EXPECT_EQ(hex(dir.read("out/a.gif")),
            hex(join({header89(), image(), comment("for a"), kTrailer})));
  EXPECT_EQ(hex(dir.read("out/b.gif")),
            hex(join({header89(), image(), comment("for b"), kTrailer})));
}

TEST_F(CreateRun, TextFileWithoutExtensionIsReadAsTxt) {
  dir.write("a.gif", gif);
  dir.write("notes/note.TXT", "N\x1A");
  // The name is given without an extension while the file on disk is note.TXT, so both the added
  // extension and the search without regard to case are needed to find it.
  EXPECT_EQ(run({dir.at("a.gif"), dir.at("b.gif"), dir.at("notes/note")}), 0);
  EXPECT_EQ(hex(dir.read("b.gif")),
            hex(join({header89(), image(), comment("N"), kTrailer})));
}

TEST_F(CreateRun, FixedDestinationServesOnlyTheFirstFile) {
  dir.write("a.gif", gif);
  dir.write("b.gif", str(join({header87(), image(), kTrailer})));
  // clean_up empties the destination name after a.gif, and derive_dest_name refills it only for a
  // "*" pattern. For b.gif the name is therefore empty: no second status line is printed, the open
  // fails, and the output ends with that error instead of "Done.".
  EXPECT_EQ(run({dir.at("*.gif"), dir.at("one.gif")}), 2);
  EXPECT_EQ(hex(dir.read("one.gif")), hex(gif));
  EXPECT_EQ(screen.transcript(),
            kBanner + creating(dir.at("one.gif")) +
                "\n\nError opening destination GIF file: " + kNoSuchFile +
                "\n");
}

TEST_F(CreateRun, NonGifFileIsReportedAndGetsNoCopy) {
  dir.write("a.gif", "GIX89a and more");
  dir.write("b.gif", gif);
  dir.mkdir("out");
  // An existing destination shows that the header is checked before the destination is opened.
  // With the order reversed, "kept" would be lost to a source that is not even a GIF.
  dir.write("out/a.gif", "kept");
  EXPECT_EQ(run({dir.at("*.gif"), dir.at("out/*.*")}), 2);
  EXPECT_EQ(dir.read("out/a.gif"), "kept");
  EXPECT_EQ(dir.read("out/b.gif"), gif);
  EXPECT_EQ(screen.transcript(), kBanner + creating(dir.at("out/a.gif")) +
                                     " \n" + padded(dir.at("a.gif")) +
                                     " is not recognized as GIF format.\n" +
                                     creating(dir.at("out/b.gif")) +
                                     " \nDone.\n");
}

TEST_F(CreateRun, TruncatedSourceThenSoundOne) {
  // The last sub-block announces 200 bytes but only two follow. They are copied as they stand,
  // without the text or a trailer.
  const Bytes cut_image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 200, 1, 2};
  dir.write("a.gif", str(join({header89(), cut_image})));
  dir.write("b.gif", str(join({header87(), image(), kTrailer})));
  dir.write("t.txt", "added\x1A");
  dir.mkdir("out");
  EXPECT_EQ(run({dir.at("*.gif"), dir.at("out/*.*"), dir.at("t.txt")}), 2);
  EXPECT_EQ(hex(dir.read("out/a.gif")), hex(join({header89(), cut_image})));
  // The end-of-source mark set by a.gif must not carry over; walk_blocks clears it at its start,
  // so the second source is walked to its trailer and gets the comment.
  EXPECT_EQ(hex(dir.read("out/b.gif")),
            hex(join({header89(), image(), comment("added"), kTrailer})));
  EXPECT_EQ(screen.transcript(),
            kBanner + creating(dir.at("out/a.gif")) + kEndOfFile +
                creating(dir.at("out/b.gif")) + " \nDone.\n");
}

/// /dev/full takes the open and refuses every byte: the run ends at the
/// first file with status 1 and the message as its last output.
class FullDiskTest : public CreateRun {
 protected:
  void SetUp() override {
    struct stat st;
    // The device does not exist on every platform. Skipping in SetUp keeps the test body from
    // running.
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full here";
  }
  void expect_stop_at_first_file(const std::string& spinner) {
    // A second source that would be next in line. The transcript must end with the disk-full
    // message, with nothing about b.gif and no "Done.".
    dir.write("b.gif", gif);
    EXPECT_EQ(run({dir.at("*.gif"), "/dev/full"}), 1);
    // spinner is the progress output expected between the status line and the error. The error
    // names the destination in padded form, so the name must not be cleared before the failed
    // write is reported.
    EXPECT_EQ(screen.transcript(),
              kBanner + creating("/dev/full") + spinner + " \nError writing " +
                  padded("/dev/full") + "\nDisk is probably full.\n");
  }
};

TEST_F(FullDiskTest, SmallFile) {
  dir.write("a.gif", gif);
  expect_stop_at_first_file("");
}

TEST_F(FullDiskTest, ChainLongerThanTheBuffer) {
  // Parentheses matter: braces would make a vector of the two numbers 400 and 255. The chain is
  // 400 sub-blocks of 1 + 255 bytes and a terminator, 102,401 bytes.
  const std::vector<int> sizes(400, 255);
  dir.write("a.gif", str(join({header89(),
                               {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8},
                               GifBytes().chain_sizes(sizes).bytes(),
                               kTrailer})));
  // The whole chain lies in the disk's read-ahead and goes out in one write,
  // which the device refuses: the error follows the spinner's thirteen steps
  // for the 400 sub-blocks walked.
  expect_stop_at_first_file("-\\|/-\\|/-\\|/-");
}

}  // namespace
