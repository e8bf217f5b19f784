// In-place runs whose files cannot all be put in place as they were
// written, through the built binary, on one thread and on eight workers:
// a neighbour that keeps renaming other files over the names, and two runs
// over one tree at once. A file whose new copy finds another under its name
// is visited again; whatever the timing, no run dies, every file is whole
// (one of the few things it may be), and no temporary file is left.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr int kFiles = 300;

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
    if (!outcomes.count(dir.read(folder + "/" + name))) wrong += name + " ";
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
  explicit RenamingNeighbour(const TempDir& dir)
      : dir_(dir), thread_([this] { rename_until_stopped(); }) {}
  ~RenamingNeighbour() { stop(); }
  RenamingNeighbour(const RenamingNeighbour&) = delete;
  RenamingNeighbour& operator=(const RenamingNeighbour&) = delete;

  /// Stops and returns how many files it renamed over names.
  int stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    return renamed_;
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
  int renamed_ = 0;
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
  };
  const Case cases[] = {
      {"1", false, 4}, {"1", true, 4}, {"8", false, 30}, {"8", true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-j ") + c.jobs + (c.quiet ? " -q" : ""));
    int renamed_over = 0;
    for (int trial = 0; trial < c.runs; ++trial) {
      SCOPED_TRACE("run " + std::to_string(trial));
      TempDir dir;
      write_old_files(dir, "pics");
      dir.mkdir("side");
      std::vector<std::string> args = {
          "/c", "--in-place", "pics/*.gif", "--comment", comment, "-j", c.jobs};
      if (c.quiet) args.emplace_back("-q");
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
    std::cout << "-j " << c.jobs << (c.quiet ? " -q" : "") << ": "
              << renamed_over << " files renamed over names in " << c.runs
              << " runs\n";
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
  for (const Case& c : {Case{"1", 4}, Case{"8", 40}}) {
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

}  // namespace
