// Runs over a tree of a few hundred files, through the built binary, with
// -j 1, -j 2 and -j 8: every command gives the same standard output and
// error, byte for byte, the same exit status, and leaves every file with the
// same bytes, whether its files are visited on workers or not. A tree built
// from the corpus, with files that are no GIF or end early, subfolders, a
// name with a blank, a file that cannot be read, links of both kinds and
// comments longer than a visit keeps before it writes them straight out; two
// sources bound for one file; the -j option as typed; and which runs start
// workers at all (strace counts the threads).

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/binary_in_tmux.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;

/// A comment longer than the output a visit keeps before it waits to write
/// straight through (a quarter of a MiB), so that --json records and the
/// listing of such files take that way.
std::string long_comment_gif() {
  std::string caption;
  while (caption.size() < 300 * 1024) caption += "a long caption, made long. ";
  return GifBytes::header("89a", 100, 80)
      .comment(caption)
      .image()
      .trailer()
      .str();
}

/// The base name of a corpus file without ".gif".
std::string stem_of(const std::string& path) {
  return fs::path(path).stem().string();
}

/// The tree every run starts from, in dir: each corpus file ten times at the
/// top, eight times in sub/, three times in sub/deeper/ and once in a folder
/// with a blank in its name; fire.gif cut at six lengths (some too short to
/// be a GIF), two files that are no GIF, one that cannot be read, a link to
/// a file walked before it and one to a file walked after it, a hard link,
/// three files with long comments, a text file and lists for --files-from.
void make_tree(const TempDir& dir) {
  const std::vector<std::string> corpus = corpus_files();
  ASSERT_FALSE(corpus.empty());
  const struct Copies {
    const char* folder;
    int count;
  } copies[] = {{"tree/", 10}, {"tree/sub/", 8}, {"tree/sub/deeper/", 3}};
  std::string fire;
  for (const std::string& file : corpus) {
    const std::string bytes = read_file(file);
    const std::string stem = stem_of(file);
    if (stem == "fire") fire = bytes;
    for (const Copies& c : copies) {
      for (int i = 0; i < c.count; ++i) {
        dir.write(
            std::string(c.folder) + stem + "-0" + std::to_string(i) + ".gif",
            bytes);
      }
    }
    dir.write("tree/Sub Two/" + stem + " copy.gif", bytes);
  }
  ASSERT_FALSE(fire.empty());
  dir.write("tree/with space.gif", fire);
  dir.write("tree/UPPER.GIF", fire);
  for (std::size_t cut : {3, 6, 13, 100, 800, 5000}) {
    dir.write("tree/cut-" + std::to_string(cut) + ".gif", fire.substr(0, cut));
  }
  dir.write("tree/not-a-gif.gif", "hello, no GIF here\n");
  dir.write("tree/sub/empty.gif", "");
  dir.write("tree/locked.gif", fire);
  ASSERT_EQ(chmod(dir.at("tree/locked.gif").c_str(), 0), 0);
  ASSERT_EQ(symlink("x-trans-09.gif", dir.at("tree/a-link.gif").c_str()), 0);
  ASSERT_EQ(symlink("fire-00.gif", dir.at("tree/link.gif").c_str()), 0);
  ASSERT_EQ(link(dir.at("tree/welcome2-00.gif").c_str(),
                 dir.at("tree/sub/hard.gif").c_str()),
            0);
  const std::string long_gif = long_comment_gif();
  for (const char* name : {"tree/long-a.gif", "tree/sub/long-b.gif",
                           "tree/sub/deeper/long-c.gif"}) {
    dir.write(name, long_gif);
  }
  dir.write("note.txt", "A note from the text file\r\n\x1a");
  // One file under many names: twice as it is, with "./", through a link
  // (twice), and a link's target after the link; besides them files that
  // are not there, cannot be read, or have a blank in their name.
  std::string list =
      "tree/fire-00.gif\ntree/fire-00.gif\n./tree/fire-00.gif\n"
      "tree/link.gif\ntree/a-link.gif\ntree/x-trans-09.gif\n"
      "tree/welcome2-00.gif\ntree/sub/hard.gif\ntree/missing.gif\n"
      "tree/with space.gif\ntree/locked.gif\ntree/long-a.gif\n";
  for (const std::string& file : corpus) {
    for (int i = 0; i < 3; ++i) {
      list += "tree/sub/deeper/" + stem_of(file) + "-0" + std::to_string(i) +
              ".gif\n";
    }
  }
  list += "tree/link.gif\n";
  dir.write("list.txt", list);
  dir.mkdir("out");
  dir.mkdir("notes");
}

