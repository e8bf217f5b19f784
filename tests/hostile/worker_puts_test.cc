// In-place runs whose files cannot all be put in place as they were
// written, through the built binary, on one thread and on eight workers:
// a neighbour that keeps renaming other files over the names, two runs over
// one tree at once, a file the system refuses to replace (append-only,
// another user's in a sticky folder), and runs killed midway. A file whose
// new copy finds another under its name is visited again; whatever the
// timing, no run dies, every file is whole (one of the few things it may
// be), and no temporary file is left. A refused file ends the run there,
// named with the system's reason, and every file after it stays untouched;
// the files in place are always the first of the walk, even after kill -9.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr int kFiles = 200;

/// A number with four digits, for names that sort as they count.
std::string four_digits(int n) {
  std::string text = std::to_string(n);
  return std::string(4 - text.size(), '0') + text;
}

/// The entries of a folder whose name marks a temporary file of a run
/// (".NAME.picnote-XXXXXX"), joined with blanks.
std::string temporaries_in(const std::string& folder) {
  std::string found;
  for (const std::string& name : directory_listing(folder)) {
    if (name.find(".picnote-") != std::string::npos) found += name + " ";
  }
  return found;
}

const std::string& old_gif() {
  static const std::string gif =
      GifBytes::header().comment("old caption").image().trailer().str();
  return gif;
}

const std::string& newcomer_gif() {
  static const std::string gif = GifBytes::header("89a", 3, 2)
                                     .comment("put there by a neighbour")
                                     .image(0, std::string("\x4c\x01\x02", 3))
                                     .trailer()
                                     .str();
  return gif;
}

/// What the binary makes of bytes in place with comment, on one thread.
std::string rewritten(const std::string& bytes, const std::string& comment) {
  TempDir dir;
  dir.write("one.gif", bytes);
  const BinaryRun run =
      run_in(dir, {"/c", "--in-place", "one.gif", "--comment", comment});
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  return dir.read("one.gif");
}

/// Names each whole file a run may leave under a name.
using Outcomes = std::map<std::string, std::string>;

/// Names the files of folder that are none of outcomes, with what they are.
std::string files_not_among(const TempDir& dir, const std::string& folder,
                            const Outcomes& outcomes) {
  std::string wrong;
  for (const std::string& name : directory_listing(dir.at(folder))) {
    if (name.find(".picnote-") != std::string::npos) continue;
    std::string path = folder;
    path.append("/").append(name);
    if (!outcomes.count(dir.read(path))) {
      wrong.append(name).append(" ");
    }
  }
  return wrong;
}

void write_old_files(const TempDir& dir, const std::string& folder) {
  for (int i = 0; i < kFiles; ++i) {
    dir.write(folder + "/f" + four_digits(i) + ".gif", old_gif());
  }
}

/// Renames GIFs of its own over the names of pics until stopped, one after
/// another, so that the new copies of a run meet another file under their
/// names at every step of their putting in place.
class RenamingNeighbour {
 public:
  /// Returns once the neighbour has renamed a first file, so that it is at
  /// work before the run it is to meet begins, however loaded the machine.
  explicit RenamingNeighbour(const TempDir& dir)
      : dir_(dir), thread_([this] { rename_until_stopped(); }) {
    while (renamed_.load() == 0 && !stopping_.load()) {
      std::this_thread::yield();
    }
  }
  ~RenamingNeighbour() { stop(); }
  RenamingNeighbour(const RenamingNeighbour&) = delete;
  RenamingNeighbour& operator=(const RenamingNeighbour&) = delete;

  /// Stops and returns how many files it renamed over names.
  int stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    return renamed_.load();
  }

 private:
  void rename_until_stopped() {
    for (int n = 0; !stopping_.load(); ++n) {
      const std::string side = dir_.write(
          "side/n" + std::to_string(n % 64) + ".gif", newcomer_gif());
      const std::string name =
          dir_.at("pics/f" + four_digits((n * 37) % kFiles) + ".gif");
      if (std::rename(side.c_str(), name.c_str()) == 0) ++renamed_;
    }
  }

  const TempDir& dir_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> renamed_{0};
  std::thread thread_;
};

