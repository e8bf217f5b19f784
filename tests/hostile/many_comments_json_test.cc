// --json over a file of 200,000 one-byte comments and over a small file,
// through the built binary: the system calls made on the file (counted with
// strace) are about those of /i, not a seek and a read per comment (400,000
// of them once), and the record is the one each comment's text makes, byte
// for byte, on one thread and on workers.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/record_line.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr int kComments = 200'000;

/// The calls to lseek and read on file in the text of a strace log
/// (written with -y, which names the file after each descriptor).
long calls_on(const std::string& log_text, const std::string& file) {
  long calls = 0;
  std::istringstream lines(log_text);
  for (std::string line; std::getline(lines, line);) {
    const bool counted = line.find("lseek(") != std::string::npos ||
                         line.find("read(") != std::string::npos;
    if (counted && line.find(file + ">") != std::string::npos) ++calls;
  }
  return calls;
}

struct TracedRun {
  BinaryRun run;
  long calls = 0;  ///< lseek and read on the file
};

TracedRun traced(const TempDir& dir, const std::string& file,
                 const std::vector<std::string>& args) {
  RunOptions options;
  options.dir = dir.path();
  // LeakSanitizer (the asan build) cannot work under ptrace.
  options.wrapper = {
      "strace", "-E", "ASAN_OPTIONS=detect_leaks=0", "-f", "-qq",
      "-y",     "-o", dir.at("trace.log"),           "-e", "trace=lseek,read"};
  TracedRun traced;
  traced.run = run_binary(args, options);
  traced.calls = calls_on(dir.read("trace.log"), file);
  return traced;
}

/// The record of a file of the given comments before one 1x1 image.
std::string record_of(const std::string& file,
                      const std::vector<std::string>& comments) {
  std::string line = "{\"file\":\"" + file +
                     "\",\"version\":\"89a\",\"width\":1,\"height\":1,"
                     "\"global_colors\":null,\"images\":1,"
                     "\"interlaced\":false,\"comments\":[";
  for (const std::string& text : comments) {
    if (line.back() != '[') line += ',';
    line += "\"" + text + "\"";
  }
  return line + R"(],"applications":[],"truncated":false,"trailing_bytes":0)" +
         kRecordEndOneSmallImage;
}

std::string gif_of(const std::vector<std::string>& comments) {
  GifBytes gif = GifBytes::header();
  for (const std::string& text : comments) gif.comment(text);
  return gif.image().trailer().str();
}

TEST(ManyCommentsJson, CallsOnTheFileAreAboutThoseOfAPlainListing) {
  if (!have_tool("strace") ||
      command_output("strace -qq -e trace=none true 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "strace cannot trace here";
  }
  struct Case {
    const char* file;
    std::vector<std::string> comments;
    long more_calls;  // at most, under --json than under /i
  };
  std::vector<std::string> many(kComments);
  for (int i = 0; i < kComments; ++i) many[i] = std::string(1, 'a' + i % 26);
  const std::vector<Case> cases = {
      // A seek back and a read or two where the read-ahead ends.
      {"many.gif", many, 16},
      // All of it in the read-ahead from the first read: no call more.
      {"small.gif", {"one", "two", "three"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dir.write(c.file, gif_of(c.comments));
    const TracedRun plain = traced(dir, c.file, {"/i", c.file});
    ASSERT_EQ(plain.run.exit_status, 0) << describe(plain.run);
    ASSERT_GT(plain.calls, 0);
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      const TracedRun json =
          traced(dir, c.file, {"/i", "--json", "-j", jobs, c.file});
      ASSERT_EQ(json.run.exit_status, 0) << describe(json.run);
      EXPECT_EQ(json.run.out, record_of(c.file, c.comments));
      EXPECT_EQ(json.run.err, "");
      EXPECT_LE(json.calls, plain.calls + c.more_calls)
          << "/i: " << plain.calls << " calls";
    }
  }
}

}  // namespace
