// xmp_properties of --json against exiftool's own reading: exiftool writes
// XMP properties of several kinds (arrays, a language alternative, a
// boolean, a text with markup characters and a line break) into copies of
// the repository's corpus, then the built binary's pairs must be, file by
// file, exactly the values exiftool reads back, in the same order.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

/// Each file's lines "name<TAB>value", as a reader's output gives them.
std::map<std::string, std::string> lines_by_file(const std::string& text) {
  std::map<std::string, std::string> files;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    files[line.substr(0, tab)] += line.substr(tab + 1) + "\n";
  }
  return files;
}

/// exiftool's name for the property a pair names: "dc:title[de]" is
/// "XMP-dc:Title-de".
std::string exiftool_name(const std::string& name) {
  std::string tag = "XMP-" + name;
  const std::size_t local = tag.find(':') + 1;
  tag[local] =
      static_cast<char>(std::toupper(static_cast<unsigned char>(tag[local])));
  const std::size_t bracket = tag.find('[');
  if (bracket != std::string::npos) {
    tag = tag.substr(0, bracket) + "-" +
          tag.substr(bracket + 1, tag.size() - bracket - 2);
  }
  return tag;
}

TEST(XmpPropertiesInterop, PairsAreWhatExiftoolReadsBack) {
  if (!have_tool("exiftool") || !have_tool("jq")) {
    GTEST_SKIP() << "exiftool or jq is not installed";
  }
  TempDir dir;
  for (const auto& entry :
       std::filesystem::directory_iterator(PICNOTE_CORPUS_DIR)) {
    if (entry.path().extension() == ".gif") {
      std::filesystem::copy_file(entry.path(),
                                 dir.at(entry.path().filename().string()));
    }
  }
  const std::string in_dir = "cd " + shell_quote(dir.path()) + " && ";
  command_output(in_dir +
                 "exiftool -q -q -overwrite_original "
                 "'-XMP-dc:Creator=Jane Dev' '-XMP-dc:Creator=Sam Roe' "
                 "'-XMP-dc:Rights=CC-BY 4.0' '-XMP-dc:Title-de=Feuer' "
                 "'-XMP-dc:Subject=cats' '-XMP-dc:Subject=dogs' "
                 "'-XMP-xmp:Rating=3' '-XMP-xmpRights:Marked=True' "
                 "'-XMP-xmp:CreatorTool=Paint & Co <1>' "
                 "'-XMP-dc:Description=line one\nline two' *.gif");
  const std::string ours = command_output(
      in_dir + shell_quote(PICNOTE_BINARY) +
      " -q /i '*.gif' --json | jq -r '.file as $f | .xmp_properties[]? | "
      "\"\\($f)\\t\\(.[0])\\t\\(.[1] | @json)\"'");
  const std::string theirs = command_output(
      in_dir +
      "exiftool -q -j -n -G1 -XMP-dc:all -XMP-xmp:all -XMP-xmpRights:all *.gif "
      "| jq -r '.[] | .SourceFile as $f | to_entries[] | "
      "select(.key != \"SourceFile\") | .key as $k | .value | "
      "(if type == \"array\" then .[] else . end) | "
      "(if type == \"boolean\" then (if . then \"True\" else \"False\" end) "
      "else tostring end) | \"\\($f)\\t\\($k)\\t\\(@json)\"'");
  std::map<std::string, std::string> expected = lines_by_file(theirs);
  std::map<std::string, std::string> got;
  for (const auto& [file, lines] : lines_by_file(ours)) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      const std::size_t tab = line.find('\t');
      got[file] += exiftool_name(line.substr(0, tab)) + line.substr(tab) + "\n";
    }
  }
  // exiftool lists a file's tags sorted by group and name; so are these
  // packets' properties, as exiftool writes them.
  EXPECT_GE(expected.size(), 10u) << theirs;
  EXPECT_EQ(got, expected);
  EXPECT_NE(expected["fire.gif"].find("XMP-dc:Title-de\t\"Feuer\"\n"),
            std::string::npos)
      << expected["fire.gif"];
  EXPECT_NE(expected["fire.gif"].find(
                "XMP-dc:Description\t\"line one\\nline two\"\n"),
            std::string::npos)
      << expected["fire.gif"];
}

}  // namespace
