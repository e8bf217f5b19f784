// Runs on workers (-j 8) stopped for real, through the built binary: SIGINT
// in the middle of an in-place run over a thousand files, a file system
// that fills up under an in-place run, and a pipe closed after the first
// line; and another program putting a file under a name whose new copy
// waits its turn. Whatever stops the run, the files before the stop in walk
// order are done, the ones after are untouched, none is half-written, no
// temporary file is left, and what the run says is what a run on one thread
// says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/corpus.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace {

/// The names of the files a listing of the info command shows, in the
/// order it shows them: the walk order of the pattern.
std::vector<std::string> walk_order(const TempDir& dir,
                                    const std::string& pattern) {
  const BinaryRun run = run_in(dir, {"/i", "-q", pattern, "-j", "1"});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '\t' && line[0] != ' ') {
      names.push_back(line);
    }
  }
  return names;
}

/// The entries of a folder whose name marks a temporary file of the run
/// (".NAME.picnote-XXXXXX"), joined with blanks.
std::string temporaries_in(const std::string& folder) {
  std::string found;
  for (const std::string& name : directory_listing(folder)) {
    if (name.find(".picnote-") != std::string::npos) found += name + " ";
  }
  return found;
}

/// A number with four digits, for names that sort as they count.
std::string four_digits(int n) {
  std::string text = std::to_string(n);
  return std::string(4 - text.size(), '0') + text;
}

// ------------------------------------------------------------------ SIGINT

TEST(ParallelStop,
     InterruptedInPlaceRunLeavesDoneFilesAsAPrefixAndNoTemporary) {
  constexpr int kFiles = 1000;
  TempDir dir;
  // Small files: many are begun and put in place every millisecond, so a
  // signal meets files at every step of their writing.
  const std::string old_gif =
      GifBytes::header().comment("old caption").image().trailer().str();
  for (int i = 0; i < kFiles; ++i) {
    dir.write("pics/f" + four_digits(i) + ".gif", old_gif);
  }
  dir.write("one/f.gif", old_gif);
  const BinaryRun alone =
      run_in(dir, {"/c", "--in-place", "one/f.gif", "--comment", "new text"});
  ASSERT_EQ(alone.exit_status, 0) << describe(alone);
  const std::string new_gif = dir.read("one/f.gif");
  ASSERT_NE(new_gif, old_gif);
  const std::vector<std::string> order = walk_order(dir, "pics/*.gif");
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kFiles));

  // Each trial waits until a later file is in place before the signal.
  const int waits[] = {0, 40, 150, 300, 450, 600, 750};
  int stopped_midway = 0;
  for (const int wait_for : waits) {
    SCOPED_TRACE("signal once file " + std::to_string(wait_for) +
                 " was in place");
    for (const std::string& name : order) dir.write(name, old_gif);
    const StoppedRun stopped = stop_once_replaced(
        dir.path(),
        {"/c", "--in-place", "pics/*.gif", "--comment", "new text", "-j", "8"},
        dir.at(order[wait_for]), SIGINT);
    const bool ended = stopped.ended;
    const int status = stopped.status;
    // The files done come first in walk order; every file is the old one
    // or the whole new one.
    std::size_t done = 0;
    const std::string wrong =
        files_after_the_done_not_old(dir, order, old_gif, new_gif, done);
    EXPECT_EQ(wrong, "") << done << " files done first, then these not old";
    EXPECT_EQ(temporaries_in(dir.at("pics")), "");
    EXPECT_GT(done, static_cast<std::size_t>(wait_for));
    if (ended) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(done, order.size());
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    if (done < order.size()) ++stopped_midway;
  }
  std::cout << stopped_midway << " of " << std::size(waits)
            << " runs stopped by SIGINT midway\n";
  EXPECT_GT(stopped_midway, 0) << "no signal came before the run's end";
}

// ------------------------------------------------------------ full disk

/// A small tmpfs mounted in a directory for the test; skipped where
/// mounting is not allowed.
class ParallelStopOnAFullDisk : public testing::Test {
 protected:
  void SetUp() override {
    dir_.mkdir("full");
    mount_point_ = dir_.at("full");
    tmpfs_.emplace(mount_point_);
    if (!tmpfs_->mounted()) GTEST_SKIP() << tmpfs_->why();
  }
  void TearDown() override { tmpfs_.reset(); }

