// The system calls of an in-place run on one thread, as strace sees them:
// each source is opened once, by the look that tells whether the run wrote
// it, and read with one read; no source after the first is looked at by
// name.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

const std::string kGif =
    GifBytes::header().comment("old").image().trailer().str();
const std::string kCopy =
    GifBytes::header().comment("N").image().trailer().str();

/// The calls of the run, a line each, without the process id.
std::vector<std::string> traced_calls(const std::string& log) {
  std::vector<std::string> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t call = line.find_first_not_of(' ', line.find(' '));
    if (call != std::string::npos) calls.push_back(line.substr(call));
  }
  return calls;
}

/// The descriptor a call returned ("... = 3"), or "" when it failed.
std::string returned(const std::string& call) {
  const std::size_t at = call.rfind(" = ");
  if (at == std::string::npos) return "";
  const std::string value = call.substr(at + 3);
  return value.starts_with("-") ? "" : value.substr(0, value.find(' '));
}

/// What the trace shows of one source: the opens of its name, the reads of
/// the descriptor each open gave until its close, and the looks at its name
/// from the working directory.
struct SourceCalls {
  int opens = 0;
  int reads = 0;
  int looks_by_name = 0;
};

SourceCalls calls_of_source(const std::vector<std::string>& calls,
                            const std::string& name) {
  SourceCalls seen;
  const std::string quoted = "\"" + name + "\"";
  std::vector<std::string> open_fds;
  for (const std::string& call : calls) {
    const bool by_name =
        call.find("(AT_FDCWD, " + quoted) != std::string::npos ||
        call.find("stat(" + quoted) != std::string::npos;
    if (call.starts_with("openat(") && by_name) {
      ++seen.opens;
      if (const std::string fd = returned(call); !fd.empty()) {
        open_fds.push_back(fd);
      }
      continue;
    }
    if (by_name && call.find("stat") != std::string::npos) ++seen.looks_by_name;
    for (auto fd = open_fds.begin(); fd != open_fds.end(); ++fd) {
      if (call.starts_with("read(" + *fd + ",")) ++seen.reads;
      if (call.starts_with("close(" + *fd + ")")) {
        open_fds.erase(fd);
        break;
      }
    }
  }
  return seen;
}

TEST(InPlaceCalls, EachSourceIsOpenedOnceAndReadOnceAndNotLookedAtByName) {
  if (!have_tool("strace") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace cannot trace here";
  }
  constexpr int kFiles = 5;
  TempDir dir;
  for (int i = 1; i <= kFiles; ++i) {
    dir.write("f" + std::to_string(i) + ".gif", kGif);
  }
  RunOptions options;
  options.dir = dir.path();
  // LeakSanitizer (the asan build) cannot work under ptrace.
  options.wrapper = {
      "strace",
      "-E",
      "ASAN_OPTIONS=detect_leaks=0",
      "-f",
      "-qq",
      "-o",
      dir.at("trace.log"),
      "-e",
      "trace=openat,open,read,close,statx,newfstatat,stat,lstat"};
  const BinaryRun run = run_binary(
      {"-q", "-j", "1", "/c", "--in-place", "f*.gif", "--comment", "N"},
      options);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.err, "") << describe(run);
  const std::vector<std::string> calls = traced_calls(dir.read("trace.log"));
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".gif";
    SCOPED_TRACE(name);
    EXPECT_EQ(dir.read(name), kCopy);
    const SourceCalls seen = calls_of_source(calls, name);
    EXPECT_EQ(seen.opens, 1);
    // The read that reaches the size the open saw is the last.
    EXPECT_EQ(seen.reads, 1);
    // The first is claimed before anything is written: that look stays.
    EXPECT_EQ(seen.looks_by_name, i == 1 ? 1 : 0);
  }
}

}  // namespace
