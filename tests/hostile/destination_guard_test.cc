// What the built binary does with a file already under a destination name,
// and how it takes a name that another process may take or switch at the
// same time: the exact bytes of every file of a small folder before and
// after, with the exit status and the lines on the error output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/folder_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/link_switcher.h"
#include "support/temp_dir.h"

namespace {

const std::string kSource =
    GifBytes::header().comment("sun").image().trailer().str();
/// What the create command makes of kSource without a text file, and with
/// the comment "notes\n".
const std::string kCopy = GifBytes::header().image().trailer().str();
const std::string kCopyWithNotes =
    GifBytes::header().comment("notes\n").image().trailer().str();
const std::string kOtherGif =
    GifBytes::header().comment("other").image().image().trailer().str();
const std::string kSmallLetterGif =
    GifBytes::header("89a", 1, 1, 0, "gIf").image().trailer().str();

/// The folder every case starts from.
const std::map<std::string, std::string> kFolder = {
    {"x.gif", kSource},
    {"other.gif", kOtherGif},
    {"small.gif", kSmallLetterGif},
    {"caption.txt", "notes\n"},
    {"out/x.gif", kOtherGif},
    {"out/x.txt", "a note of mine"},
};

std::string warned(const std::string& creating, const std::string& padded) {
  return " \nCreating " + creating + " \nWARNING - Cannot overwrite " + padded +
         " \nDone.\n";
}

std::string kept_line(const std::string& name, const std::string& what) {
  return "\npicnote: " + name + ": " + what + "; --overwrite replaces it\n";
}

const std::string kNoGif = "is no GIF file and was kept";
const std::string kNoCtrlZ =
    "does not end in Ctrl-Z as the text files this command writes do, and "
    "was kept";
const std::string kAGif =
    "is a GIF file and was kept; --overwrite replaces it, and wildcard "
    "patterns must be quoted ('*.gif') so that the shell does not expand them";

std::string gif_text_line(const std::string& name) {
  return "picnote: " + name +
         ": is a GIF file, not a text file; a wildcard pattern may have been "
         "expanded by the shell (quote it: '*.gif')\n";
}

/// Every file under dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) continue;
    const std::string path = entry.path().string();
    files[path.substr(dir.size())] = read_file(path);
  }
  return files;
}

struct ExistingCase {
  const char* what;
  std::vector<std::string> args;
  /// Files put in the folder beside kFolder's (or in place of them).
  std::map<std::string, std::string> before;
  std::string out;  ///< after the banner
  std::string err;
  int status;
  /// Files as they are after the run, where they differ from before.
  std::map<std::string, std::string> after;
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
  *os << c.what;
}

class ExistingDestination : public testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingDestination, IsWrittenOverOnlyWhenItHoldsWhatTheCommandWrites) {
  const ExistingCase& c = GetParam();
  const FolderEntries before = with_entries(kFolder, c.before);
  check_folder_run({.before = before,
                    .links = {},
                    .args = c.args,
                    .out = c.out,
                    .err = c.err,
                    .status = c.status,
                    .after = with_entries(before, c.after)});
}

