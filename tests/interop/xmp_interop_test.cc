// --xmp on the repository's real GIF files: exiftool reads the creator and
// rights of the packet written (and, after exiftool wrote a packet of its
// own, only the new one), ImageMagick finds the packet as the file's XMP
// profile, and every frame decodes to the pixels it had, with the same
// delays and disposal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr char kDocument[] =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
    " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
    "  <rdf:Description rdf:about=''\n"
    "    xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
    "   <dc:creator><rdf:Seq><rdf:li>Jane Dev</rdf:li></rdf:Seq></dc:creator>\n"
    "   <dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>CC-BY "
    "4.0</rdf:li></rdf:Alt></dc:rights>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";

std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"exiftool", "identify", "convert"}) {
    if (!have_tool(tool)) missing += std::string(" ") + tool;
  }
  if (capture_command("convert -version").text.find("ImageMagick") ==
      std::string::npos) {
    missing += " ImageMagick";
  }
  return missing;
}

std::string frames(const std::string& path) {
  return capture_command("convert " + shell_quote(path) + " -coalesce rgba:-")
      .text;
}

std::string timing(const std::string& path) {
  return capture_command("identify -format '%T %D\\n' " + shell_quote(path))
      .text;
}

/// The XMP tags exiftool reads, a line each.
std::string xmp_tags(const std::string& path) {
  return capture_command("exiftool -s -G1 -XMP:All " + shell_quote(path)).text;
}

TEST(XmpInterop, ExiftoolAndImageMagickReadThePacketAndTheFramesStay) {
  const std::string missing = missing_tools();
  if (!missing.empty()) GTEST_SKIP() << "not installed:" << missing;
  const std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty());
  const std::string expected_tags =
      "[XMP-dc]        Creator                         : Jane Dev\n"
      "[XMP-dc]        Rights                          : CC-BY 4.0\n";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TempDir dir;
    dir.write("meta.xmp", kDocument);
    std::filesystem::copy_file(file, dir.at("a.gif"));
    const BinaryRun run =
        run_in(dir, {"-q", "/c", "a.gif", "b.gif", "--xmp", "meta.xmp"});
    // A file cut short gets the copy of what there was, and status 2.
    if (run.exit_status != 0) {
      EXPECT_NE(run.err.find("ends before its trailer"), std::string::npos)
          << describe(run);
      continue;
    }
    EXPECT_EQ(xmp_tags(dir.at("b.gif")), expected_tags);
    EXPECT_NE(
        capture_command("identify -verbose " + shell_quote(dir.at("b.gif")))
            .text.find("Profile-gif:xmp dataxmp"),
        std::string::npos);
    const std::string before = frames(file);
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(frames(dir.at("b.gif")) == before) << "a frame's pixels differ";
    EXPECT_EQ(timing(dir.at("b.gif")), timing(file));

    // A packet exiftool wrote is replaced, not joined.
    capture_command("exiftool -q -overwrite_original -XMP-dc:Title='Old' " +
                    shell_quote(dir.at("a.gif")));
    ASSERT_NE(xmp_tags(dir.at("a.gif")).find("Old"), std::string::npos);
    const BinaryRun in_place =
        run_in(dir, {"-q", "/c", "--in-place", "a.gif", "--xmp", "meta.xmp"});
    EXPECT_EQ(in_place.exit_status, 0) << describe(in_place);
    EXPECT_EQ(xmp_tags(dir.at("a.gif")), expected_tags);
    EXPECT_TRUE(frames(dir.at("a.gif")) == before) << "a frame's pixels differ";
  }
}

}  // namespace
