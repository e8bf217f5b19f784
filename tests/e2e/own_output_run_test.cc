// Runs whose own output lies where their sources are matched, through the
// built binary on small folders: -r with a destination inside the tree
// (named plainly, with ./ and through a symbolic link), a pattern that
// matches a copy the run made, and two sources bound for one destination.
// Each case gives the whole tree after the run.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/folder_run.h"
#include "support/gif_bytes.h"

namespace {

const std::string& kDir = kDirectoryEntry;

GifBytes picture(std::uint16_t width, std::string_view comment) {
  GifBytes gif = GifBytes::header("89a", width, 1);
  if (!comment.empty()) gif.comment(comment);
  return gif.image().trailer();
}

/// Two sources whose names differ in case only; x.GIF comes first in name
/// order.
const std::string kLower = picture(1, "lower").str();
const std::string kUpper = picture(2, "upper").str();
const std::string kTop = picture(3, "top").str();
const std::string kDeep = picture(4, "deep").str();
/// Their copies with --comment z.
const std::string kTopZ = picture(3, "z").str();
const std::string kDeepZ = picture(4, "z").str();

/// The tree of the -r cases: a GIF at the top and one below.
const std::map<std::string, std::string> kPhotos = {
    {"a.gif", kTop}, {"sub", kDir}, {"sub/c.gif", kDeep}};

constexpr auto& with = with_entries;

struct OwnOutputCase {
  const char* what;
  std::map<std::string, std::string> before;
  /// Symbolic links made before the run: name, target.
  std::map<std::string, std::string> links;
  std::vector<std::string> args;
  std::string out;  ///< after the banner
  std::string err;
  int status;
  std::map<std::string, std::string> after;
};

void PrintTo(const OwnOutputCase& c, std::ostream* os) {
  *os << c.what;
}

class OwnOutputRun : public testing::TestWithParam<OwnOutputCase> {};

TEST_P(OwnOutputRun, NeverReadsWhatItWrote) {
  const OwnOutputCase& c = GetParam();
  check_folder_run({.before = c.before,
                    .links = c.links,
                    .args = c.args,
                    .out = c.out,
                    .err = c.err,
                    .status = c.status,
                    .after = c.after});
}

std::string repeated(const std::string& name, const std::string& first,
                     const std::string& second) {
  return "\npicnote: " + name + ": written from " + first +
         " earlier in this run; " + second + " is not written over it\n";
}

const OwnOutputCase kCases[] = {
    {"-r into a destination made inside the tree",
     kPhotos,
     {},
     {"/c", "-r", "*.gif", "out/*.*", "--comment", "z"},
     " \nCreating out/a.gif  \nCreating out/sub/c.gif  \nDone.\n",
     "",
     0,
     with(kPhotos, {{"out", kDir},
                    {"out/a.gif", kTopZ},
                    {"out/sub", kDir},
                    {"out/sub/c.gif", kDeepZ}})},
    {"-r into a destination there before, named with ./",
     with(kPhotos, {{"out", kDir}}),
     {},
     {"/c", "-r", "*.gif", "./out/*.*", "--comment", "z"},
     " \nCreating ./out/a.gif  \nCreating ./out/sub/c.gif  \nDone.\n",
     "",
     0,
     with(kPhotos, {{"out", kDir},
                    {"out/a.gif", kTopZ},
                    {"out/sub", kDir},
                    {"out/sub/c.gif", kDeepZ}})},
    {"-r into a destination reached through a symbolic link",
     with(kPhotos, {{"out", kDir}}),
     {{"link", "out"}},
     {"/c", "-r", "*.*", "link/*.*", "--comment", "z"},
     " \nCreating link/a.gif  \nCreating link/sub/c.gif  \nDone.\n",
     "",
     0,
     with(kPhotos, {{"out", kDir},
                    {"link", "<link to out>"},
                    {"out/a.gif", kTopZ},
                    {"out/sub", kDir},
                    {"out/sub/c.gif", kDeepZ}})},
    {"-r with a destination in a folder of the tree leaves that folder out",
     kPhotos,
     {},
     {"/c", "-r", "*.gif", "sub/*.*", "--comment", "z"},
     " \nCreating sub/a.gif  \nDone.\n",
     "",
     0,
     with(kPhotos, {{"sub/a.gif", kTopZ}})},
    {"-r /e into a notes folder inside the tree",
     kPhotos,
     {},
     {"/e", "-r", "*.*", "notes/"},
     " \nCreating notes/a.TXT   \nCreating notes/sub/c.TXT   \nDone.\n",
     "",
     0,
     with(kPhotos, {{"notes", kDir},
                    {"notes/a.TXT", "top\x1a"},
                    {"notes/sub", kDir},
                    {"notes/sub/c.TXT", "deep\x1a"}})},
    {"a pattern that matches the copy made before",
     {{"x.gif", kLower}, {"y.gif", kUpper}},
     {},
     {"/c", "*.gif", "y.gif", "--overwrite", "--comment", "z"},
     " \nCreating y.gif  \nDone.\n",
     "picnote: y.gif: written by this run; not read as a source\n",
     0,
     {{"x.gif", kLower}, {"y.gif", picture(1, "z").str()}}},
    {"/c: x.gif and x.GIF bound for one copy",
     {{"x.gif", kLower}, {"x.GIF", kUpper}, {"o", kDir}},
     {},
     {"/c", "x*", "o/*.gif"},
     " \nCreating o/x.gif  \nCreating o/x.gif  \nWARNING - Cannot overwrite "
     "o/x.gif      \nDone.\n",
     repeated("o/x.gif", "x.GIF", "x.gif"),
     2,
     {{"x.gif", kLower},
      {"x.GIF", kUpper},
      {"o", kDir},
      {"o/x.gif", picture(2, "").str()}}},
    {"/e: x.gif and x.GIF bound for one text file",
     {{"x.gif", kLower}, {"x.GIF", kUpper}},
     {},
     {"/e", "*.gif"},
     " \nCreating x.TXT         \nCreating x.TXT         \nWARNING - Cannot "
     "overwrite "
     "x.TXT        \nDone.\n",
     repeated("x.TXT", "x.GIF", "x.gif"),
     2,
     {{"x.gif", kLower}, {"x.GIF", kUpper}, {"x.TXT", "upper\x1a"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OwnOutputRun, testing::ValuesIn(kCases));

}  // namespace