const ExistingCase kExistingCases[] = {
    {"create over a text file",
     {"/c", "x.gif", "caption.txt"},
     {},
     warned("caption.txt ", "caption.txt "),
     kept_line("caption.txt", kNoGif),
     2,
     {}},
    {"create over a text file with --overwrite",
     {"/c", "x.gif", "caption.txt", "--overwrite"},
     {},
     " \nCreating caption.txt  \nDone.\n",
     "",
     0,
     {{"caption.txt", kCopy}}},
    {"create over a GIF named without a wildcard",
     {"/c", "x.gif", "other.gif"},
     {},
     warned("other.gif ", "other.gif   "),
     "\npicnote: other.gif: " + kAGif + "\n",
     2,
     {}},
    {"create into a pattern over a GIF of the run before",
     {"/c", "x.gif", "out/*.*"},
     {},
     " \nCreating out/x.gif  \nDone.\n",
     "",
     0,
     {{"out/x.gif", kCopy}}},
    {"create into a directory over a GIF of the run before",
     {"/c", "x.gif", "out"},
     {},
     " \nCreating out/x.gif  \nDone.\n",
     "",
     0,
     {{"out/x.gif", kCopy}}},
    {"create into a pattern over a file that is no GIF",
     {"/c", "x.gif", "out/*.txt"},
     {},
     warned("out/x.txt ", "out/x.txt   "),
     kept_line("out/x.txt", kNoGif),
     2,
     {}},
    {"extract over a hand-written text file",
     {"/e", "x.gif"},
     {{"x.TXT", "my own notes\n"}},
     warned("x.TXT        ", "x.TXT       "),
     kept_line("x.TXT", kNoCtrlZ),
     2,
     {}},
    {"extract again over its own text file",
     {"/e", "x.gif"},
     {{"x.TXT", "an older comment\x1a"}},
     " \nCreating x.TXT         \nDone.\n",
     "",
     0,
     {{"x.TXT", "sun\x1a"}}},
    {"extract over a file with Ctrl-Z before its last byte",
     {"/e", "x.gif", "caption.txt"},
     {{"caption.txt", "notes\x1a\n"}},
     warned("caption.txt  ", "caption.txt "),
     kept_line("caption.txt", kNoCtrlZ),
     2,
     {}},
    {"extract over a GIF",
     {"/e", "x.gif", "other.gif"},
     {},
     warned("other.gif    ", "other.gif   "),
     "\npicnote: other.gif: " + kAGif + "\n",
     2,
     {}},
    {"extract over a hand-written text file with --overwrite",
     {"/e", "x.gif", "--overwrite"},
     {{"x.TXT", "my own notes\n"}},
     " \nCreating x.TXT         \nDone.\n",
     "",
     0,
     {{"x.TXT", "sun\x1a"}}},
    {"a GIF as the text file",
     {"/c", "x.gif", "new.gif", "other.gif"},
     {},
     "",
     gif_text_line("other.gif"),
     2,
     {}},
    {"a GIF in small letters as the text file",
     {"/c", "x.gif", "new.gif", "small.gif"},
     {},
     "",
     gif_text_line("small.gif"),
     2,
     {}},
    {"two GIFs, an unquoted pattern, in place",
     {"/c", "--in-place", "other.gif", "x.gif"},
     {},
     "",
     gif_text_line("x.gif"),
     2,
     {}},
    {"a text file in place",
     {"/c", "--in-place", "x.gif", "caption.txt"},
     {},
     " \nCreating x.gif  \nDone.\n",
     "",
     0,
     {{"x.gif", kCopyWithNotes}}},
};

INSTANTIATE_TEST_SUITE_P(Table, ExistingDestination,
                         testing::ValuesIn(kExistingCases));

// ---------------------------------------------- a link switched meanwhile

struct SwitchCase {
  const char* what;
  std::vector<std::string> args;
  const char* link;    ///< the destination name, a switched link
  const char* victim;  ///< the file it points at half of the time
  std::string victim_bytes;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.what;
}

class SwitchedLink : public testing::TestWithParam<SwitchCase> {};

// Another process switches the destination link between /dev/null and a
// file the run may not write over, 300 runs long: each run writes into
// /dev/null or keeps the file, and the file stays as it was, byte for byte.
TEST_P(SwitchedLink, NeverGetsTheBytesOfAFileItMayNotWriteOver) {
  const SwitchCase& c = GetParam();
  TempDir dir;
  dir.write("s.gif", kSource);
  dir.write(c.victim, c.victim_bytes);
  dir.mkdir("out");
  ASSERT_EQ(symlink("/dev/null", dir.at(c.link).c_str()), 0);
  RunOptions options;
  options.dir = dir.path();
  std::map<int, int> statuses;
  {
    LinkSwitcher switcher(dir.at(c.link), "/dev/null", dir.at(c.victim));
    for (int run = 0; run < 300; ++run) {
      const BinaryRun result = run_binary(c.args, options);
      ++statuses[result.exit_status];
      ASSERT_TRUE(result.exit_status == 0 || result.exit_status == 2)
          << describe(result);
      ASSERT_EQ(read_file(dir.at(c.victim)), c.victim_bytes)
          << "after run " << run << ": " << describe(result);
    }
    EXPECT_FALSE(switcher.failed());
    EXPECT_GT(switcher.switches(), 300);
  }
  std::cout << c.what << ": " << statuses[0] << " runs into /dev/null, "
            << statuses[2] << " kept the file\n";
  EXPECT_EQ(read_file(dir.at(c.victim)), c.victim_bytes);
  std::map<std::string, std::string> left = files_under(dir.path());
  left.erase(c.link);
  EXPECT_EQ(left, (std::map<std::string, std::string>{
                      {"s.gif", kSource}, {c.victim, c.victim_bytes}}));
}