/// Runs the binary as nobody where this machine can, so that the file
/// without read permission cannot be read by the run either (root reads
/// it); the tree is then given to nobody.
class TreeRunner {
 public:
  TreeRunner() : wrapper_(as_nobody()) {}

  /// A fresh tree in dir, ready for a run.
  void prepare(const TempDir& dir) const {
    make_tree(dir);
    if (wrapper_.empty()) return;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      ASSERT_EQ(lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0)
          << entry.path();
    }
  }
  bool runs_as_nobody() const { return !wrapper_.empty(); }
  bool reaches(const TempDir& dir) const {
    return wrapper_.empty() || others_can_reach(dir.path());
  }

  BinaryRun run(const TempDir& dir,
                const std::vector<std::string>& args) const {
    RunOptions options;
    options.dir = dir.path();
    options.wrapper = wrapper_;
    return run_binary(args, options);
  }

 private:
  std::vector<std::string> wrapper_;
};

/// Each file's mode and number of links, by its path below dir, which the
/// bytes of tree_snapshot leave out.
std::map<std::string, std::string> file_modes(const std::string& dir) {
  std::map<std::string, std::string> modes;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    modes[entry.path().lexically_relative(dir).string()] =
        std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_nlink);
  }
  return modes;
}

/// The names whose entries differ between two snapshots, for a failure
/// message that does not show megabytes.
std::string differing_names(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, bytes] : a) {
    const auto other = b.find(name);
    if (other == b.end()) {
      names += name + " (only in the first)\n";
    } else if (other->second != bytes) {
      names += name + "\n";
    }
  }
  for (const auto& [name, bytes] : b) {
    if (a.count(name) == 0) names += name + " (only in the second)\n";
  }
  return names;
}

/// Where the two runs' outputs part, with a little of each around it.
std::string where_they_part(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) +
         " and " + std::to_string(b.size()) + ":\n--- one thread:\n" +
         a.substr(from, 160) + "\n--- workers:\n" + b.substr(from, 160);
}

/// The -j option in the three forms a line can give it.
const std::vector<std::vector<std::string>> kJobOptions = {
    {"-j", "1"}, {"-j2"}, {"--jobs=8"}};

struct TreeCase {
  const char* name;
  std::vector<std::string> args;
  int status;         ///< The exit status, with -j 1 and with workers.
  std::string shows;  ///< Found in the standard output of the run.
  bool writes;        ///< The run changes the tree.
};

void PrintTo(const TreeCase& c, std::ostream* out) {
  *out << c.name;
}

class ParallelRun : public testing::TestWithParam<TreeCase> {};