  /// Fills the tmpfs with a file of its own until pages pages are free.
  void leave_free(unsigned long pages) {
    struct statvfs fs {};
    ASSERT_EQ(statvfs(mount_point_.c_str(), &fs), 0);
    ASSERT_EQ(fs.f_frsize, 4096u);
    ASSERT_GT(fs.f_bavail, pages);
    const int fd = open(dir_.at("full/zz-filler").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    for (unsigned long i = 0; i < fs.f_bavail - pages; ++i) {
      ASSERT_EQ(write(fd, page.data(), page.size()), 4096);
    }
    close(fd);
    ASSERT_EQ(statvfs(mount_point_.c_str(), &fs), 0);
    ASSERT_EQ(fs.f_bavail, pages);
  }

  /// Puts the files back as they were before a run.
  void restore(const std::vector<std::pair<std::string, std::string>>& files) {
    unlink(dir_.at("full/zz-filler").c_str());
    for (const auto& [name, bytes] : files) dir_.write(name, bytes);
  }

  TempDir dir_;
  std::string mount_point_;
  std::optional<SmallTmpfs> tmpfs_;
};

/// A GIF of about kib KiB without comments: its image data are sub-blocks of
/// 255 bytes.
std::string gif_of_kib(std::size_t kib) {
  std::string gif = GifBytes::header("89a", 10, 10).str();
  gif.append("\x2c\0\0\0\0\x0a\0\x0a\0\0\x08", 11);
  std::string block(256, 'd');
  block[0] = static_cast<char>(0xFF);
  while (gif.size() + block.size() + 2 <= kib * 1024) gif += block;
  gif.append("\0\x3b", 2);
  return gif;
}

struct FullDiskOutcome {
  BinaryRun run;
  std::vector<std::string> contents;  ///< Each file's bytes, in walk order.
  std::string temporaries;
};

struct FullDiskCase {
  const char* what;
  /// The file sizes in walk order, in KiB.
  std::vector<std::size_t> kib;
  /// Pages left free before the run.
  unsigned long free_pages;
  /// The first file that cannot be written.
  std::size_t fails_at;
};

TEST_F(ParallelStopOnAFullDisk,
       InPlaceRunEndsAtTheFileThatDoesNotFitAsOnOneThread) {
  const std::string caption(3000, 'c');
  const FullDiskCase cases[] = {
      // Small files around one that can never fit: the workers' other
      // files take little room.
      {"a file too large among small ones",
       [] {
         std::vector<std::size_t> kib(60, 1);
         kib[30] = 3000;
         return kib;
       }(),
       0, 30},
      // Each copy is a page longer than its file, so the room runs out
      // at file 41 of 60 taken one at a time; files written side by side
      // would take the room of the files after them.
      {"files that fill the disk one page each",
       std::vector<std::size_t>(60, 64), 17 + 40, 41},
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < c.kib.size(); ++i) {
      files.emplace_back("full/f" + four_digits(static_cast<int>(i)) + ".gif",
                         gif_of_kib(c.kib[i]));
    }
    std::vector<FullDiskOutcome> outcomes;
    for (const char* jobs : {"-j1", "-j8"}) {
      restore(files);
      if (c.free_pages > 0) leave_free(c.free_pages);
      FullDiskOutcome outcome;
      outcome.run = run_in(dir_, {"/c", "--in-place", "full/f*.gif",
                                  "--comment", caption, jobs});
      for (const auto& file : files) {
        outcome.contents.push_back(dir_.read(file.first));
      }
      outcome.temporaries = temporaries_in(mount_point_);
      outcomes.push_back(std::move(outcome));
    }
    const FullDiskOutcome& one = outcomes[0];
    const FullDiskOutcome& workers = outcomes[1];
    EXPECT_EQ(one.run.exit_status, 1) << describe(one.run);
    EXPECT_NE(one.run.out.find("Error writing " + files[c.fails_at].first),
              std::string::npos)
        << describe(one.run);
    EXPECT_EQ(workers.run.exit_status, one.run.exit_status)
        << describe(workers.run);
    EXPECT_EQ(workers.run.out, one.run.out);
    EXPECT_EQ(workers.run.err, one.run.err);
    // Done before the file that did not fit, untouched from it on.
    for (std::size_t i = 0; i < files.size(); ++i) {
      const bool untouched = workers.contents[i] == files[i].second;
      EXPECT_EQ(untouched, i >= c.fails_at) << files[i].first;
      EXPECT_TRUE(workers.contents[i] == one.contents[i])
          << files[i].first << " differs from the run on one thread";
    }
    EXPECT_EQ(workers.temporaries, "");
    EXPECT_EQ(one.temporaries, "");
  }
}