const SwitchCase kSwitchCases[] = {
    {"a GIF named without a wildcard",
     {"/c", "s.gif", "d.gif"},
     "d.gif",
     "victim.gif",
     kOtherGif},
    {"a text file reached through a pattern",
     {"/c", "s.gif", "out/*.*"},
     "out/s.gif",
     "victim.txt",
     "not a GIF"},
    {"a hand-written note as the extract command's text file",
     {"/e", "s.gif", "d.txt"},
     "d.txt",
     "victim.txt",
     "my own notes\n"},
};

INSTANTIATE_TEST_SUITE_P(Races, SwitchedLink, testing::ValuesIn(kSwitchCases));

// ------------------------------------------------ two writers of a new name

/// A run of the binary whose source is standard input, fed by the test
/// bit by bit; its output goes to files in a folder of its own.
class SlowSourceRun {
 public:
  SlowSourceRun(const std::string& dir, const std::vector<std::string>& args)
      : out_(logs_.at("out")), err_(logs_.at("err")) {
    std::vector<std::string> words{PICNOTE_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(ends[0], 0) < 0 || dup2(out, 1) < 0 ||
          dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
        _exit(126);
      }
      close(ends[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ends[0]);
    feed_ = ends[1];
  }
  ~SlowSourceRun() {
    if (feed_ >= 0) close(feed_);
    if (pid_ > 0 && status_ == -1) waitpid(pid_, nullptr, 0);
  }
  SlowSourceRun(const SlowSourceRun&) = delete;
  SlowSourceRun& operator=(const SlowSourceRun&) = delete;

  bool started() const { return pid_ > 0 && feed_ >= 0; }
  void feed(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put =
          write(feed_, bytes.data() + done, bytes.size() - done);
      if (put <= 0) return;
      done += static_cast<std::size_t>(put);
    }
  }
  /// Ends the source and waits for the run; its exit status.
  int finish() {
    close(feed_);
    feed_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

 private:
  TempDir logs_;
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  int feed_ = -1;
  int status_ = -1;
};

/// True once a temporary file of the disk's own stands in dir.
bool holds_temporary_file(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".picnote-") !=
        std::string::npos) {
      return true;
    }
  }
  return false;
}

// The slow run opens new.gif while the name is free and is still writing
// when a quick one takes the name: the quick one's file stays, the slow one
// says so and ends with 2, and no temporary file is left.
TEST(NewName, TakenByAnotherRunMeanwhileIsKept) {
  TempDir dir;
  const std::string big = GifBytes::header("89a", 100, 100)
                              .image(0, std::string(20000, 'b'))
                              .trailer()
                              .str();
  dir.write("small.gif", kSource);
  SlowSourceRun slow(dir.path(), {"/c", "-", "new.gif", "--comment", "A"});
  ASSERT_TRUE(slow.started());
  slow.feed(big.substr(0, 1000));
  for (int wait = 0; wait < 5000 && !holds_temporary_file(dir.path()); ++wait)
    usleep(1000);
  ASSERT_TRUE(holds_temporary_file(dir.path()));
  RunOptions options;
  options.dir = dir.path();
  const BinaryRun quick =
      run_binary({"/c", "small.gif", "new.gif", "--comment", "B"}, options);
  EXPECT_EQ(quick.exit_status, 0) << describe(quick);
  slow.feed(big.substr(1000));
  EXPECT_EQ(slow.finish(), 2);
  EXPECT_EQ(slow.out(), kBanner +
                            " \nCreating new.gif  \nWARNING - Cannot "
                            "overwrite new.gif      \nDone.\n");
  EXPECT_EQ(slow.err(),
            "\npicnote: new.gif: was put or switched there by someone else "
            "while this run wrote it, and was kept; --overwrite replaces "
            "it\n");
  EXPECT_EQ(read_file(dir.at("new.gif")),
            GifBytes::header().comment("B").image().trailer().str());
  EXPECT_EQ(dir.names(), "new.gif small.gif");
}