TEST_P(ParallelRun, GivesWhatOneThreadGivesByteForByte) {
  const TreeCase& c = GetParam();
  const TreeRunner runner;
  struct Outcome {
    BinaryRun run;
    std::map<std::string, std::string> tree;
    std::map<std::string, std::string> modes;
  };
  std::vector<Outcome> outcomes;
  std::map<std::string, std::string> before;
  for (const std::vector<std::string>& jobs : kJobOptions) {
    TempDir dir;
    runner.prepare(dir);
    if (!runner.reaches(dir)) GTEST_SKIP() << "nobody cannot reach the tree";
    if (before.empty()) before = tree_snapshot(dir.path());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), jobs.begin(), jobs.end());
    BinaryRun run = runner.run(dir, args);
    outcomes.push_back(
        {std::move(run), tree_snapshot(dir.path()), file_modes(dir.path())});
  }
  const Outcome& one = outcomes.front();
  ASSERT_EQ(one.run.exit_status, c.status) << describe(one.run);
  EXPECT_NE(one.run.out.find(c.shows), std::string::npos) << describe(one.run);
  if (runner.runs_as_nobody()) {
    EXPECT_NE(one.run.err.find("tree/locked.gif: Permission denied"),
              std::string::npos)
        << "the file that cannot be read is one for the run\n"
        << describe(one.run);
  }
  EXPECT_EQ(one.tree != before, c.writes) << differing_names(before, one.tree);
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    const Outcome& other = outcomes[i];
    SCOPED_TRACE(kJobOptions[i].back());
    EXPECT_EQ(other.run.exit_status, one.run.exit_status)
        << describe(other.run);
    EXPECT_EQ(other.run.signal, 0);
    EXPECT_TRUE(other.run.out == one.run.out)
        << "standard output: " << where_they_part(one.run.out, other.run.out);
    EXPECT_TRUE(other.run.err == one.run.err)
        << "standard error: " << where_they_part(one.run.err, other.run.err);
    EXPECT_TRUE(other.tree == one.tree)
        << "files that differ:\n"
        << differing_names(one.tree, other.tree);
    EXPECT_TRUE(other.modes == one.modes)
        << "modes or links that differ:\n"
        << differing_names(one.modes, other.modes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ParallelRun,
    testing::Values(
        TreeCase{"CopyIntoAFolder",
                 {"/c", "tree/*.gif", "out/*.*", "note.txt"},
                 2,
                 "Creating out/x-trans-09.gif",
                 true},
        TreeCase{"CopyATreeIntoAFolder",
                 {"/c", "-r", "tree/*.gif", "out/*", "--comment", "caption"},
                 2,
                 "Creating out/sub/deeper/x-trans-02 ",
                 true},
        TreeCase{"InPlaceOverTheTree",
                 {"/c", "--in-place", "-r", "tree/*.gif", "--comment", "new"},
                 2,
                 "Creating tree/sub/deeper/long-c.gif",
                 true},
        TreeCase{"InPlaceDroppingComments",
                 {"/c", "--in-place", "tree/*.gif"},
                 2,
                 "Creating tree/x-trans-08.gif",
                 true},
        TreeCase{"InPlaceQuietWithATextFile",
                 {"/c", "--in-place", "-q", "-r", "tree/*.gif", "note.txt"},
                 2,
                 "",
                 true},
        TreeCase{"InPlaceOfListedNames",
                 {"/c", "--in-place", "--files-from", "list.txt", "--comment",
                  "listed"},
                 2,
                 "WARNING - Cannot overwrite ./tree/fire-00.gif",
                 true},
        TreeCase{"ExtractIntoAFolder",
                 {"/e", "-r", "tree/*.gif", "notes/"},
                 2,
                 "Creating notes/sub/deeper/long-c.TXT",
                 true},
        TreeCase{"DisplayPiped",
                 {"/d", "-r", "tree/*.gif"},
                 2,
                 "Made with GIMP",
                 false},
        TreeCase{"Find",
                 {"/f", "-r", "tree/*.gif", "made"},
                 2,
                 "Found in : tree/sub/deeper/x-trans-02.gif",
                 false},
        TreeCase{"FindNothing",
                 {"/f", "-r", "tree/*.gif", "no such words"},
                 2,
                 "Found in 0 of",
                 false},
        TreeCase{"FindJson",
                 {"/f", "--json", "-r", "tree/*.gif", "made"},
                 2,
                 "{\"file\":\"tree/sub/deeper/long-c.gif\",",
                 false},
        // Found: 0 after the errors, as grep -q gives it.
        TreeCase{"FindQuiet",
                 {"/f", "-q", "-r", "tree/*.gif", "gimp"},
                 0,
                 "tree/Sub Two/x-trans copy.gif\n",
                 false},
        TreeCase{"Info",
                 {"/i", "-r", "tree/*.gif"},
                 2,
                 "tree/with space.gif",
                 false},
        TreeCase{"InfoJson",
                 {"/i", "--json", "-r", "tree/*.gif"},
                 2,
                 "{\"file\":\"tree/UPPER.GIF\",",
                 false},
        TreeCase{"InfoSizeSearch",
                 {"/i", "-r", "tree/*.gif", "100X"},
                 2,
                 "Found in : tree/sub/x-trans-07.gif",
                 false},
        // Links followed (-L), so that a link's line shows.
        TreeCase{"InfoQuiet",
                 {"/i", "-q", "-L", "tree/*.gif"},
                 2,
                 "tree/a-link.gif\n",
                 false},
        TreeCase{"InfoOfListedNames",
                 {"/i", "--files-from", "list.txt"},
                 2,
                 "./tree/fire-00.gif",
                 false},
        TreeCase{"FindJsonQuietOfListedNames",
                 {"/f", "--json", "-q", "--files-from", "list.txt", "e"},
                 0,
                 "{\"file\":\"tree/long-a.gif\",",
                 false}),
    [](const testing::TestParamInfo<TreeCase>& info) {
      return info.param.name;
    });

