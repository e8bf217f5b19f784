// A destination resolved once and held, provoked for real through the built
// binary: a link flipped by another thread between the run's own GIF and a
// missing name in a folder the run may write, a file renamed over the name
// while the copy waits in a rename held back by strace, and what a replaced
// file keeps of its owner, its set-id bits and its file capabilities, as
// root and as another user. On one thread and on 8 workers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/help_text.h"
#include "support/link_switcher.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

const std::string kGif =
    GifBytes::header().comment("old caption").image().trailer().str();
/// The run's own GIF as a neighbour would plant it: bytes after the trailer
/// that a file written from it must never carry into a folder of root's.
const std::string kPlanted =
    GifBytes::header().comment("mine").image().trailer().str() +
    "ROOT::0:0::/root:/bin/sh\n";
const std::string kNewcomer = GifBytes::header("89a", 3, 2)
                                  .comment("put there meanwhile")
                                  .image()
                                  .trailer()
                                  .str();

/// The names in dir that have the form of the run's temporary files (none
/// when there is no dir).
std::string temporaries_in(const std::string& dir) {
  std::string found;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(dir, missing)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".picnote-") != std::string::npos) found += name + " ";
  }
  return found;
}

// ------------------------------------------------- a link to nothing

struct LinkToNothingCase {
  const char* what;
  std::vector<std::string> args;
  const char* link;
  const char* target;  ///< the link's text
  std::string out;     ///< after the banner
  std::string err;
};

void PrintTo(const LinkToNothingCase& c, std::ostream* os) {
  *os << c.what;
}

class LinkToNothing : public testing::TestWithParam<LinkToNothingCase> {};

