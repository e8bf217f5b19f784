// --sync through the built binary: the system calls it makes (counted with
// strace: one syncfs per batch of files, not one fdatasync per file; the
// renames; one fsync of the directory; "Done." only after the last rename),
// and an ending signal while files wait.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

// Runs the built binary with --sync over folders of small GIFs and judges it from outside. Two
// tests put strace in front of it, let the log land in the test's own folder and parse it
// afterwards, one for the order of calls, the other for the paths given to fsync. The last test
// starts the binary without waiting for it, polls the folder until enough temporary files have
// gathered, sends SIGTERM and then compares each GIF with its old and its new bytes.
const std::string kGif =
    GifBytes::header().comment("old").image().trailer().str();
const std::string kCopy =
    GifBytes::header().comment("N").image().trailer().str();

/// Lines of the strace log that record a call of name. Each line is the
/// process id, blanks that pad it to a width, and the call.
std::vector<std::size_t> calls_of(const std::vector<std::string>& log,
                                  const std::string& name) {
  // Indices into log in rising order, so front() is the first such call, back() the last, and
  // positions of different calls can be compared.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const std::size_t pid_end = log[i].find(' ');
    if (pid_end == std::string::npos) continue;
    const std::size_t start = log[i].find_first_not_of(' ', pid_end);
    // The "(" keeps "rename" from matching "renameat(". In "1234  fsync(3) = 0" pid_end is 4 and
    // start is 6. A call that strace splits in two counts once, as its second line begins with
    // "<...".
    if (start != std::string::npos &&
        log[i].compare(start, name.size() + 1, name + "(") == 0) {
      at.push_back(i);
    }
  }
  return at;
}

/// Runs the binary in dir under strace, which writes the calls that bring
/// files to the disk or rename them (and the writes) into log, a line each.
/// A command before strace (prlimit, to set the descriptors the run may
/// hold) when given.
BinaryRun run_tracing_syncs(const TempDir& dir,
                            const std::vector<std::string>& args,
                            std::vector<std::string>& log,
                            const std::vector<std::string>& before = {}) {
  RunOptions options;
  options.dir = dir.path();
  options.wrapper = before;
  // LeakSanitizer (the asan build) cannot work under ptrace.
  const std::vector<std::string> tracing = {
      "strace",
      "-E",
      "ASAN_OPTIONS=detect_leaks=0",
      "-f",
      "-qq",
      "-s",
      "100000",
      "-o",
      dir.at("trace.log"),
      "-e",
      "trace=fdatasync,fsync,syncfs,rename,renameat,renameat2,write"};
  options.wrapper.insert(options.wrapper.end(), tracing.begin(), tracing.end());
  BinaryRun run = run_binary(args, options);
  std::istringstream lines(dir.read("trace.log"));
  for (std::string line; std::getline(lines, line);) log.push_back(line);
  return run;
}