TEST(WorkerPuts, ANeighbourRenamingOverTheNamesNeverEndsAnInPlaceRunBadly) {
  const std::string comment = "new text";
  const Outcomes outcomes = {
      {old_gif(), "the old file"},
      {rewritten(old_gif(), comment), "the old file's copy"},
      {newcomer_gif(), "the neighbour's"},
      {rewritten(newcomer_gif(), comment), "the neighbour's copy"},
  };
  struct Case {
    const char* jobs;
    bool quiet;
    int runs;
    /// --sync: the files wait for the disk in groups, renamed at once.
    bool sync = false;
  };
  const Case cases[] = {{"1", false, 3},       {"1", true, 3},
                        {"8", false, 16},      {"8", true, 16},
                        {"1", false, 3, true}, {"8", false, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-j ") + c.jobs + (c.quiet ? " -q" : "") +
                 (c.sync ? " --sync" : ""));
    int renamed_over = 0;
    for (int trial = 0; trial < c.runs; ++trial) {
      SCOPED_TRACE("run " + std::to_string(trial));
      TempDir dir;
      write_old_files(dir, "pics");
      dir.mkdir("side");
      std::vector<std::string> args = {
          "/c", "--in-place", "pics/*.gif", "--comment", comment, "-j", c.jobs};
      if (c.quiet) args.emplace_back("-q");
      if (c.sync) args.emplace_back("--sync");
      BinaryRun run;
      {
        RenamingNeighbour neighbour(dir);
        run = run_in(dir, args);
        renamed_over += neighbour.stop();
      }
      // A file kept from a copy (status 2) is the only complaint allowed.
      ASSERT_EQ(run.signal, 0) << describe(run);
      ASSERT_FALSE(run.hung) << describe(run);
      EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 2)
          << describe(run);
      EXPECT_EQ(files_not_among(dir, "pics", outcomes), "");
      EXPECT_EQ(temporaries_in(dir.at("pics")), "");
    }
    std::cout << "-j " << c.jobs << (c.quiet ? " -q" : "")
              << (c.sync ? " --sync" : "") << ": " << renamed_over
              << " files renamed over names in " << c.runs << " runs\n";
    EXPECT_GT(renamed_over, c.runs) << "the neighbour hardly ever renamed";
  }
}

TEST(WorkerPuts, TwoInPlaceRunsOverOneTreeAtOnceBothEndWell) {
  const Outcomes outcomes = {
      {old_gif(), "the old file"},
      {rewritten(old_gif(), "first"), "the first run's copy"},
      {rewritten(old_gif(), "second"), "the second run's copy"},
      {rewritten(rewritten(old_gif(), "first"), "second"), "both"},
      {rewritten(rewritten(old_gif(), "second"), "first"), "both"},
  };
  struct Case {
    const char* jobs;
    int runs;
  };
  for (const Case& c : {Case{"1", 3}, Case{"8", 30}}) {
    SCOPED_TRACE(std::string("-j ") + c.jobs);
    int ended_well = 0;
    for (int trial = 0; trial < c.runs; ++trial) {
      SCOPED_TRACE("pair " + std::to_string(trial));
      TempDir dir;
      write_old_files(dir, "tree/a");
      write_old_files(dir, "tree/b");
      std::vector<pid_t> runs;
      for (const char* comment : {"first", "second"}) {
        runs.push_back(
            start_binary(dir.path(), {"/c", "-r", "--in-place", "tree/*.gif",
                                      "--comment", comment, "-j", c.jobs}));
        ASSERT_GT(runs.back(), 0);
      }
      for (const pid_t pid : runs) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        // The other run's copy under a name is kept and reported (2).
        if (WIFEXITED(status) &&
            (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) {
          ++ended_well;
        } else {
          ADD_FAILURE() << "status " << status;
        }
      }
      for (const char* folder : {"tree/a", "tree/b"}) {
        EXPECT_EQ(files_not_among(dir, folder, outcomes), "") << folder;
        EXPECT_EQ(temporaries_in(dir.at(folder)), "") << folder;
      }
    }
    EXPECT_EQ(ended_well, 2 * c.runs);
  }
}

// ------------------------------------------------- a put the system refuses

/// A folder of kFiles old GIFs whose file at kRefused the system will not
/// let an in-place run replace, made one way or another; skipped where this
/// machine cannot make it.
class RefusedPut : public testing::Test {
 protected:
  static constexpr int kRefused = 20;

  static std::string name_of(int i) { return "d/f" + four_digits(i) + ".gif"; }
  void TearDown() override {
    if (append_only_) {
      capture_command("chattr -a " + shell_quote(dir_.at(name_of(kRefused))));
    }
  }