// Two runs started together on one new name, a slow big source and a small
// one: exactly one of them writes it, whole, and the other one keeps it.
TEST(NewName, OfTwoRunsStartedTogetherExactlyOneWins) {
  TempDir dir;
  const std::string block(255, 'b');
  std::string chain;
  for (int i = 0; i < 40000; ++i) chain.append(1, '\xff').append(block);
  const std::string big =
      GifBytes::header("89a", 100, 100)
          .image(0, std::string("\x08", 1) + chain + std::string(1, '\0'))
          .trailer()
          .str();
  dir.write("big.gif", big);
  dir.write("small.gif", kSource);
  // What each run writes when it has the name to itself.
  RunOptions options;
  options.dir = dir.path();
  ASSERT_EQ(
      run_binary({"/c", "big.gif", "big-alone.gif", "--comment", "A"}, options)
          .exit_status,
      0);
  const std::string big_copy = read_file(dir.at("big-alone.gif"));
  std::filesystem::remove(dir.at("big-alone.gif"));
  const std::string small_copy =
      GifBytes::header().comment("B").image().trailer().str();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(dir.at("new.gif"));
    BinaryRun one, two;
    std::thread first([&] {
      one = run_binary({"/c", "big.gif", "new.gif", "--comment", "A"}, options);
    });
    two = run_binary({"/c", "small.gif", "new.gif", "--comment", "B"}, options);
    first.join();
    ASSERT_TRUE((one.exit_status == 0) != (two.exit_status == 0))
        << describe(one) << describe(two);
    const BinaryRun& lost = one.exit_status == 0 ? two : one;
    EXPECT_EQ(lost.exit_status, 2) << describe(lost);
    EXPECT_NE(lost.out.find("WARNING - Cannot overwrite new.gif"),
              std::string::npos)
        << describe(lost);
    EXPECT_EQ(lost.err.rfind("\npicnote: new.gif: ", 0), 0u) << describe(lost);
    EXPECT_EQ(read_file(dir.at("new.gif")),
              one.exit_status == 0 ? big_copy : small_copy);
    EXPECT_EQ(dir.names(), "big.gif new.gif small.gif");
  }
}

// ------------------------------------------------- devices and FIFOs

// A device or FIFO named as the text file is used as named: no ".TXT".
TEST(ExtractInto, ADeviceOrFifoAsNamed) {
  TempDir dir;
  dir.write("x.gif", kSource);
  RunOptions options;
  options.dir = dir.path();
  const bool had_full_txt = std::filesystem::exists("/dev/full.TXT");
  const BinaryRun full = run_binary({"/e", "x.gif", "/dev/full"}, options);
  EXPECT_EQ(full.exit_status, 1) << describe(full);
  EXPECT_EQ(full.out, kBanner +
                          " \nCreating /dev/full     \nError writing "
                          "/dev/full   \nDisk is probably full.\n")
      << describe(full);
  if (!had_full_txt) {
    EXPECT_FALSE(std::filesystem::exists("/dev/full.TXT"));
  }

  ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0600), 0);
  // The reading end is open before the run, so that the FIFO has a reader;
  // the few bytes fit in its buffer.
  const int reader = open(dir.at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const BinaryRun piped = run_binary({"/e", "x.gif", "pipe"}, options);
  EXPECT_EQ(piped.exit_status, 0) << describe(piped);
  std::string received;
  char buffer[256];
  for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(got));
  close(reader);
  EXPECT_EQ(received, "sun\x1a");
  EXPECT_EQ(dir.names(), "pipe x.gif");
}

}  // namespace