TEST(SyncRun, OneSyncfsPerBatchThenTheRenamesThenTheDirectory) {
  if (!have_tool("strace") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace cannot trace here";
  }
  struct Case {
    int files;
    const char* jobs;  // "" for the default
    std::size_t batches;
  };
  // A batch waits for its bytes to reach 64 MiB, as many files as the
  // descriptors allow: a run of small files is one batch, on the workers
  // and on one thread.
  for (const Case& c : {Case{5, "", 1}, Case{130, "", 1}, Case{130, "1", 1},
                        Case{1000, "", 1}}) {
    SCOPED_TRACE(std::to_string(c.files) + " files, -j " + c.jobs);
    TempDir dir;
    for (int i = 0; i < c.files; ++i) {
      dir.write("f" + std::to_string(1000 + i) + ".gif", kGif);
    }
    std::vector<std::string> args = {"/c",        "--in-place", "*.gif",
                                     "--comment", "N",          "--sync"};
    if (*c.jobs != '\0') args.insert(args.end(), {"-j", c.jobs});
    std::vector<std::string> log;
    const BinaryRun run = run_tracing_syncs(dir, args, log);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(calls_of(log, "syncfs").size(), c.batches)
        << describe(run) << "\ntrace: " << log.size() << " lines, "
        << (log.empty() ? std::string() : log.front());
    EXPECT_EQ(calls_of(log, "fdatasync").size(), 0u);
    EXPECT_EQ(calls_of(log, "fsync").size(), c.batches);
    std::vector<std::size_t> renames = calls_of(log, "rename");
    for (const char* call : {"renameat", "renameat2"}) {
      const std::vector<std::size_t> more = calls_of(log, call);
      renames.insert(renames.end(), more.begin(), more.end());
    }
    std::sort(renames.begin(), renames.end());
    EXPECT_EQ(renames.size(), static_cast<std::size_t>(c.files));
    // Each batch: its syncfs before its renames, its fsync after them.
    ASSERT_FALSE(renames.empty());
    EXPECT_LT(calls_of(log, "syncfs").front(), renames.front());
    EXPECT_GT(calls_of(log, "fsync").back(), renames.back());
    std::size_t done = 0;
    for (std::size_t i : calls_of(log, "write")) {
      if (log[i].find("Done.") != std::string::npos) done = i;
    }
    EXPECT_GT(done, renames.back()) << "\"Done.\" came before the last rename";
    for (int i = 0; i < c.files; ++i) {
      ASSERT_EQ(dir.read("f" + std::to_string(1000 + i) + ".gif"), kCopy) << i;
    }
    EXPECT_EQ(run.out.find(".picnote-"), std::string::npos);
    unlink(dir.at("trace.log").c_str());
    EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
  }
}

/// The second quoted argument of a logged call: the new name of a rename.
std::string second_quoted(const std::string& line) {
  const std::size_t first = line.find('"');
  const std::size_t first_end =
      first == std::string::npos ? first : line.find('"', first + 1);
  if (first_end == std::string::npos) return "";
  const std::size_t from = line.find('"', first_end + 1);
  const std::size_t to = line.find('"', from + 1);
  if (from == std::string::npos || to == std::string::npos) return "";
  return line.substr(from + 1, to - from - 1);
}

/// The name of the file numbered i in folder ("" for the run's own):
/// "f1000.gif" on, or the folder's name in place of "f".
std::string name_in(const std::string& folder, int i) {
  std::string name = folder.empty() ? "f" : folder;
  name += std::to_string(1000 + i);
  name += ".gif";
  return name;
}

/// The calls of the log that put files in place, a letter each in order
/// (S syncfs, R a rename, F fsync, D fdatasync), and the new names of the
/// renames; last_line, when given, gets the line of the last of them.
std::string put_calls_of(const std::vector<std::string>& log,
                         std::vector<std::string>& renamed,
                         std::size_t* last_line = nullptr) {
  std::vector<std::pair<std::size_t, char>> calls;
  for (const auto& [name, letter] :
       std::vector<std::pair<std::string, char>>{{"syncfs", 'S'},
                                                 {"fsync", 'F'},
                                                 {"fdatasync", 'D'},
                                                 {"rename", 'R'},
                                                 {"renameat", 'R'},
                                                 {"renameat2", 'R'}}) {
    for (std::size_t i : calls_of(log, name)) calls.emplace_back(i, letter);
  }
  std::sort(calls.begin(), calls.end());
  std::string letters;
  for (const auto& [line, letter] : calls) {
    letters += letter;
    if (letter == 'R') renamed.push_back(second_quoted(log[line]));
  }
  if (last_line != nullptr && !calls.empty()) *last_line = calls.back().first;
  return letters;
}