TEST_F(ParallelStopOnAFullDisk,
       ASyncRunPutsTheFilesBeforeTheOneThatDoesNotFit) {
  // Under --sync the files written wait for the disk in one group, which
  // the file that does not fit ends: the group is put in place first.
  const std::string caption(3000, 'c');
  std::vector<std::size_t> kib(60, 1);
  kib[30] = 3000;
  std::vector<std::pair<std::string, std::string>> files;
  for (std::size_t i = 0; i < kib.size(); ++i) {
    files.emplace_back("full/f" + four_digits(static_cast<int>(i)) + ".gif",
                       gif_of_kib(kib[i]));
  }
  std::vector<BinaryRun> runs;
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    restore(files);
    runs.push_back(run_in(dir_, {"/c", "--in-place", "full/f*.gif", "--comment",
                                 caption, "--sync", jobs}));
    const BinaryRun& run = runs.back();
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_NE(run.out.find("Error writing " + files[30].first),
              std::string::npos)
        << describe(run);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string bytes = dir_.read(files[i].first);
      EXPECT_EQ(bytes == files[i].second, i >= 30) << files[i].first;
      // The caption in sub-blocks of 255 bytes.
      if (i < 30) {
        EXPECT_NE(bytes.find(caption.substr(0, 255)), std::string::npos)
            << files[i].first;
      }
    }
    EXPECT_EQ(temporaries_in(mount_point_), "");
  }
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
}

// ------------------------------------------------------------ closed pipe

TEST(ParallelStop, APipeClosedAfterTheFirstLineEndsTheRunAsOnOneThread) {
  if (!have_tool("bash") || !have_tool("head") || !have_tool("timeout")) {
    GTEST_SKIP() << "needs bash, head and timeout";
  }
  TempDir dir;
  // More output than the pipe holds, whatever the listing; no file that
  // draws a line on the error output, whose lines would tell how far the
  // run got.
  std::vector<std::string> corpus;
  for (const std::string& file : corpus_files()) {
    if (file.find("notrailer") == std::string::npos) corpus.push_back(file);
  }
  for (int i = 0; i < 2000; ++i) {
    dir.write(
        "dir/sub/a-file-with-a-name-long-enough-" + four_digits(i) + ".gif",
        read_file(corpus[static_cast<std::size_t>(i) % corpus.size()]));
  }
  const std::vector<std::vector<std::string>> lines = {
      {"/i", "-r", "dir/*.gif"},
      {"/i", "-q", "-r", "dir/*.gif"},
      {"/i", "--json", "-r", "dir/*.gif"},
      {"/f", "--json", "-r", "dir/*.gif", "e"},
  };
  for (const std::vector<std::string>& words : lines) {
    std::string line = "timeout 20 " + shell_quote(PICNOTE_BINARY);
    for (const std::string& word : words) line += " " + shell_quote(word);
    SCOPED_TRACE(line);
    std::vector<std::string> heads;
    for (const char* jobs : {" -j 1", " -j 8"}) {
      // The program's status, then its error output, then the first line.
      const std::string script = "cd " + shell_quote(dir.path()) + " && " +
                                 line + jobs +
                                 " 2>err.txt | head -1 >first.txt; echo "
                                 "\"${PIPESTATUS[0]}\"";
      const CommandResult result =
          capture_command("bash -c " + shell_quote(script));
      EXPECT_EQ(result.text, "141\n") << jobs << ": ended by SIGPIPE";
      EXPECT_EQ(dir.read("err.txt"), "") << jobs;
      heads.push_back(dir.read("first.txt"));
    }
    EXPECT_EQ(heads[1], heads[0]);
    EXPECT_FALSE(heads[0].empty());
  }
}