  /// The file at kRefused append-only (chattr +a); false where the file
  /// system or the tool does not have it.
  bool make_append_only() {
    write_old_files(dir_, "d");
    if (!have_tool("chattr")) return false;
    const CommandResult set = capture_command(
        "chattr +a " + shell_quote(dir_.at(name_of(kRefused))) + " 2>&1");
    append_only_ = set.status == 0;
    return append_only_;
  }

  /// The files nobody's in a sticky folder that anyone may write, but the
  /// one at kRefused another user's (readable and writable by all); false
  /// where this machine cannot run the binary as nobody.
  bool make_sticky_folder() {
    runner_ = as_nobody();
    if (runner_.empty() || !others_can_reach(PICNOTE_BINARY)) return false;
    if (chmod(dir_.path().c_str(), 0755) != 0) return false;
    write_old_files(dir_, "d");
    if (!others_can_reach(dir_.at("d/")) ||
        chmod(dir_.at("d").c_str(), 01777) != 0) {
      return false;
    }
    const CommandResult nobody = capture_command("id -u nobody");
    const uid_t uid = static_cast<uid_t>(std::stoul(nobody.text));
    const CommandResult group = capture_command("id -g nobody");
    const gid_t gid = static_cast<gid_t>(std::stoul(group.text));
    // nobody's own files in its own group: their owner and group are kept,
    // so that the only line of a run is the refused file's.
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = dir_.at(name_of(i));
      const bool refused = i == kRefused;
      if (chown(path.c_str(), refused ? uid + 1 : uid,
                refused ? uid + 1 : gid) != 0 ||
          chmod(path.c_str(), refused ? 0666 : 0644) != 0) {
        return false;
      }
    }
    return true;
  }

  BinaryRun run(const std::vector<std::string>& args) const {
    RunOptions options;
    options.dir = dir_.path();
    options.wrapper = runner_;
    return run_binary(args, options);
  }

  /// Runs the binary with args on one thread and on eight workers, a few
  /// times, and checks that each run ends at the refused file as on one
  /// thread, saying why as the system does, with every file after it as
  /// it was.
  void check_runs_end_at_the_refused_file() {
    const std::string new_gif = rewritten(old_gif(), "N");
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(quiet ? "-q" : "not quiet");
      std::optional<BinaryRun> one_thread;
      for (const char* jobs : {"1", "8", "8", "8", "8", "8", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        for (int i = 0; i < kFiles; ++i) {
          if (i != kRefused) dir_.write(name_of(i), old_gif());
        }
        std::vector<std::string> args = {
            "/c", "--in-place", "d/*.gif", "--comment", "N", "-j", jobs};
        if (quiet) args.emplace_back("-q");
        const BinaryRun outcome = run(args);
        EXPECT_EQ(outcome.exit_status, 1) << describe(outcome);
        if (quiet) {
          EXPECT_EQ(outcome.err, "picnote: " + name_of(kRefused) +
                                     ": write failed: Operation not "
                                     "permitted\n");
        } else {
          // The name is padded to the width of the names listed.
          const std::size_t at =
              outcome.out.find("Error writing " + name_of(kRefused));
          ASSERT_NE(at, std::string::npos) << describe(outcome);
          const std::size_t line_end = outcome.out.find('\n', at);
          EXPECT_EQ(outcome.out.substr(line_end),
                    "\nOperation not permitted.\n");
        }
        EXPECT_EQ(outcome.out.find("probably full"), std::string::npos);
        EXPECT_EQ(outcome.err.find("probably full"), std::string::npos);
        if (!one_thread) {
          one_thread = outcome;
        } else {
          EXPECT_EQ(outcome.out, one_thread->out);
          EXPECT_EQ(outcome.err, one_thread->err);
        }
        std::string wrong;
        for (int i = 0; i < kFiles; ++i) {
          const std::string bytes = dir_.read(name_of(i));
          if (bytes != (i < kRefused ? new_gif : old_gif())) {
            wrong += name_of(i) + " ";
          }
        }
        EXPECT_EQ(wrong, "") << "done before the refused file, untouched "
                                "from it on";
        EXPECT_EQ(temporaries_in(dir_.at("d")), "");
      }
    }
  }

  TempDir dir_;
  std::vector<std::string> runner_;
  bool append_only_ = false;
};

