// Files written all or nothing, provoked for real through the built binary:
// kill -9 in the middle of a large copy, a full file system, the ending
// signals, two runs writing one destination at once, and the permissions,
// owner and links of what is written. Whatever happens, the destination is
// the old file or the whole new one, and nothing but (after kill -9) one
// hidden temporary file is left beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/padded_name.h"
#include "support/shell.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

/// A small GIF that stands in as the old file under the destination's name.
const std::string kOldGif =
    GifBytes::header().comment("old file").image().trailer().str();
/// What the temporary file beside out.gif is called.
const std::regex kTempOfOut(R"(\.out\.gif\.picnote-[A-Za-z0-9]{6})");

/// A 89a GIF without comments whose image data is sub-blocks of 255 bytes
/// filled with fill, about megabytes in size: its copy is its own bytes.
/// The user id of nobody, as whom some runs are made.
uid_t nobody_uid() {
  const passwd* nobody = getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

/// A 89a GIF without comments whose image data is sub-blocks of 255 bytes
/// filled with fill, about megabytes in size: its copy is its own bytes.
std::string big_gif(std::size_t megabytes, char fill) {
  // Each part is appended with an explicit length, since the zero bytes in it would end a plain C
  // string early.
  std::string gif = GifBytes::header("89a", 100, 100).str();
  // The image descriptor: separator 0x2C, left and top 0, width and height 0x64 (100, low byte
  // first), no flags; then the LZW minimum code size 8. That makes 10 + 1 bytes.
  gif.append("\x2c\0\0\0\0\x64\0\x64\0\0\x08", 11);
  std::string block(256, fill);
  // The first byte of a sub-block is its length, so 0xFF announces the 255 fill bytes that follow
  // it.
  block[0] = static_cast<char>(0xFF);
  // The division rounds down: 100 megabytes give 390625 blocks exactly, 2 megabytes give 7812
  // blocks or 1999872 bytes. The header and the ending come on top of that.
  std::size_t blocks = megabytes * 1000 * 1000 / block.size();
  gif.reserve(gif.size() + blocks * block.size() + 2);
  for (std::size_t i = 0; i < blocks; ++i) gif += block;
  // A sub-block of length zero ends the image data, and 0x3B is the GIF trailer.
  gif.append("\0\x3b", 2);
  return gif;
}

long size_of(const std::string& path) {
  struct stat st {};
  // A missing file gives -1, which is below any size waited for, so a file that vanishes between
  // the listing and this call does not count as progress, not even when waiting for 0 bytes.
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

/// The temporary file of out.gif in dir, or "" when there is none.
std::string temp_of_out(const TempDir& dir, const std::string& sub) {
  // The match refers to characters inside names, so the string has to outlive it; str() copies the
  // name out before both go.
  std::string names = dir.names(sub);
  std::smatch found;
  return std::regex_search(names, found, kTempOfOut) ? found.str() : "";
}

/// The binary started in the background in dir, its output thrown away.
class Background {
 public:
  // argv holds pointers into words, so words must not grow or go away once they are taken. Both
  // are built before the fork, which leaves the child little more than system calls to make.
  Background(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> words{PICNOTE_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      // Status 126 means the child could not set up its streams or directory, 127 that the binary
      // could not be started. _exit keeps the child from flushing output buffers or running
      // destructors that belong to the parent.
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
          dup2(null, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(126);
      // Ignored signals and the blocked mask both pass through exec. Without the reset, a test
      // started under nohup would hand on an ignored SIGHUP, and the run might not end on it as
      // the signal test expects.
      for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Background() {
    // A run still going when its scope ends is killed and collected, so it can neither write into
    // the next case's files nor stay behind as a zombie.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool running() {
    if (reaped_) return false;
    int status = 0;
    // With WNOHANG, 0 means the child is still going. Any other result ends the watch: the status
    // is kept for wait(), because a child can be collected just once.
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    reaped_ = true;
    status_ = status;
    return false;
  }
  void send(int sig) { kill(pid_, sig); }
  /// The wait status.
  int wait() {
    // Blocks until the child ends, unless running() has already collected it; then the status
    // saved there is returned.
    if (!reaped_) waitpid(pid_, &status_, 0);
    reaped_ = true;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

/// Waits until the run has written at least bytes of its copy in sub, in
/// whatever file holds them (anything there but the old out.gif counts), or
/// until the run has ended; true when it is still going.
bool wait_for_copy(Background& run, const TempDir& dir, const std::string& sub,
                   long bytes) {
  while (run.running()) {
    // The error code overload reports a directory that cannot be opened as an empty listing
    // instead of throwing; the loop then simply looks again.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.at(sub), ignored)) {
      long size = size_of(entry.path().string());
      // The old file is told by its name and its size together. A finished copy renamed to out.gif
      // has another size and so counts as written, which matters when waiting for the last byte.
      bool old = entry.path().filename() == "out.gif" &&
                 size == static_cast<long>(kOldGif.size());
      if (!old && size >= bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

std::string describe_status(int status) {
  // waitpid is called without WUNTRACED, so a status is either a death by signal or an exit; there
  // is no stopped state to describe.
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

class AllOrNothing : public testing::Test {
 protected:
  // Runs the binary to its end in dir_, so tests can name files relative to it. Background is the
  // counterpart for runs that must be interrupted or overlap.
  BinaryRun picnote(const std::vector<std::string>& args) {
    RunOptions options;
    options.dir = dir_.path();
    return run_binary(args, options);
  }

  TempDir dir_;
};

// ------------------------------------------------------------------ kill -9

TEST_F(AllOrNothing, KillNineLeavesTheOldFileOrTheWholeCopy) {
  // With no comment to drop, the copy equals the source byte for byte. That lets the test compare
  // a whole result with source and a partial one with its beginning.
  const std::string source = big_gif(100, 'n');
  dir_.write("src.gif", source);
  dir_.mkdir("out");
  // Kill moments as bytes of the copy already written: before and at the
  // creation of its file, at its last byte (around the rename), the rest
  // spread at random (the seed is shown on failure).
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // -1 skips the wait and kills right after the start; 0 is reached as soon as a new file exists,
  // even an empty one. Nine random sizes bring the list to 12.
  std::vector<long> moments{-1, 0, static_cast<long>(source.size())};
  while (moments.size() < 12)
    moments.push_back(std::uniform_int_distribution<long>(
        1, static_cast<long>(source.size()))(random));
  std::string record;
  for (long moment : moments) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill at " +
                 std::to_string(moment));
    // Put back for each trial, since the one before may have ended with the whole copy under this
    // name.
    dir_.write("out/out.gif", kOldGif);
    std::string moment_text = "at once";
    {
      Background run(dir_.path(),
                     {"/c", "--overwrite", "src.gif", "out/out.gif"});
      if (moment >= 0) {
        moment_text = "copy >= " + std::to_string(moment);
        if (!wait_for_copy(run, dir_, "out/", moment))
          moment_text += " (run had ended)";
      }
      // SIGKILL cannot be caught, so the program gets no chance to tidy up; this is why a
      // temporary file is accepted below. Waiting for the end makes sure nothing is written while
      // the results are read.
      run.send(SIGKILL);
      run.wait();
    }
    const std::string result = dir_.read("out/out.gif");
    const bool old = result == kOldGif;
    EXPECT_TRUE(old || result == source)
        << "out.gif holds " << result.size() << " other bytes";
    std::string temp = temp_of_out(dir_, "out/");
    std::string left = dir_.names("out");
    // The listing is sorted and the temporary name begins with a dot, so it comes ahead of
    // out.gif. With no temporary file the second comparison is against " out.gif", which the
    // listing does not give.
    EXPECT_TRUE(left == "out.gif" || left == temp + " out.gif") << left;
    if (!temp.empty()) {
      const std::string part = dir_.read("out/" + temp);
      // The copy is written from front to back, so whatever length was reached must match the
      // source from its first byte; a part longer than the source would fail too.
      EXPECT_TRUE(source.compare(0, part.size(), part) == 0)
          << "the leftover is not the head of the copy";
    }
    record +=
        "  kill -9 " + moment_text + ": out.gif " +
        (old                ? "old"
         : result == source ? "whole copy"
                            : "OTHER") +
        (temp.empty() ? ", nothing else"
                      : ", " + temp + " of " +
                            std::to_string(size_of(dir_.at("out/" + temp))) +
                            " bytes left") +
        "\n";
    // A leftover would satisfy wait_for_copy at once in the next trial and upset its listing.
    if (!temp.empty()) unlink(dir_.at("out/" + temp).c_str());
  }
  std::cout << "kill -9 trials over a " << source.size() << "-byte copy:\n"
            << record;
}

// ------------------------------------------------------------ full disk

/// A small tmpfs mounted in a directory for the test; skipped where
/// mounting is not allowed.
class FullFileSystem : public AllOrNothing {
 protected:
  void SetUp() override {
    dir_.mkdir("full");
    mount_point_ = dir_.at("full");
    // The mount goes over a directory that must already exist. A skip in SetUp also keeps the test
    // body from running, so the bodies can rely on the mount.
    tmpfs_.emplace(mount_point_);
    if (!tmpfs_->mounted()) GTEST_SKIP() << tmpfs_->why();
  }
  // The mount object is destroyed here, while dir_ and the directory it is mounted on still stand.
  void TearDown() override { tmpfs_.reset(); }

  /// Fills the tmpfs to the last byte with a file of its own.
  void fill_up() {
    std::FILE* filler = std::fopen(dir_.at("full/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    // Without a buffer each fwrite reports what the file system really took. With one, writes
    // would seem to succeed and the failure would come later.
    std::setvbuf(filler, nullptr, _IONBF, 0);
    std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size()) {
    }
    // The last chunk may fail with less than 4096 bytes free, so single bytes use up what remains.
    while (std::fwrite("f", 1, 1, filler) == 1) {
    }
    std::fclose(filler);
  }

  std::string mount_point_;
  std::optional<SmallTmpfs> tmpfs_;
};

TEST_F(FullFileSystem, ACopyThatDoesNotFitLeavesTheOldFileAndNothingElse) {
  // About 8000000 bytes cannot fit into 5 MiB (5242880 bytes), so the copy is sure to fail part of
  // the way, with or without an old file.
  dir_.write("src.gif", big_gif(8, 'n'));
  const std::string full_message = " \nError writing " +
                                   padded("full/out.gif") +
                                   "\nDisk is probably full.\n";
  struct Case {
    const char* what;
    bool old_file;
  } cases[] = {{"over an old file", true}, {"no old file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the name for the case without an old file; in the first case there is nothing to
    // remove, and the result is ignored.
    unlink(dir_.at("full/out.gif").c_str());
    if (c.old_file) dir_.write("full/out.gif", kOldGif);
    BinaryRun run = picnote({"/c", "--overwrite", "src.gif", "full/out.gif"});
    std::string expected = kBanner;
    expected += " \nCreating full/out.gif ";
    expected += full_message;
    EXPECT_EQ(run.out, expected) << describe(run);
    EXPECT_EQ(run.exit_status, 1);
    // "<missing>" is what read gives for a file that is not there: a failed copy must not leave a
    // new destination behind.
    EXPECT_EQ(dir_.read("full/out.gif"), c.old_file ? kOldGif : "<missing>");
    EXPECT_EQ(dir_.names("full"), c.old_file ? "out.gif" : "");
    std::cout << "full 5 MiB tmpfs, " << c.what << ": exit " << run.exit_status
              << ", left in it: \"" << dir_.names("full") << "\""
              << (c.old_file && dir_.read("full/out.gif") == kOldGif
                      ? " (the old bytes)"
                      : "")
              << "\n";
  }
}

TEST_F(FullFileSystem, ATextFileThatDoesNotFitLeavesTheOldOne) {
  dir_.write(
      "a.gif",
      GifBytes::header().comment("the new text").image().trailer().str());
  // The old text is written before fill_up, as afterwards there would be no room for it.
  dir_.write("full/a.txt", "old text\x1a");
  fill_up();
  BinaryRun run = picnote({"/e", "a.gif", "full/a.txt"});
  EXPECT_EQ(run.out, kBanner + " \nCreating " + padded("full/a.txt") + " " +
                         " \nError writing " + padded("full/a.txt") +
                         "\nDisk is probably full.\n")
      << describe(run);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(dir_.read("full/a.txt"), "old text\x1a");
  EXPECT_EQ(dir_.names("full"), "a.txt filler");
}

// ------------------------------------------------------------ signals

TEST_F(AllOrNothing, EndingSignalsLeaveTheOldFileAndNoTemporaryFile) {
  dir_.write("src.gif", big_gif(100, 'n'));
  dir_.mkdir("out");
  struct Case {
    int sig;
    bool old_file;
  } cases[] = {{SIGTERM, true},  {SIGHUP, true},  {SIGINT, true},
               {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) +
                 (c.old_file ? ", old file" : ", no old file"));
    unlink(dir_.at("out/out.gif").c_str());
    if (c.old_file) dir_.write("out/out.gif", kOldGif);
    Background run(dir_.path(),
                   {"/c", "--overwrite", "src.gif", "out/out.gif"});
    // The signal has to arrive in the middle of the writing to prove anything. A run that ends
    // unseen is therefore a failure, and the loop goes on to the next case.
    if (!wait_for_copy(run, dir_, "out/", 1)) {
      ADD_FAILURE() << "the copy ended before it was seen being written";
      continue;
    }
    run.send(c.sig);
    int status = run.wait();
    // The run must die of the signal itself and not exit with a status of its own, so that its
    // parent sees what ended it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
        << describe_status(status);
    EXPECT_EQ(dir_.read("out/out.gif"), c.old_file ? kOldGif : "<missing>");
    // Unlike kill -9, these signals can be handled, so here no temporary file is tolerated.
    EXPECT_EQ(dir_.names("out"), c.old_file ? "out.gif" : "");
  }
}

// ------------------------------------------------------------ two writers

TEST_F(AllOrNothing, TwoRunsOnOneDestinationLeaveOneWholeCopy) {
  // The two sources differ in length and in fill byte, so a file mixed from both, or one cut
  // short, equals neither.
  const std::string first = big_gif(40, 'a');
  const std::string second = big_gif(25, 'b');
  dir_.write("a.gif", first);
  dir_.write("b.gif", second);
  dir_.mkdir("out");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_.write("out/out.gif", kOldGif);
    // Both runs are started before either is waited for, so they can overlap. Which of them wins
    // is left open, but both must report success.
    Background one(dir_.path(), {"/c", "--overwrite", "a.gif", "out/out.gif"});
    Background two(dir_.path(), {"/c", "--overwrite", "b.gif", "out/out.gif"});
    EXPECT_EQ(describe_status(one.wait()), "exit 0");
    EXPECT_EQ(describe_status(two.wait()), "exit 0");
    const std::string result = dir_.read("out/out.gif");
    EXPECT_TRUE(result == first || result == second)
        << "a mix of " << result.size() << " bytes";
    EXPECT_EQ(dir_.names("out"), "out.gif");
  }
}

// ------------------------------------------------ permissions, owner, links

mode_t mode_of(const std::string& path) {
  struct stat st {};
  // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
  // gives 07777, which is no expected value in the tables below.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// A new file takes the bits of the source and a replaced one keeps its own. For instance, an old
// copy of 0640 stays 0640 although the source has 0644.
TEST_F(AllOrNothing, CopiesAndTextFilesTakeTheirPermissionsAsCpDoes) {
  const std::string gif =
      GifBytes::header().comment("note").image().trailer().str();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    mode_t source;
    const char* dest;
    mode_t old;  ///< 0 for no old file
    mode_t expected;
  } cases[] = {
      {"private source, new copy",
       {"/c", "--overwrite", "src.gif", "copy.gif"},
       0600,
       "copy.gif",
       0,
       0600},
      {"ordinary source, new copy",
       {"/c", "--overwrite", "src.gif", "copy.gif"},
       0644,
       "copy.gif",
       0,
       0644},
      {"old copy keeps its bits",
       {"/c", "--overwrite", "src.gif", "copy.gif"},
       0644,
       "copy.gif",
       0640,
       0640},
      {"private source, new text file",
       {"/e", "src.gif", "note.txt"},
       0600,
       "note.txt",
       0,
       0600},
      {"old text file keeps its bits",
       {"/e", "src.gif", "note.txt"},
       0600,
       "note.txt",
       0664,
       0664},
  };
  // The mask is inherited by the binary and fixed here so results do not depend on the caller.
  // Under 022 a file created with 0666 comes out as 0644, so an expected 0664 shows that the old
  // bits were really carried over.
  const mode_t old_mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string source = dir.write("src.gif", gif);
    ASSERT_EQ(chmod(source.c_str(), c.source), 0);
    if (c.old) {
      // Ended in Ctrl-Z, as a text file of the extract command is: one that
      // the extract command may write over.
      dir.write(c.dest, "old\x1a");
      ASSERT_EQ(chmod(dir.at(c.dest).c_str(), c.old), 0);
    }
    RunOptions options;
    options.dir = dir.path();
    BinaryRun run = run_binary(c.args, options);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    // Proves the file was written; an untouched old file would pass the check of its bits as well.
    EXPECT_NE(dir.read(c.dest), "old\x1a");
    EXPECT_EQ(mode_of(dir.at(c.dest)), c.expected);
    EXPECT_EQ(dir.names(), std::string(c.dest) < "src.gif"
                               ? std::string(c.dest) + " src.gif"
                               : "src.gif " + std::string(c.dest));
  }
  umask(old_mask);
}

TEST_F(AllOrNothing, AReplacedCopyKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  dir_.write("src.gif", kOldGif);
  std::string copy = dir_.write("copy.gif", "old");
  // The ids need no account behind them. A new file made by root would belong to root, so finding
  // them again shows that owner and group were handed on to the replacement.
  ASSERT_EQ(chown(copy.c_str(), 4321, 8765), 0);
  BinaryRun run = picnote({"/c", "--overwrite", "src.gif", "copy.gif"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  EXPECT_NE(dir_.read("copy.gif"), "old");
}

TEST_F(AllOrNothing, AnotherUsersFilesAreReplacedOnlyWhereTheyAllowIt) {
  std::vector<std::string> wrapper = as_nobody();
  if (wrapper.empty()) {
    GTEST_SKIP() << "cannot run the binary as nobody here (needs root, "
                    "setpriv or runuser, and a binary nobody can reach)";
  }
  // Each case's directory lies beside this one.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  if (!others_can_reach(dir_.path())) {
    GTEST_SKIP() << "nobody cannot reach " << dir_.path();
  }
  const std::string copy = GifBytes::header().image().trailer().str();
  const std::string denied =
      "\n\nError opening destination GIF file out/root.gif: Permission "
      "denied\npicnote: out/root.gif: Permission denied\n";
  const std::string given_away =
      "picnote: out/root.gif: its owner, uid 0, and group, gid 0, could not "
      "be kept "
      "(Operation not permitted); it is uid " +
      std::to_string(nobody_uid()) + "'s now\n";
  struct Case {
    const char* what;
    mode_t directory;
    mode_t file;
    bool replaced;
  } cases[] = {
      // Renaming over it would need only the directory's leave.
      {"read-only file, open directory", 0777, 0444, false},
      {"writable file, open directory", 0777, 0666, true},
      {"writable file, closed directory", 0555, 0666, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("src.gif", kOldGif);
    std::string out = dir.write("out/root.gif", "old");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.at("src.gif").c_str(), 0644), 0);
    ASSERT_EQ(chmod(out.c_str(), c.file), 0);
    ASSERT_EQ(chmod(dir.at("out").c_str(), c.directory), 0);
    RunOptions options;
    options.dir = dir.path();
    options.wrapper = wrapper;
    BinaryRun run =
        run_binary({"/c", "--overwrite", "src.gif", "out/root.gif"}, options);
    // The copy cannot be given to root: said, not done silently.
    EXPECT_EQ(run.err, c.replaced ? given_away : denied) << describe(run);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(dir.read("out/root.gif"), c.replaced ? copy : "old");
    EXPECT_EQ(mode_of(out), c.file) << "the bits stay";
    EXPECT_EQ(dir.names("out"), "root.gif");
  }
}

TEST_F(AllOrNothing, ALinkAsDestinationKeepsPointingAtTheNewCopy) {
  dir_.write("src.gif", kOldGif);
  dir_.write("data/target.gif", "old");
  // The link's text is relative and resolved from the directory of the link, so it leads to
  // data/target.gif wherever the temporary directory lies.
  ASSERT_EQ(symlink("data/target.gif", dir_.at("link.gif").c_str()), 0);
  BinaryRun run = picnote({"/c", "--overwrite", "src.gif", "link.gif"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir_.read("data/target.gif"),
            GifBytes::header().image().trailer().str());
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(lstat(dir_.at("link.gif").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.names(), "data link.gif src.gif");
  EXPECT_EQ(dir_.names("data"), "target.gif");
}

TEST_F(AllOrNothing, AnOpenFileNamedThroughProcIsWrittenInPlace) {
  // /dev/fd/N and /proc/self/fd/N (as /dev/stdout) name the open file the
  // shell handed over: the copy goes into it as it stands, and its name is
  // not replaced behind the shell's back.
  dir_.write("src.gif", kOldGif);
  for (const char* name : {"/dev/fd/3", "/proc/self/fd/3"}) {
    SCOPED_TRACE(name);
    std::string held = dir_.write("held.bin", "");
    struct stat before {};
    ASSERT_EQ(stat(held.c_str(), &before), 0);
    // The shell opens held.bin as descriptor 3 and the binary inherits it, so both names lead to
    // that open file.
    std::string command = "cd '" + dir_.path() +
                          "' && '" PICNOTE_BINARY "' /c --overwrite src.gif " +
                          name + " 3>held.bin >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat after {};
    ASSERT_EQ(stat(held.c_str(), &after), 0);
    // The inode is what tells the two ways apart: a rename would show the same name and bytes, but
    // under a new inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(hex(dir_.read("held.bin")),
              hex(GifBytes::header().image().trailer().str()));
    EXPECT_EQ(dir_.names(), "held.bin src.gif");
  }
}

// ------------------------------------------- the close and the put

/// A file system of a type mounted on a directory while it lives; mounting
/// needs root.
class Mounted {
 public:
  Mounted(const std::string& type, const std::string& on)
      : on_(on),
        mounted_(mount(type.c_str(), on.c_str(), type.c_str(), 0, nullptr) ==
                 0) {}
  ~Mounted() {
    if (mounted_) umount2(on_.c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string on_;
  bool mounted_;
};

/// Where in the strace log the copy's own descriptor (the temporary's) was
/// copied, closed and the copy renamed into place: line numbers, -1 for
/// none.
struct CloseAndPut {
  int copied = -1, closed = -1, renamed = -1;
};

CloseAndPut close_and_put_in(const std::string& log) {
  CloseAndPut found;
  const std::regex made(R"(openat\(.*(O_TMPFILE|\.picnote-).*\) = (\d+))");
  std::istringstream lines(log);
  std::string line, fd;
  for (int number = 0; std::getline(lines, line); ++number) {
    std::smatch match;
    if (fd.empty() && std::regex_search(line, match, made)) fd = match[2];
    if (fd.empty()) continue;
    if (found.copied < 0 &&
        line.find("fcntl(" + fd + ", F_DUPFD") != std::string::npos)
      found.copied = number;
    if (found.closed < 0 && line.find("close(" + fd + ")") != std::string::npos)
      found.closed = number;
    if (found.renamed < 0 && line.find("renameat2(") != std::string::npos)
      found.renamed = number;
  }
  return found;
}

// On a local file system (tmpfs) the copy is put in place with its own
// descriptor open and closed once after; on another (ramfs, which the
// list of local ones leaves out) it is closed first, its lock kept by a
// copy of the descriptor. Either way a failed put leaves the old file.
TEST_F(AllOrNothing, ACopyIsClosedBeforeItsPutOnlyWhereTheCloseMayFail) {
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  for (const char* type : {"tmpfs", "ramfs"}) {
    SCOPED_TRACE(type);
    const bool close_first = std::string(type) == "ramfs";
    TempDir dir;
    dir.mkdir("d");
    Mounted file_system(type, dir.at("d"));
    if (!file_system.mounted()) {
      GTEST_SKIP() << "cannot mount a " << type << " (needs root)";
    }
    dir.write("d/a.gif", kOldGif);
    const std::string log = dir.at("strace.log");
    RunOptions options;
    options.dir = dir.path();
    options.wrapper =
        strace_wrapper(log, {"-e", "trace=openat,fcntl,close,renameat2"});
    const std::vector<std::string> args = {
        "-q", "-j", "1", "/c", "--in-place", "d/a.gif", "--comment", "N"};
    BinaryRun run = run_binary(args, options);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    const std::string copy =
        GifBytes::header().comment("N").image().trailer().str();
    EXPECT_EQ(dir.read("d/a.gif"), copy);
    const CloseAndPut seen = close_and_put_in(dir.read("strace.log"));
    ASSERT_GE(seen.closed, 0) << dir.read("strace.log");
    ASSERT_GE(seen.renamed, 0) << dir.read("strace.log");
    EXPECT_EQ(seen.copied >= 0, close_first) << dir.read("strace.log");
    EXPECT_EQ(seen.closed < seen.renamed, close_first)
        << dir.read("strace.log");
    // The put fails: the old file stays, and no temporary file.
    dir.write("d/a.gif", kOldGif);
    options.wrapper =
        strace_wrapper("/dev/null", {"-e", "inject=renameat2:error=EIO"});
    run = run_binary(args, options);
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(run.err, "picnote: d/a.gif: write failed: Input/output error\n")
        << describe(run);
    EXPECT_EQ(dir.read("d/a.gif"), kOldGif);
    EXPECT_EQ(dir.names("d"), "a.gif");
  }
}

}  // namespace

// ------------------------------------------------------------- in place

/// With --in-place the old file is the only copy of the picture: kill -9 at
/// any moment leaves it or the whole new file, never anything else.
TEST_F(AllOrNothing, KillNineDuringInPlaceLeavesTheOldFileOrTheWholeNewOne) {
  const std::string source = big_gif(100, 'p');
  // The copy is the source with the comment put before its trailer.
  const std::string replaced = source.substr(0, source.size() - 1) +
                               std::string("\x21\xFE\x03new\0\x3B", 8);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::vector<long> moments{-1, 0, static_cast<long>(source.size())};
  while (moments.size() < 8)
    moments.push_back(std::uniform_int_distribution<long>(
        1, static_cast<long>(source.size()))(random));
  dir_.mkdir("ip");
  const std::regex temp_name(R"(\.pic\.gif\.picnote-[A-Za-z0-9]{6})");
  std::string record;
  for (long moment : moments) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill at " +
                 std::to_string(moment));
    dir_.write("ip/pic.gif", source);
    std::string moment_text = "at once";
    {
      Background run(dir_.path(),
                     {"/c", "--in-place", "ip/pic.gif", "--comment", "new"});
      if (moment >= 0) {
        moment_text = "copy >= " + std::to_string(moment);
        bool seen = false;
        while (!seen && run.running()) {
          std::smatch found;
          const std::string names = dir_.names("ip");
          seen = std::regex_search(names, found, temp_name) &&
                 size_of(dir_.at("ip/" + found.str())) >= moment;
          if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!seen) moment_text += " (run had ended)";
      }
      run.send(SIGKILL);
      run.wait();
    }
    const std::string result = dir_.read("ip/pic.gif");
    EXPECT_TRUE(result == source || result == replaced)
        << "pic.gif holds " << result.size() << " other bytes";
    std::string names = dir_.names("ip");
    std::smatch found;
    const std::string temp =
        std::regex_search(names, found, temp_name) ? found.str() : "";
    EXPECT_TRUE(names == "pic.gif" || names == temp + " pic.gif") << names;
    record += "  kill -9 " + moment_text + ": pic.gif " +
              (result == source     ? "old"
               : result == replaced ? "whole new file"
                                    : "OTHER") +
              (temp.empty() ? ", nothing else" : ", " + temp + " left") + "\n";
    if (!temp.empty()) unlink(dir_.at("ip/" + temp).c_str());
  }
  std::cout << "kill -9 trials in place over a " << source.size()
            << "-byte file:\n"
            << record;
}

TEST_F(FullFileSystem, InPlaceOnAFullDiskKeepsTheFile) {
  const std::string source = big_gif(2, 'q');
  // The picture of about 2 MB fits, and the filler then takes the rest, so no room remains for the
  // new file that would have to stand beside the old one until it is complete.
  dir_.write("full/pic.gif", source);
  fill_up();
  BinaryRun run =
      picnote({"/c", "--in-place", "full/pic.gif", "--comment", "new"});
  EXPECT_EQ(run.exit_status, 1) << describe(run);
  EXPECT_NE(run.out.find("Disk is probably full."), std::string::npos)
      << describe(run);
  // Success here means the picture is still there byte for byte, with no temporary file next to
  // it.
  EXPECT_EQ(dir_.read("full/pic.gif"), source);
  EXPECT_EQ(dir_.names("full"), "filler pic.gif");
}