// ------------------------------------------------------ a concurrent writer

/// The process named command whose working directory is dir (the run
/// started there).
pid_t process_in(const TempDir& dir, const std::string& command) {
  std::string wanted = dir.path();
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  for (const std::string& entry : directory_listing("/proc")) {
    if (entry.empty() ||
        entry.find_first_not_of("0123456789") != std::string::npos)
      continue;
    char cwd[4096];
    const std::string link = "/proc/" + entry + "/cwd";
    const ssize_t size = readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (size <= 0 || std::string(cwd, static_cast<std::size_t>(size)) != wanted)
      continue;
    std::string name;
    std::ifstream("/proc/" + entry + "/comm") >> name;
    if (name == command) return static_cast<pid_t>(std::stoi(entry));
  }
  return -1;
}

/// The descriptors (/proc/PID/fd/N) of the files without a name in folder
/// that the process holds open.
std::vector<std::string> unnamed_files_of(pid_t pid,
                                          const std::string& folder) {
  std::vector<std::string> links;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : directory_listing(fds)) {
    char target[4096];
    std::string link = fds;
    link += '/';
    link += fd;
    const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) continue;
    const std::string text(target, static_cast<std::size_t>(size));
    if (text.rfind(folder + "#", 0) == 0 && text.ends_with("(deleted)")) {
      links.push_back(link);
    }
  }
  return links;
}

/// How many files without a name in folder the process holds open: the
/// new copies, written, that wait their turn to be put in place.
int unnamed_files_held(pid_t pid, const std::string& folder) {
  return static_cast<int>(unnamed_files_of(pid, folder).size());
}

/// True while the process holds open a file without a name in folder that
/// is more than a few bytes long but short of below bytes: a large copy
/// still being written. Files are put in place in walk order, so nothing
/// after that file has been put yet.
bool large_copy_being_written(pid_t pid, const std::string& folder,
                              long below) {
  for (const std::string& link : unnamed_files_of(pid, folder)) {
    struct stat st {};
    if (stat(link.c_str(), &st) == 0 && st.st_size > 4096 &&
        st.st_size < below) {
      return true;
    }
  }
  return false;
}