/// What one file's copy is, made by a run of its own.
std::string copy_alone(const TempDir& dir, const std::string& source,
                       const std::vector<std::string>& comment_args) {
  std::vector<std::string> args = {"/c", source, "alone.gif"};
  args.insert(args.end(), comment_args.begin(), comment_args.end());
  const BinaryRun run = run_in(dir, args);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  std::string bytes = dir.read("alone.gif");
  fs::remove(dir.at("alone.gif"));
  return bytes;
}

struct CollisionCase {
  const char* what;
  std::vector<std::string> args;
  std::string source;       ///< The file whose copy lands on the name.
  std::string destination;  ///< The name both sources are bound for.
  std::string warning;      ///< On standard error for the second source.
};

TEST(ParallelRun, TwoSourcesBoundForOneFileGiveWhatOneThreadGives) {
  const CollisionCase cases[] = {
      {"many sources, one destination named",
       {"/c", "tree/fire-0*.gif", "out/one.gif", "--comment", "x"},
       "tree/fire-00.gif",
       "out/one.gif",
       "picnote: tree/fire-01.gif: no destination name left for its copy\n"},
      {"one file in place under two names, its link first",
       {"/c", "--in-place", "--files-from", "pair.txt", "--comment", "x"},
       "tree/x-trans-09.gif",
       "tree/x-trans-09.gif",
       "picnote: tree/x-trans-09.gif: written from tree/a-link.gif earlier in "
       "this run; tree/x-trans-09.gif is not written over it\n"},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BinaryRun> runs;
    std::vector<std::map<std::string, std::string>> trees;
    for (const char* jobs : {"-j1", "-j8"}) {
      TempDir dir;
      make_tree(dir);
      // The link, then files that keep the workers busy, then its target.
      std::string pair = "tree/a-link.gif\n";
      for (int i = 0; i < 8; ++i) {
        pair += "tree/wedge-0" + std::to_string(i) + ".gif\n";
      }
      pair += "tree/x-trans-09.gif\n";
      dir.write("pair.txt", pair);
      const std::string expected =
          copy_alone(dir, c.source, {"--comment", "x"});
      std::vector<std::string> args = c.args;
      args.push_back(jobs);
      runs.push_back(run_in(dir, args));
      EXPECT_EQ(runs.back().exit_status, 2) << describe(runs.back());
      EXPECT_NE(runs.back().err.find(c.warning), std::string::npos)
          << describe(runs.back());
      EXPECT_EQ(dir.read(c.destination), expected) << jobs;
      trees.push_back(tree_snapshot(dir.path()));
    }
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_TRUE(trees[1] == trees[0]) << differing_names(trees[0], trees[1]);
  }
}

// ------------------------------------------------------------ the option

struct JobsOptionCase {
  std::vector<std::string> words;
  /// The line on standard error, with status 2; empty: the option is taken
  /// and the run is the one of -j 1.
  std::string refusal;
};

const std::string kRefusal =
    "picnote: %s takes the number of files to work on at once, from 0 (one a "
    "core) to 256: %s\n";

std::string refusal(const std::string& option, const std::string& value) {
  std::string text = kRefusal;
  text.replace(text.find("%s"), 2, option);
  text.replace(text.find("%s"), 2, value);
  return text;
}