TEST_F(RefusedPut, AnAppendOnlyFileEndsTheRunThereWithTheSystemsReason) {
  if (!make_append_only()) GTEST_SKIP() << "chattr +a is not to be had here";
  check_runs_end_at_the_refused_file();
}

TEST_F(RefusedPut, AnotherUsersFileInAStickyFolderEndsTheRunThere) {
  if (!make_sticky_folder()) {
    GTEST_SKIP() << "cannot run the binary as nobody in a sticky folder";
  }
  check_runs_end_at_the_refused_file();
}

// --------------------------------------------------------- killed midway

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

/// Stops in-place runs over 1,000 files on 8 workers by kill -9 and by
/// SIGTERM, each once the file at a place of the walk (one of wait_fors)
/// is in place, and checks what every stop leaves: each file whole, old or
/// new, the new ones first in walk order; a handled signal takes its
/// temporary files away (kill -9 may leave those being put in place, for
/// the next run to sweep). Most runs must be stopped midway.
void expect_stops_leave_a_prefix(const std::vector<std::string>& options,
                                 const std::vector<int>& wait_fors, int repeats,
                                 const std::vector<std::string>& wrapper = {}) {
  constexpr int kManyFiles = 1000;
  TempDir dir;
  for (int i = 0; i < kManyFiles; ++i) {
    dir.write("pics/f" + four_digits(i) + ".gif", old_gif());
  }
  const std::string new_gif = rewritten(old_gif(), "new text");
  const std::vector<std::string> order = walk_order(dir, "pics/*.gif");
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kManyFiles));
  std::vector<std::string> args = {"/c", "--in-place"};
  args.insert(args.end(), options.begin(), options.end());
  for (const char* arg : {"pics/*.gif", "--comment", "new text", "-j", "8"}) {
    args.emplace_back(arg);
  }
  int stopped_midway = 0;
  int trials = 0;
  for (const int signal : {SIGKILL, SIGTERM}) {
    for (const int wait_for : wait_fors) {
      for (int repeat = 0; repeat < repeats; ++repeat) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " once file " +
                     std::to_string(wait_for) + " was in place");
        ++trials;
        for (const std::string& name : order) dir.write(name, old_gif());
        const StoppedRun stopped = stop_once_replaced(
            dir.path(), args, dir.at(order[wait_for]), signal, wrapper);
        std::size_t done = 0;
        const std::string wrong =
            files_after_the_done_not_old(dir, order, old_gif(), new_gif, done);
        EXPECT_EQ(wrong, "") << done << " files done first, then these not old";
        EXPECT_GT(done, static_cast<std::size_t>(wait_for));
        if (stopped.ended) continue;
        EXPECT_TRUE(WIFSIGNALED(stopped.status) &&
                    WTERMSIG(stopped.status) == signal)
            << stopped.status;
        if (signal == SIGTERM) {
          EXPECT_EQ(temporaries_in(dir.at("pics")), "");
        }
        if (done < order.size()) ++stopped_midway;
        for (const std::string& name : directory_listing(dir.at("pics"))) {
          if (name.find(".picnote-") != std::string::npos) {
            std::remove(dir.at("pics/" + name).c_str());
          }
        }
      }
    }
  }
  std::cout << stopped_midway << " of " << trials
            << " runs stopped by a signal midway\n";
  EXPECT_GT(stopped_midway, trials / 2) << "few signals came before the end";
}

TEST(WorkerPuts, AKilledRunLeavesEveryFileWholeAndTheFirstOfTheWalkDone) {
  expect_stops_leave_a_prefix({}, {0, 30, 100, 200, 300, 450, 600, 750}, 2);
}

TEST(WorkerPuts, AKilledSyncRunLeavesTheFirstOfTheWalkWholeAndTheRestOld) {
  // Under --sync the workers' files are put in place in groups, each
  // brought to the disk first: a stop leaves a prefix of the walk as well.
  // A group's renames are all made or none under SIGTERM, and the 1000
  // small files here would make one group: with 1024 descriptors, which
  // the run cannot raise, they make a dozen.
  if (!have_tool("prlimit")) GTEST_SKIP() << "no prlimit";
  expect_stops_leave_a_prefix({"--sync"}, {0, 130, 300, 520, 700}, 1,
                              {"prlimit", "--nofile=1024:1024"});
}

}  // namespace
