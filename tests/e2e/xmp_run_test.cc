// --xmp through the built binary: the document becomes the file's one XMP
// packet ("XMP DataXMP", the packet's bytes, the magic trailer), in the old
// packet's place or before the first image, its wrapper added when missing;
// every other byte stays as it stood. A document that is not well-formed XML
// is refused with its name and line, and nothing is written.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr char kDocument[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";

/// kDocument between the wrapper the run adds.
std::string wrapped(const std::string& document = kDocument) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" "
         "id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" +
         document + "\n<?xpacket end=\"w\"?>";
}

struct XmpCase {
  std::string name;
  std::string before;
  std::string document;
  /// The line after "-q /c": names and options; the document is meta.xmp.
  std::vector<std::string> args;
  /// What a.gif (in place) or b.gif (a copy) holds after the run.
  std::string after;
};

std::vector<XmpCase> xmp_cases() {
  const std::string packed = wrapped();
  const std::string own =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
      "xmlns:x='adobe:ns:meta/'/><?xpacket end='r'?>";
  return {
      {"BeforeTheFirstImageWithItsControl",
       GifBytes::header()
           .netscape_loop()
           .comment("kept")
           .graphic_control()
           .image()
           .trailer()
           .str(),
       kDocument,
       {"--in-place", "a.gif", "--xmp", "meta.xmp"},
       GifBytes::header()
           .netscape_loop()
           .comment("kept")
           .xmp(packed)
           .graphic_control()
           .image()
           .trailer()
           .str()},
      {"InTheOldPacketsPlaceNeverDoubled",
       GifBytes::header()
               .comment("c")
               .xmp("<old/>")
               .netscape_loop()
               .image()
               .xmp("<older/>")
               .trailer()
               .str() +
           "tail",
       own,
       {"--in-place", "a.gif", "--xmp=meta.xmp"},
       GifBytes::header()
               .comment("c")
               .xmp(own)
               .netscape_loop()
               .image()
               .trailer()
               .str() +
           "tail"},
      {"XmlDeclarationGoesInsideTheWrapper",
       GifBytes::header().image().trailer().str(),
       std::string("<?xml version='1.0' encoding='UTF-8'?>\n") + kDocument,
       {"--in-place", "a.gif", "--xmp", "meta.xmp"},
       GifBytes::header().xmp(packed).image().trailer().str()},
      {"WithoutImagesBeforeTheTrailer",
       GifBytes::header("87a").trailer().str(),
       kDocument,
       {"--in-place", "a.gif", "--xmp", "meta.xmp"},
       GifBytes::header("89a").xmp(packed).trailer().str()},
      {"ACopy",
       GifBytes::header().comment("c").image().trailer().str(),
       kDocument,
       {"a.gif", "b.gif", "--xmp", "meta.xmp"},
       GifBytes::header().comment("c").xmp(packed).image().trailer().str()},
      {"WithStrip",
       GifBytes::header("87a")
           .comment("c")
           .application("FOOBAR99abc", "data")
           .xmp("<old/>")
           .netscape_loop()
           .image()
           .trailer()
           .str(),
       kDocument,
       {"--in-place", "--strip", "a.gif", "--xmp", "meta.xmp"},
       GifBytes::header("89a")
           .xmp(packed)
           .netscape_loop()
           .image()
           .trailer()
           .str()},
      {"WithANewComment",
       GifBytes::header().comment("a").comment("b").image().trailer().str(),
       kDocument,
       {"--in-place", "a.gif", "--xmp", "meta.xmp", "--comment", "new"},
       GifBytes::header().comment("new").xmp(packed).image().trailer().str()},
  };
}

class XmpRun : public testing::TestWithParam<XmpCase> {};

TEST_P(XmpRun, MakesTheDocumentTheFilesOnePacket) {
  const XmpCase& c = GetParam();
  TempDir dir;
  dir.write("a.gif", c.before);
  dir.write("meta.xmp", c.document);
  std::vector<std::string> args = {"-q", "/c"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const BinaryRun run = run_in(dir, args);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const bool copy = dir.exists("b.gif");
  EXPECT_EQ(hex(dir.read(copy ? "b.gif" : "a.gif")), hex(c.after));
  if (copy) {
    EXPECT_EQ(dir.read("a.gif"), c.before);
  }
  EXPECT_EQ(dir.names(), copy ? "a.gif b.gif meta.xmp" : "a.gif meta.xmp");
  // Run again, the file holds the packet already: nothing changes.
  if (!copy) {
    const BinaryRun again = run_in(dir, args);
    EXPECT_EQ(again.exit_status, 0) << describe(again);
    EXPECT_EQ(hex(dir.read("a.gif")), hex(c.after));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, XmpRun, testing::ValuesIn(xmp_cases()),
                         [](const testing::TestParamInfo<XmpCase>& info) {
                           return info.param.name;
                         });

struct RefusedCase {
  std::string name;
  /// The document; missing when null.
  const char* document;
  std::string err;
};

class XmpRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(XmpRefused, NamesTheFileAndLineAndWritesNothing) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string gif =
      GifBytes::header().comment("c").image().trailer().str();
  dir.write("a.gif", gif);
  if (c.document != nullptr) dir.write("meta.xmp", c.document);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", "/c", "--in-place", "a.gif", "--xmp",
                                 "meta.xmp"},
        std::vector<std::string>{"/c", "a.gif", "b.gif", "--xmp",
                                 "meta.xmp"}}) {
    const BinaryRun run = run_in(dir, args);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    if (args[0] == "-q") {
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir.read("a.gif"), gif);
    EXPECT_EQ(dir.names(), c.document ? "a.gif meta.xmp" : "a.gif");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, XmpRefused,
    testing::Values(
        RefusedCase{"MismatchedTag", "<a>\n<b>\n</a>\n",
                    "picnote: meta.xmp:3: not well-formed XML (mismatched "
                    "tag); nothing was written\n"},
        RefusedCase{"Empty", "",
                    "picnote: meta.xmp:1: not well-formed XML (no element "
                    "found); nothing was written\n"},
        RefusedCase{"TwoRoots", "<a/>\n<b/>\n",
                    "picnote: meta.xmp:2: not well-formed XML (junk after "
                    "document element); nothing was written\n"},
        RefusedCase{"CutShort", "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf",
                    "picnote: meta.xmp:2: not well-formed XML (unclosed "
                    "token); nothing was written\n"},
        RefusedCase{"Missing", nullptr,
                    "picnote: meta.xmp: No such file or directory\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      return info.param.name;
    });

TEST(XmpRun, GoesWithTheCreateCommandOnlyAndNeedsAName) {
  TempDir dir;
  dir.write("a.gif", GifBytes::header().image().trailer().str());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-q", "/i", "a.gif", "--xmp", "m.xmp"},
       "picnote: --xmp goes with /c only\n"},
      {{"-q", "/c", "--in-place", "a.gif", "--xmp="},
       "picnote: --xmp needs the name of an XMP document\n"},
      {{"-q", "/c", "--in-place", "a.gif", "--xmp"},
       "picnote: --xmp needs a value: --xmp FILE\n"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = run_in(dir, c.args);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(dir.names(), "a.gif");
}

}  // namespace