TEST(ParallelRun, TakesTheJobsOptionInEachFormAndRefusesABadCount) {
  TempDir dir;
  const std::vector<std::string> corpus = corpus_files();
  for (const std::string& file : corpus) {
    dir.write("pics/" + fs::path(file).filename().string(), read_file(file));
  }
  const JobsOptionCase cases[] = {
      {{"-j8"}, ""},
      {{"-j", "8"}, ""},
      {{"--jobs=3"}, ""},
      {{"--jobs", "3"}, ""},
      {{"-j", "0"}, ""},
      {{"-j0"}, ""},
      {{"--jobs=256"}, ""},
      {{"-j", "1"}, ""},
      {{"-j", "257"}, refusal("-j", "257")},
      {{"-j", "-1"}, refusal("-j", "-1")},
      {{"-j", "x"}, refusal("-j", "x")},
      {{"-j", "+3"}, refusal("-j", "+3")},
      {{"-j", "1.5"}, refusal("-j", "1.5")},
      {{"-j", " 3"}, refusal("-j", " 3")},
      {{"-j", "99999999999"}, refusal("-j", "99999999999")},
      {{"-jx"}, refusal("-j", "x")},
      {{"-j300"}, refusal("-j", "300")},
      {{"--jobs=4x"}, refusal("--jobs", "4x")},
      {{"--jobs="}, refusal("--jobs", "")},
      {{"--jobs", ""}, refusal("--jobs", "")},
      {{"-j"}, "picnote: -j needs a value: -j N\n"},
      {{"--jobs"}, "picnote: --jobs needs a value: --jobs N\n"},
  };
  const BinaryRun reference = run_in(dir, {"/i", "pics/*.gif", "-j", "1"});
  ASSERT_EQ(reference.exit_status, 2) << describe(reference);
  ASSERT_NE(reference.out.find("pics/x-trans.gif"), std::string::npos);
  for (const JobsOptionCase& c : cases) {
    std::string shown;
    for (const std::string& word : c.words) shown += " [" + word + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"/i", "pics/*.gif"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const BinaryRun run = run_in(dir, args);
    if (c.refusal.empty()) {
      EXPECT_EQ(run.exit_status, reference.exit_status) << describe(run);
      EXPECT_EQ(run.out, reference.out);
      EXPECT_EQ(run.err, reference.err);
    } else {
      EXPECT_EQ(run.exit_status, 2) << describe(run);
      EXPECT_EQ(run.out, kBanner);
      EXPECT_EQ(run.err, c.refusal);
    }
  }
}

// ------------------------------------------------------------ who works

/// The processors this process may run on, as the program counts them.
int cores_here() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

/// ThreadSanitizer starts a thread of its own with a program's second.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSanitizerThreads = 1;
#else
constexpr int kSanitizerThreads = 0;
#endif
#else
constexpr int kSanitizerThreads = 0;
#endif

/// The threads a run starts for its workers, as strace sees them being
/// made, less the sanitizer's.
int workers_started(const std::string& trace) {
  const std::string text = read_file(trace);
  int count = 0;
  for (std::size_t at = text.find("CLONE_THREAD"); at != std::string::npos;
       at = text.find("CLONE_THREAD", at + 1)) {
    ++count;
  }
  return count > 0 ? count - kSanitizerThreads : 0;
}

/// The words before the binary that have strace write the threads it makes
/// to path. LeakSanitizer cannot work under a tracer, and is left out.
std::vector<std::string> traced(const std::string& path) {
  return {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq",
          "-e",  "trace=clone,clone3",          "-o",     path};
}

struct WorkersCase {
  std::vector<std::string> args;
  int workers;  ///< -1: one a core, at most 256; -2: one a core, at most 8
};

