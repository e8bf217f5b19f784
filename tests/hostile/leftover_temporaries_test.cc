// The temporary files of runs that died: kill -9 in the middle of a large
// replacement leaves one, and the next run that writes into that directory
// removes it, while a temporary file whose writer is alive (its lock held)
// stays, and so does every file a run of picnote did not leave: a user's
// own file named alike, one of another user, one with a second link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "platform/stale_temporaries.h"
#include "support/gif_bytes.h"
#include "support/temp_dir.h"

namespace {

/// A GIF of about megabytes, its image data sub-blocks of 255 bytes.
std::string big_gif(std::size_t megabytes) {
  std::string gif = GifBytes::header("89a", 100, 100).str();
  gif.append("\x2c\0\0\0\0\x64\0\x64\0\0\x08", 11);
  std::string block(256, 'b');
  block[0] = static_cast<char>(0xFF);
  for (std::size_t i = 0; i < megabytes * 1000 * 1000 / block.size(); ++i)
    gif += block;
  gif.append("\0\x3b", 2);
  return gif;
}

long size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

/// Kills a run of picnote --in-place on big.gif with kill -9 once its
/// temporary name holds a file of a megabyte or more; that name, or ""
/// when the run ended first. On one thread the copy is named as soon as it
/// is begun (workers name theirs only just before the put).
std::string kill_mid_write(const TempDir& dir) {
  const std::regex temp_name(R"(\.big\.gif\.picnote-[A-Za-z0-9]{6})");
  const pid_t pid = start_binary(dir.path(), {"-j", "1", "/c", "--in-place",
                                              "big.gif", "--comment", "new"});
  std::string temp;
  for (int status = 0; temp.empty() && waitpid(pid, &status, WNOHANG) == 0;) {
    std::smatch found;
    const std::string names = dir.names();
    if (std::regex_search(names, found, temp_name) &&
        size_of(dir.at(found.str())) >= 1000 * 1000) {
      temp = found.str();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return dir.exists(temp) ? temp : "";
}

TEST(LeftoverTemporaries, TheNextRunInTheDirectoryRemovesThoseOfDeadRunsOnly) {
  TempDir dir;
  const std::string source = big_gif(100);
  std::string leftover;
  for (int attempt = 0; attempt < 5 && leftover.empty(); ++attempt) {
    dir.write("big.gif", source);
    leftover = kill_mid_write(dir);
  }
  if (leftover.empty()) GTEST_SKIP() << "every run ended before the kill";
  // The copy is written without a name and named just before it is
  // swapped into place, so the kill finds the name holding the new copy
  // (not yet put) or the old file (swapped out, not yet removed): either
  // way the file itself is whole, old or new.
  const std::string rewritten = source.substr(0, source.size() - 1) +
                                std::string("\x21\xfe\x03new\0;", 8);
  const std::string after_kill = dir.read("big.gif");
  EXPECT_TRUE(after_kill == source || after_kill == rewritten)
      << "big.gif is " << after_kill.size() << " bytes, neither whole copy";
  // A temporary file whose writer is alive: this test holds its lock.
  const std::string alive_name = ".x.gif.picnote-" + temporary_letters(42);
  const std::string alive = dir.write(alive_name, "being written");
  const int writer = open(alive.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  dir.write("small.gif", GifBytes::header().image().trailer().str());
  EXPECT_EQ(dir.names(), leftover + " " + alive_name + " big.gif small.gif");

  RunOptions options;
  options.dir = dir.path();
  const BinaryRun run =
      run_binary({"/c", "--in-place", "small.gif", "--comment", "N"}, options);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(dir.names(), alive_name + " big.gif small.gif");
  EXPECT_EQ(dir.read(alive_name), "being written");
  EXPECT_EQ(dir.read("small.gif"),
            GifBytes::header().image().comment("N").trailer().str());
  close(writer);
}

TEST(LeftoverTemporaries, FilesNoRunLeftStay) {
  const std::string small = GifBytes::header().image().trailer().str();
  for (const char* jobs : {"-j1", "-j8"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    dir.write("d/a.gif", small);
    dir.write("d/b.gif", small);
    // A user's own notes, six letters after ".picnote-" as a run's have.
    dir.write("d/.notes.txt.picnote-backup", "notes\n");
    const std::string dead = ".a.gif.picnote-" + temporary_letters(1);
    const std::string linked = ".b.gif.picnote-" + temporary_letters(2);
    dir.write("d/" + dead, "left by a killed run");
    dir.write("d/" + linked, "linked elsewhere");
    ASSERT_EQ(link(dir.at("d/" + linked).c_str(), dir.at("kept").c_str()), 0);
    std::string expected = linked + " .notes.txt.picnote-backup";
    if (geteuid() == 0) {
      const std::string theirs = ".c.gif.picnote-" + temporary_letters(3);
      dir.write("d/" + theirs, "another user's");
      ASSERT_EQ(chown(dir.at("d/" + theirs).c_str(), 65534, 65534), 0);
      expected = linked;
      expected.append(" ").append(theirs).append(" .notes.txt.picnote-backup");
    }
    const BinaryRun run = run_in(
        dir, {"-q", "/c", "--in-place", "d/*.gif", "--comment", "X", jobs});
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(dir.names("d"), expected + " a.gif b.gif");
    EXPECT_EQ(dir.read("d/.notes.txt.picnote-backup"), "notes\n");
    EXPECT_EQ(dir.read("d/a.gif"),
              GifBytes::header().image().comment("X").trailer().str());
  }
}

}  // namespace