std::string path_in(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

TEST(SyncRun, OnWorkersEachGroupIsSyncedRenamedInWalkOrderThenItsFolders) {
  if (!have_tool("strace") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace cannot trace here";
  }
  struct Case {
    const char* label;
    std::vector<std::string> folders;  // "" for the run's own
    int files_a_folder;
    std::vector<std::string> args;
    /// One letter a call: S syncfs, R a rename, F fsync, in order.
    std::string calls;
  };
  const Case cases[] = {
      // One group of small files: brought to the disk, renamed, then its
      // folder.
      {"300 files in one folder",
       {""},
       300,
       {"/c", "--in-place", "*.gif", "--comment", "N", "--sync", "-j", "8"},
       "S" + std::string(300, 'R') + "F"},
      // A group over two folders brings each to the disk.
      {"two folders of 100",
       {"a", "b"},
       100,
       {"/c", "--in-place", "-r", "*.gif", "--comment", "N", "--sync", "-j",
        "8"},
       "S" + std::string(200, 'R') + "FF"},
      // Few files: the run plus one syncfs and one fsync.
      {"five files",
       {""},
       5,
       {"/c", "--in-place", "*.gif", "--comment", "N", "--sync", "-j", "8"},
       "S" + std::string(5, 'R') + "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::vector<std::string> written;
    for (const std::string& folder : c.folders) {
      for (int i = 0; i < c.files_a_folder; ++i) {
        const std::string name = name_in(folder, i);
        written.push_back(name);
        dir.write(path_in(folder, name), kGif);
      }
    }
    std::vector<std::string> log;
    const BinaryRun run = run_tracing_syncs(dir, c.args, log);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    std::vector<std::string> renamed;
    std::size_t last_put = 0;
    const std::string letters = put_calls_of(log, renamed, &last_put);
    EXPECT_EQ(letters, c.calls);
    // In the order of the walk, which here is the order of the names.
    EXPECT_EQ(renamed, written);
    std::size_t done = 0;
    for (std::size_t i : calls_of(log, "write")) {
      if (log[i].find("Done.") != std::string::npos) done = i;
    }
    ASSERT_FALSE(letters.empty());
    EXPECT_GT(done, last_put) << "\"Done.\" came before the last "
                                 "call that puts files in place";
    for (const std::string& folder : c.folders) {
      for (int i = 0; i < c.files_a_folder; ++i) {
        const std::string name = name_in(folder, i);
        ASSERT_EQ(dir.read(path_in(folder, name)), kCopy) << name;
      }
    }
    unlink(dir.at("trace.log").c_str());
    EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
  }
}

TEST(SyncRun, TheGroupsFitTheDescriptorsTheRunMayHoldRaisedWhereAllowed) {
  if (!have_tool("strace") || !have_tool("prlimit") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace or prlimit cannot run here";
  }
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const bool may_raise = limit.rlim_max >= 4096;
  struct Case {
    const char* jobs;
    /// The soft limit of 256 may be raised to the hard limit; else the
    /// hard limit is 256 as well.
    bool raised;
  };
  constexpr int kFiles = 300;
  for (const Case& c :
       {Case{"1", false}, Case{"8", false}, Case{"1", true}, Case{"8", true}}) {
    SCOPED_TRACE(std::string("-j ") + c.jobs +
                 (c.raised ? ", 256 descriptors raised" : ", 256 descriptors"));
    if (c.raised && !may_raise) continue;
    TempDir dir;
    std::vector<std::string> written;
    for (int i = 0; i < kFiles; ++i) {
      written.push_back(name_in("", i));
      dir.write(written.back(), kGif);
    }
    const std::string hard =
        c.raised ? std::to_string(limit.rlim_max) : std::string("256");
    std::vector<std::string> log;
    const BinaryRun run = run_tracing_syncs(
        dir,
        {"/c", "--in-place", "*.gif", "--comment", "N", "--sync", "-j", c.jobs},
        log, {"prlimit", "--nofile=256:" + hard});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> renamed;
    const std::string letters = put_calls_of(log, renamed);
    // Each group brought to the disk, renamed in walk order, then its
    // folder; 300 files, each holding its descriptors while it waits, do
    // not fit in one group with 256 descriptors.
    EXPECT_TRUE(std::regex_match(letters, std::regex("(SR+F)+"))) << letters;
    const auto groups = std::count(letters.begin(), letters.end(), 'S');
    if (c.raised) {
      EXPECT_EQ(groups, 1) << letters;
    } else {
      EXPECT_GE(groups, 2) << letters;
    }
    EXPECT_EQ(renamed, written);
    for (const std::string& name : written) {
      ASSERT_EQ(dir.read(name), kCopy) << name;
    }
    unlink(dir.at("trace.log").c_str());
    EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
  }
}

TEST(SyncRun, DirectoriesTheRunMakesAreBroughtToTheDiskWithTheirFiles) {
  if (!have_tool("strace") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace cannot trace here";
  }
  TempDir dir;
  dir.write("in/x.gif", kGif);
  dir.write("in/a/y.gif", kGif);
  // With -y strace prints the path behind each descriptor, which is how the log tells which
  // directory was synced.
  RunOptions options;
  options.dir = dir.path();
  options.wrapper = {
      "strace", "-E", "ASAN_OPTIONS=detect_leaks=0", "-f", "-qq",
      "-y",     "-o", dir.at("trace.log"),           "-e", "trace=fsync"};
  const BinaryRun run = run_binary(
      {"/c", "-r", "in/*.gif", "out/*.*", "--comment", "N", "--sync"}, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.read("out/a/y.gif"), kCopy);
  // Each new directory's name in its parent, and each directory's new
  // file names.
  std::set<std::string> synced;
  std::istringstream lines(dir.read("trace.log"));
  for (std::string line; std::getline(lines, line);) {
    // From "fsync(5</tmp/t/out>) = 0" this takes "/tmp/t/out". The set drops repeats, so neither
    // order nor count matters, but an fsync of a GIF itself would add a path and fail the
    // comparison.
    const std::size_t open = line.find("fsync(");
    const std::size_t from = line.find('<', open);
    const std::size_t to = line.find('>', from);
    if (open == std::string::npos || from == std::string::npos) continue;
    synced.insert(line.substr(from + 1, to - from - 1));
  }
  std::string base = dir.path();
  base.pop_back();  // the trailing "/"
  // strace shows resolved paths, so a temporary folder reached through a symbolic link must be
  // resolved too before comparing.
  char real[PATH_MAX];
  ASSERT_NE(realpath(base.c_str(), real), nullptr);
  base = real;
  EXPECT_EQ(synced,
            (std::set<std::string>{base, base + "/out", base + "/out/a"}));
}

TEST(SyncRun, AnEndingSignalWhileFilesWaitLeavesOldOrWholeFilesOnly) {
  // On the workers and on one thread, whose batch holds the temporary
  // names for the signal's cleanup.
  for (const char* jobs : {"", "1"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    TempDir dir;
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
      dir.write("f" + std::to_string(1000 + i) + ".gif", kGif);
    }
    std::vector<std::string> args = {"/c",        "--in-place", "*.gif",
                                     "--comment", "N",          "--sync"};
    if (*jobs != '\0') args.insert(args.end(), {"-j", jobs});
    const pid_t pid = start_binary(dir.path(), args);
    // Signalled once a score of files wait in their temporary files.
    const auto waiting = [&dir] {
      const std::string names = dir.names();
      int count = 0;
      for (std::size_t at = 0;
           (at = names.find(".picnote-", at)) != std::string::npos; ++at) {
        ++count;
      }
      return count;
    };
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) != 0) && waiting() < 20) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(pid, SIGTERM);
    if (!ended) waitpid(pid, &status, 0);
    int replaced = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string bytes =
          dir.read("f" + std::to_string(1000 + i) + ".gif");
      ASSERT_TRUE(bytes == kGif || bytes == kCopy) << i;
      replaced += bytes == kCopy;
    }
    EXPECT_FALSE(ended) << "the run ended before the signal";
    EXPECT_EQ(dir.names().find(".picnote-"), std::string::npos) << dir.names();
    std::cout << "SIGTERM during a --sync run (-j " << jobs << ") over "
              << kFiles << " files: " << replaced
              << " replaced, the others old\n";
  }
}

}  // namespace