// A link whose target is missing is no free name: nothing is made at its far
// end, the link stays, and the run says so and ends with 2.
TEST_P(LinkToNothing, IsKeptAndNothingIsMadeAtItsFarEnd) {
  const LinkToNothingCase& c = GetParam();
  TempDir dir;
  dir.write("s.gif", kGif);
  dir.mkdir("out");
  dir.mkdir("rootonly");
  ASSERT_EQ(symlink("rootonly/new.conf", dir.at("hop.gif").c_str()), 0);
  ASSERT_EQ(symlink(c.target, dir.at(c.link).c_str()), 0);
  const BinaryRun run = run_in(dir, c.args);
  EXPECT_EQ(run.exit_status, 2) << describe(run);
  EXPECT_EQ(run.out, kBanner + c.out) << describe(run);
  EXPECT_EQ(run.err, c.err) << describe(run);
  EXPECT_EQ(dir.names("rootonly"), "");
  struct stat st {};
  ASSERT_EQ(lstat(dir.at(c.link).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

const std::string kLinkToNothingText =
    ": is a symbolic link to a file that does not exist, and was kept: no "
    "file is made at the far end of a link\n";

const LinkToNothingCase kLinkToNothingCases[] = {
    {"a copy named",
     {"/c", "s.gif", "out/x.gif"},
     "out/x.gif",
     "../rootonly/new.conf",
     " \nCreating out/x.gif  \nWARNING - Cannot overwrite out/x.gif    "
     "\nDone.\n",
     "\npicnote: out/x.gif" + kLinkToNothingText},
    {"a copy through a pattern",
     {"/c", "s.gif", "out/*.*"},
     "out/s.gif",
     "../rootonly/new.conf",
     " \nCreating out/s.gif  \nWARNING - Cannot overwrite out/s.gif    "
     "\nDone.\n",
     "\npicnote: out/s.gif" + kLinkToNothingText},
    {"a link to a link to nothing",
     {"/c", "s.gif", "out/x.gif"},
     "out/x.gif",
     "../hop.gif",
     " \nCreating out/x.gif  \nWARNING - Cannot overwrite out/x.gif    "
     "\nDone.\n",
     "\npicnote: out/x.gif" + kLinkToNothingText},
    {"the extract command's text file",
     {"/e", "s.gif", "d.txt"},
     "d.txt",
     "rootonly/new.conf",
     " \nCreating d.txt         \nWARNING - Cannot overwrite d.txt        "
     "\nDone.\n",
     "\npicnote: d.txt" + kLinkToNothingText},
};

INSTANTIATE_TEST_SUITE_P(Table, LinkToNothing,
                         testing::ValuesIn(kLinkToNothingCases));

// ------------------------------------------------- a link flipped meanwhile

struct FlipCase {
  const char* what;
  std::vector<std::string> args;
  const char* link;  ///< flipped between "mine.gif" beside it and the victim
};

void PrintTo(const FlipCase& c, std::ostream* os) {
  *os << c.what;
}

class FlippedLink : public testing::TestWithParam<FlipCase> {};

// Another user flips a link between a GIF of their own and a missing name in
// a folder the run may write and they may not, 150 runs long: not one run
// makes a file there, and each ends with 0 or 2.
TEST_P(FlippedLink, NeverLeadsTheRunToMakeAFileAtItsFarEnd) {
  const FlipCase& c = GetParam();
  TempDir dir;
  for (const char* name : {"src/a.gif", "src/x.gif", "src/z.gif", "atk/a.gif",
                           "atk/b.gif", "atk/c.gif"}) {
    dir.write(name, kGif);
  }
  const std::string link = c.link;
  dir.write(link.substr(0, link.rfind('/')) + "/mine.gif", kPlanted);
  dir.mkdir("rootonly");
  const std::string victim = "../rootonly/new.conf";
  ASSERT_EQ(symlink("mine.gif", dir.at(c.link).c_str()), 0);
  RunOptions options;
  options.dir = dir.path();
  std::map<int, int> statuses;
  int kept_links = 0;
  {
    LinkSwitcher switcher(dir.at(c.link), "mine.gif", victim);
    for (int run = 0; run < 150; ++run) {
      const BinaryRun result = run_binary(c.args, options);
      ++statuses[result.exit_status];
      ASSERT_TRUE(result.exit_status == 0 || result.exit_status == 2)
          << describe(result);
      ASSERT_EQ(dir.names("rootonly"), "")
          << "after run " << run << ": " << describe(result);
      if (result.err.find("symbolic link to a file that does not exist") !=
          std::string::npos) {
        ++kept_links;
      }
    }
    EXPECT_FALSE(switcher.failed());
    EXPECT_GT(switcher.switches(), 150);
  }
  std::cout << c.what << ": " << statuses[0] << " runs with 0, " << statuses[2]
            << " with 2, " << kept_links << " kept the link to nothing\n";
  EXPECT_EQ(dir.names("rootonly"), "");
  EXPECT_EQ(temporaries_in(dir.at("atk")) + temporaries_in(dir.at("out")), "");
}

const FlipCase kFlipCases[] = {
    {"in place, one thread",
     {"-q", "-j", "1", "/c", "--in-place", "atk/l.gif", "--comment", "X"},
     "atk/l.gif"},
    {"in place, 8 workers",
     {"-q", "-j", "8", "/c", "--in-place", "atk/*.gif", "--comment", "X"},
     "atk/l.gif"},
    {"a copy into a pattern, one thread",
     {"-q", "-j", "1", "/c", "src/*.gif", "out/*.*"},
     "out/x.gif"},
    {"a copy into a pattern, 8 workers",
     {"-q", "-j", "8", "/c", "src/*.gif", "out/*.*"},
     "out/x.gif"},
};

INSTANTIATE_TEST_SUITE_P(Races, FlippedLink, testing::ValuesIn(kFlipCases));

// ---------------------------------------- a file renamed over the name

/// Runs the binary in dir under strace, its first rename of each thread
/// held back two seconds; once a temporary file of the run stands in
/// dir/d, another program renames d/new.gif over d/a.gif.
BinaryRun run_with_rename_meanwhile(const TempDir& dir,
                                    const std::vector<std::string>& args,
                                    bool& renamed) {
  RunOptions options;
  options.dir = dir.path();
  options.wrapper = strace_holding_first_rename();
  BinaryRun run;
  std::thread runner([&] { run = run_binary(args, options); });
  renamed = false;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (temporaries_in(dir.at("d")).find(".a.gif.") != std::string::npos) {
      // The copy is named just before its put, which strace holds back.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      renamed =
          rename(dir.at("d/new.gif").c_str(), dir.at("d/a.gif").c_str()) == 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  runner.join();
  return run;
}

// On one thread the newcomer is kept and the run says so; on workers the
// newcomer is visited again, as a run on one thread that found it there
// would have visited it. No temporary file is left either way.
TEST(RenamedOver, WhileTheCopyWaitsToBePutTheNewcomerIsNeverLost) {
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    const std::vector<std::string> args = {
        "-q", "-j", workers, "/c", "--in-place", "d/?.gif", "--comment", "N"};
    // What a run on one thread makes of the newcomer found under the name.
    TempDir serial;
    serial.write("d/a.gif", kNewcomer);
    ASSERT_EQ(run_in(serial, args).exit_status, 0);
    TempDir dir;
    for (const char* name : {"d/a.gif", "d/b.gif", "d/c.gif"}) {
      dir.write(name, kGif);
    }
    dir.write("d/new.gif", kNewcomer);
    bool renamed = false;
    const BinaryRun run = run_with_rename_meanwhile(dir, args, renamed);
    ASSERT_TRUE(renamed) << "the copy was never seen waiting: "
                         << describe(run);
    const std::string commented =
        GifBytes::header().comment("N").image().trailer().str();
    EXPECT_EQ(dir.read("d/b.gif"), commented);
    EXPECT_EQ(dir.read("d/c.gif"), commented);
    if (std::string(workers) == "1") {
      EXPECT_EQ(run.exit_status, 2) << describe(run);
      EXPECT_EQ(run.err,
                "picnote: d/a.gif: was put or switched there by someone else "
                "while this run wrote it, and was kept; --overwrite replaces "
                "it\n")
          << describe(run);
      EXPECT_EQ(dir.read("d/a.gif"), kNewcomer);
    } else {
      EXPECT_EQ(run.exit_status, 0) << describe(run);
      EXPECT_EQ(run.err, "") << describe(run);
      EXPECT_EQ(dir.read("d/a.gif"), serial.read("d/a.gif"));
      EXPECT_NE(dir.read("d/a.gif"), kNewcomer);
    }
    EXPECT_EQ(dir.names("d"), "a.gif b.gif c.gif");
  }
}

// The newcomer renamed over the name while the copy was written comes out
// of the swap, and the swap back fails: the newcomer then stands under the
// temporary name, the copy under the name. Neither is removed.
TEST(RenamedOver, ANewcomerThatCannotBeSwappedBackIsNotRemoved) {
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  TempDir dir;
  dir.write("d/a.gif", kGif);
  dir.write("d/new.gif", kNewcomer);
  RunOptions options;
  options.dir = dir.path();
  // The copy's name is held two seconds once given; the second rename, the
  // swap back, fails.
  options.wrapper = strace_wrapper(
      "/dev/null", {"-e", "inject=linkat:delay_exit=2000000:when=1", "-e",
                    "inject=renameat2:error=EIO:when=2"});
  BinaryRun run;
  std::thread runner([&] {
    run = run_binary(
        {"-q", "-j", "1", "/c", "--in-place", "d/a.gif", "--comment", "N"},
        options);
  });
  bool renamed = false;
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!renamed && std::chrono::steady_clock::now() < give_up) {
    if (temporaries_in(dir.at("d")).find(".a.gif.") != std::string::npos) {
      renamed =
          rename(dir.at("d/new.gif").c_str(), dir.at("d/a.gif").c_str()) == 0;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  runner.join();
  ASSERT_TRUE(renamed) << "the copy was never seen: " << describe(run);
  EXPECT_NE(run.exit_status, 0) << describe(run);
  const std::string temporary = temporaries_in(dir.at("d"));
  ASSERT_NE(temporary, "") << "the newcomer was removed: " << describe(run);
  EXPECT_EQ(dir.read("d/" + temporary.substr(0, temporary.size() - 1)),
            kNewcomer);
  EXPECT_EQ(dir.read("d/a.gif"),
            GifBytes::header().comment("N").image().trailer().str());
}

// ------------------------------- a name switched between the read and the put

/// True when some process holds path open (a descriptor of it in /proc).
bool held_open_anywhere(const std::string& path) {
  std::error_code unreadable;
  for (const auto& process :
       std::filesystem::directory_iterator("/proc", unreadable)) {
    std::error_code gone;
    for (const auto& fd :
         std::filesystem::directory_iterator(process.path() / "fd", gone)) {
      std::error_code no_link;
      if (std::filesystem::read_symlink(fd.path(), no_link) == path)
        return true;
    }
  }
  return false;
}

/// The lines of text but those strace writes of itself.
std::string without_strace_lines(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
    const std::string line = text.substr(at, end + 1 - at);
    if (!line.starts_with("strace: ")) kept += line;
    at = end + 1;
  }
  return kept;
}

// Once the run has opened d/a.gif (the open held back a second by strace),
// another program renames a file, or a link to another file, onto the
// name: the run then reads the file it opened, and its copy is kept from
// whatever the name holds at the put, which stays as it was.
TEST(SwitchedAfterTheRead, WhatTheNameHoldsAtThePutIsKept) {
  if (!have_tool("strace")) GTEST_SKIP() << "needs strace";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    TempDir dir;
    dir.write("d/a.gif", kGif);
    dir.write("d/other.gif", kNewcomer);
    if (link) {
      ASSERT_EQ(symlink("other.gif", dir.at("d/new").c_str()), 0);
    } else {
      dir.write("d/new", kNewcomer);
    }
    RunOptions options;
    options.dir = dir.path();
    options.wrapper = strace_wrapper(
        "/dev/null", {"-P", "d/a.gif", "-e", "trace=openat", "-e",
                      "inject=openat:delay_exit=1000000:when=1"});
    BinaryRun run;
    std::thread runner([&] {
      run = run_binary(
          {"-q", "-j", "1", "/c", "--in-place", "d/a.gif", "--comment", "N"},
          options);
    });
    bool switched = false;
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!switched && std::chrono::steady_clock::now() < give_up) {
      if (held_open_anywhere(dir.at("d/a.gif"))) {
        switched =
            rename(dir.at("d/new").c_str(), dir.at("d/a.gif").c_str()) == 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    runner.join();
    ASSERT_TRUE(switched) << "the open was never seen: " << describe(run);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_EQ(without_strace_lines(run.err),
              "picnote: d/a.gif: was put or switched there by someone else "
              "while this run wrote it, and was kept; --overwrite replaces "
              "it\n")
        << describe(run);
    EXPECT_EQ(dir.read("d/a.gif"), kNewcomer);
    EXPECT_EQ(dir.read("d/other.gif"), kNewcomer);
    EXPECT_EQ(std::filesystem::is_symlink(dir.at("d/a.gif")), link);
    EXPECT_EQ(dir.names("d"), "a.gif other.gif");
  }
}

// ------------------------------------------ an inode freed and reused

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The run rewrites d/a.gif; while it copies the big files after it, another
// program removes that copy and renames a new file over d/c.gif, made so that
// it has the very inode the copy had. It is another file all the same, and
// is visited as a run that found it there would visit it: never skipped as
// "written by this run".
TEST(ReusedInode, IsNotTakenForAFileOfTheRunsOwn) {
  const std::string big =
      GifBytes::header().image(0, std::string(4 << 20, 'x')).trailer().str();
  for (const char* workers : {"1", "8"}) {
    SCOPED_TRACE(std::string("-j ") + workers);
    const std::vector<std::string> args = {
        "-q", "-j", workers, "/c", "--in-place", "d/*.gif", "--comment", "N"};
    TempDir serial;
    serial.write("d/c.gif", kNewcomer);
    ASSERT_EQ(run_in(serial, args).exit_status, 0);
    bool reused = false;
    // The run itself may take the freed inode for its next copy first: a
    // trial that loses the race is made again.
    for (int trial = 0; trial < 10 && !reused; ++trial) {
      TempDir dir;
      dir.write("d/a.gif", kGif);
      // Enough that every worker has some before d/c.gif comes.
      for (int i = 10; i < 30; ++i) {
        dir.write("d/b" + std::to_string(i) + ".gif", big);
      }
      dir.write("d/c.gif", kGif);
      dir.mkdir("scratch");
      const ino_t old_a = inode_of(dir.at("d/a.gif"));
      BinaryRun run;
      std::thread runner([&] { run = run_in(dir, args); });
      const auto give_up =
          std::chrono::steady_clock::now() + std::chrono::seconds(10);
      ino_t copy = 0;
      while (copy == 0 && std::chrono::steady_clock::now() < give_up) {
        const ino_t now = inode_of(dir.at("d/a.gif"));
        if (now != 0 && now != old_a) copy = now;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      bool in_time = copy != 0 && dir.read("d/c.gif") == kGif;
      if (in_time) unlink(dir.at("d/a.gif").c_str());
      // New files until one has the freed inode (on workers once the run
      // lets go of the copy).
      for (int made = 0; in_time && !reused && made < 2000; ++made) {
        const std::string path =
            dir.write("scratch/" + std::to_string(made), kNewcomer);
        if (inode_of(path) != copy) continue;
        in_time = dir.read("d/c.gif") == kGif;
        reused =
            in_time && rename(path.c_str(), dir.at("d/c.gif").c_str()) == 0;
      }
      runner.join();
      if (!reused) continue;
      EXPECT_EQ(run.exit_status, 0) << describe(run);
      EXPECT_EQ(run.err, "") << describe(run);
      EXPECT_EQ(dir.read("d/c.gif"), serial.read("d/c.gif"));
      EXPECT_NE(dir.read("d/c.gif"), kNewcomer);
    }
    if (!reused) {
      GTEST_SKIP() << "the file system of /tmp did not give the freed inode "
                      "to a new file in time";
    }
  }
}

}  // namespace