TEST(ParallelStop,
     AFileReplacedWhileItsNewCopyWaitsIsVisitedAgainAsOnOneThread) {
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  // A big file first in the walk holds back the putting in place of the
  // small ones after it, whose new copies wait meanwhile; another program
  // then puts a different GIF under one of their names. That copy must not
  // replace the newcomer: the file is visited again, as a run on one thread
  // would have visited what the name then held.
  constexpr int kFiles = 40;
  // Among the first files handed out, while the big one holds the rest back.
  const std::string target = "f" + four_digits(1) + ".gif";
  const std::string old_gif =
      GifBytes::header().comment("old caption").image().trailer().str();
  const std::string newcomer = GifBytes::header("89a", 3, 2)
                                   .comment("put there meanwhile")
                                   .image(0, std::string("\x4c\x01\x02", 3))
                                   .trailer()
                                   .str();
  const std::string big =
      GifBytes::header().image(0, std::string(48 << 20, 'x')).trailer().str();
  const std::vector<std::string> args = {
      "/c", "--in-place", "pics/*.gif", "--comment", "new text", "-j", "8"};
  const auto fill = [&](const TempDir& dir, bool with_newcomer) {
    dir.write("pics/a-big.gif", big);
    for (int i = 0; i < kFiles; ++i) {
      dir.write("pics/f" + four_digits(i) + ".gif", old_gif);
    }
    if (with_newcomer) dir.write("pics/" + target, newcomer);
  };

  TempDir serial_dir;
  fill(serial_dir, true);
  std::vector<std::string> serial_args = args;
  serial_args.back() = "1";
  const BinaryRun serial = run_in(serial_dir, serial_args);
  ASSERT_EQ(serial.exit_status, 0) << describe(serial);

  bool replaced = false;
  for (int trial = 0; trial < 3 && !replaced; ++trial) {
    TempDir dir;
    fill(dir, false);
    dir.write("newcomer.gif", newcomer);
    // strace holds each thread's first put back two seconds: the big
    // file's, first in the walk, holds the others back with it, so that a
    // newcomer renamed in after the check below still comes before the
    // put of its name however loaded the machine is.
    RunOptions options;
    options.dir = dir.path();
    options.wrapper = strace_holding_first_rename();
    BinaryRun run;
    std::thread runner([&] { run = run_binary(args, options); });
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t pid = -1;
    while (!replaced && std::chrono::steady_clock::now() < give_up) {
      if (pid < 0) pid = process_in(dir, "picnote");
      // The big one's copy and those of nine small files after it, each
      // visited whole, wait: the first small ones among them. The big one
      // still being written, none of them has been put in place yet.
      if (pid > 0 && unnamed_files_held(pid, dir.at("pics/")) >= 10 &&
          large_copy_being_written(pid, dir.at("pics/"),
                                   static_cast<long>(big.size() / 2))) {
        ASSERT_EQ(rename(dir.at("newcomer.gif").c_str(),
                         dir.at("pics/" + target).c_str()),
                  0);
        replaced = true;
      } else if (dir.read("pics/" + target) != old_gif) {
        break;  // The run went past the file before it was seen waiting.
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    runner.join();
    if (!replaced) continue;
    if (run.exit_status == 2) {
      // The newcomer came while the file's own visit still wrote its copy
      // (a slow build can be that late): it is kept and the run says so,
      // as a run on one thread does in that case.
      EXPECT_NE(run.err.find("picnote: pics/" + target +
                             ": was put or switched there by someone else "
                             "while this run wrote it, and was kept; "
                             "--overwrite replaces it\n"),
                std::string::npos)
          << describe(run);
      EXPECT_EQ(dir.read("pics/" + target), newcomer);
    } else {
      EXPECT_EQ(run.exit_status, 0) << describe(run);
      EXPECT_EQ(run.out, serial.out);
      EXPECT_EQ(run.err, serial.err);
      EXPECT_EQ(dir.read("pics/" + target), serial_dir.read("pics/" + target));
    }
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "pics/f" + four_digits(i) + ".gif";
      if (name == "pics/" + target) continue;
      EXPECT_EQ(dir.read(name), serial_dir.read(name)) << name;
    }
    EXPECT_EQ(temporaries_in(dir.at("pics")), "");
  }
  EXPECT_TRUE(replaced) << "the new copies were never seen waiting";
}

TEST(ParallelStop, AFileReplacedWhileItIsCopiedInPlaceOnOneThreadIsKept) {
  // On one thread the copy is named beside the file as it is written; the
  // file put under the name meanwhile is another program's, and stays.
  // strace holds the put back two seconds, so that the newcomer goes in
  // before it however loaded the machine is.
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  const std::string newcomer =
      GifBytes::header().comment("put there meanwhile").image().trailer().str();
  const std::string big =
      GifBytes::header().image(0, std::string(48 << 20, 'x')).trailer().str();
  dir.write("pics/a-big.gif", big);
  dir.write("newcomer.gif", newcomer);
  RunOptions options;
  options.dir = dir.path();
  options.wrapper = strace_holding_first_rename();
  BinaryRun run;
  std::thread runner([&] {
    run = run_binary({"/c", "--in-place", "pics/a-big.gif", "--comment",
                      "new text", "-j", "1"},
                     options);
  });
  bool replaced = false;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!replaced && std::chrono::steady_clock::now() < give_up) {
    if (!temporaries_in(dir.at("pics")).empty()) {
      replaced = rename(dir.at("newcomer.gif").c_str(),
                        dir.at("pics/a-big.gif").c_str()) == 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  runner.join();
  ASSERT_TRUE(replaced) << "the copy was never seen being written";
  EXPECT_EQ(dir.read("pics/a-big.gif"), newcomer);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_NE(run.err.find("pics/a-big.gif"), std::string::npos) << run.err;
  EXPECT_EQ(temporaries_in(dir.at("pics")), "");
}

}  // namespace