TEST(ParallelRun, StartsWorkersOnlyWhereTheOutcomeCannotDiffer) {
  if (!have_tool("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  for (const std::string& file : corpus_files()) {
    dir.write("pics/" + fs::path(file).filename().string(), read_file(file));
  }
  dir.write("list.txt", "pics/fire.gif\npics/wedge.gif\n");
  dir.mkdir("out");
  RunOptions options;
  options.dir = dir.path();
  options.wrapper = traced(dir.at("trial.trace"));
  const BinaryRun trial = run_binary({"/i", "pics/*.gif", "-j1"}, options);
  if (trial.exit_status != 2) {
    GTEST_SKIP() << "strace cannot trace here: " << describe(trial);
  }
  const WorkersCase cases[] = {
      {{"/i", "pics/*.gif", "-j", "3"}, 3},
      {{"/i", "pics/*.gif"}, -2},
      {{"/i", "pics/*.gif", "-j", "0"}, -1},
      // A walk down a tree lists its directories ahead on one more thread.
      {{"/i", "--json", "-q", "-r", "pics/*.gif", "-j5"}, 5 + 1},
      {{"/i", "pics/*.gif", "480", "-j2"}, 2},
      {{"/f", "pics/*.gif", "gimp", "--jobs=4"}, 4},
      {{"/f", "--json", "--files-from", "list.txt", "gimp", "-j", "2"}, 2},
      {{"/c", "--in-place", "pics/*.gif", "--comment", "x", "-j", "3"}, 3},
      // --sync puts the workers' files in place in groups, each brought to
      // the disk first.
      {{"/c", "--in-place", "--sync", "pics/*.gif", "-j", "8"}, 8},
      // Each of these stays on one thread whatever -j says: the outcome
      // could differ, or there is one stream to read.
      {{"/i", "pics/*.gif", "-j", "1"}, 0},
      {{"/d", "pics/*.gif", "-j", "8"}, 0},
      {{"/d", "pics/*.gif"}, 0},
      {{"/e", "pics/*.gif", "-j", "8"}, 0},
      {{"/c", "pics/*.gif", "out/*.*", "-j", "8"}, 0},
      {{"/i", "-", "-j", "8"}, 0},
      // One file named: nothing to share out.
      {{"/f", "pics/fire.gif", "gimp", "-j", "8"}, 0},
      {{"/c", "--in-place", "pics/fire.gif", "--comment", "x", "-j", "8"}, 0},
  };
  for (const WorkersCase& c : cases) {
    std::string shown;
    for (const std::string& word : c.args) shown += " " + word;
    SCOPED_TRACE(shown);
    options.wrapper = traced(dir.at("run.trace"));
    const BinaryRun run = run_binary(c.args, options);
    EXPECT_NE(run.exit_status, -1) << describe(run);
    const int expected = c.workers == -1   ? std::min(cores_here(), 256)
                         : c.workers == -2 ? std::min(cores_here(), 8)
                                           : c.workers;
    EXPECT_EQ(workers_started(dir.at("run.trace")), expected);
  }
}

/// On a terminal a run that draws its screen (spinner, placed messages, Esc,
/// the pager) stays on one thread unless -j asks for more; one that shows
/// only results or records (-q, --json) takes the workers as in a pipe.
class ParallelRunOnATerminal : public BinaryInTmux {
 protected:
  void SetUp() override {
    for (const std::string& file : corpus_files()) {
      dir_.write(fs::path(file).filename().string(), read_file(file));
    }
    BinaryInTmux::SetUp();
  }
};

TEST_F(ParallelRunOnATerminal, StartsWorkersWhereNoScreenIsDrawn) {
  if (!have_tool("strace")) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* options;
    int workers;  ///< -2: one a core, at most 8
    const char* shown;
  } cases[] = {
      {"", 0, "PICNOTE V1.0\nwedge.gif"},
      {" -j 1", 0, "PICNOTE V1.0\nwedge.gif"},
      {" -j 3", 3, "PICNOTE V1.0\nwedge.gif"},
      {" -q", -2, "welcome2.gif\n        89a - 290 X 48"},
      {" --quiet 480", -2, "[rc=1]"},
      {" --json", -2, "{\"file\":\"welcome2.gif\""},
      {" -q --json", -2, "{\"file\":\"welcome2.gif\""},
      {" -q --sync", -2, "welcome2.gif\n        89a - 290 X 48"},
      // The rules on what may run on workers hold on a terminal too.
      {" -q /d", 0, "Fairy Suryana DJ"},
      {" /d", 0, "Fairy Suryana DJ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string line =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=clone,clone3 "
        "-o run.trace "
        "./picnote /i 'w*.gif'" +
        std::string(c.options);
    run(line);
    if (std::string(c.options) == " /d") {
      // The pager waits at the end of each comment.
      for (int key = 0; key < 4 && !session_->wait_for("[rc=", 500); ++key) {
        session_->keys("Enter");
      }
    }
    ASSERT_TRUE(session_->wait_for("[rc=")) << session_->screen_text();
    EXPECT_NE(session_->screen_text().find(c.shown), std::string::npos)
        << session_->screen_text();
    const int expected =
        c.workers == -2 ? std::min(cores_here(), 8) : c.workers;
    EXPECT_EQ(workers_started(dir_.at("run.trace")), expected);
  }
}

}  // namespace
