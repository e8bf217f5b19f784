// Comments of several mebibytes, end to end through the built binary: every
// command sees the whole comment, and the peak resident set stays below
// 4 MiB however long the comment is (with the sanitizers, whose shadow memory
// alone is larger, it grows by less than 3 MiB over a run on a comment of
// two bytes, where holding the comment whole would add more than 5 MiB).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/binary_run.h"
#include "support/gif_bytes.h"
#include "support/sanitized_build.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr long kPeakLimitKib = 4096;

/// Growth of the peak over a run on a short comment: what a long one may add
/// is the disk's read-ahead (1 MiB for the create command's source), which a
/// long comment passed over fills and a short one barely touches. Under the sanitizers the allocator's
/// quarantine and shadow make the peak vary by a few hundred KiB from run to
/// run, so they get more room. Either limit is far below the 5 MiB of the
/// comment.
constexpr long kGrowthLimitKib = kSanitized ? 3072 : 1536;

/// Just over 5 MiB of text in lines of 64 bytes, with CR LF line ends, the
/// word "needle" only in its last line.
std::string long_text() {
  std::string line = std::string(62, 'h') + "\r\n";
  std::string text;
  while (text.size() < 5 * 1024 * 1024) text += line;
  return text + "the end: a needle";
}

class LongComment : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
    dir_.write("big.gif",
               GifBytes::header().comment(text_).image().trailer().str());
    dir_.write("small.gif",
               GifBytes::header().comment("hi").image().trailer().str());
  }

  /// The peak of a run on the long comment is that of one on a short one,
  /// and below 4 MiB.
  void expect_small_peak(std::vector<std::string> args, long peak) {
    args[1] = "small.gif";
    long small_peak = 0;
    picnote(args, small_peak);
    EXPECT_GT(small_peak, 0);
    EXPECT_LT(peak, small_peak + kGrowthLimitKib) << args[0];
    if (!kSanitized) {
      EXPECT_LT(peak, kPeakLimitKib) << args[0];
    }
  }

  /// Runs picnote with args under /usr/bin/time; the peak resident set in
  /// KiB goes to peak.
  BinaryRun picnote(const std::vector<std::string>& args, long& peak) {
    RunOptions options;
    options.dir = dir_.path();
    options.wrapper = {"/usr/bin/time", "-f", "%M", "-o", dir_.at("rss")};
    BinaryRun run = run_binary(args, options);
    // A run that ends with a status other than 0 (a search that finds
    // nothing) gets a line of its own before the figure.
    std::string report = dir_.read("rss");
    while (!report.empty() && report.back() == '\n') report.pop_back();
    peak = std::stol("0" + report.substr(report.rfind('\n') + 1));
    return run;
  }

  const std::string text_ = long_text();
  TempDir dir_;
};

TEST_F(LongComment, ExtractWritesItWholeInLittleMemory) {
  long peak = 0;
  BinaryRun run = picnote({"/e", "big.gif"}, peak);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_TRUE(dir_.read("big.TXT") == text_ + "\x1a") << "text file differs";
  expect_small_peak({"/e", "big.gif"}, peak);

  // Read back by the create command, the comment is the same again.
  run = picnote({"/c", "big.gif", "copy.gif", "big.TXT", "--overwrite"}, peak);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_TRUE(dir_.read("copy.gif") == dir_.read("big.gif")) << "copy differs";
  expect_small_peak({"/c", "big.gif", "copy.gif", "big.TXT", "--overwrite"},
                    peak);
}

TEST_F(LongComment, DisplayShowsItToTheEndInLittleMemory) {
  long peak = 0;
  BinaryRun run = picnote({"/d", "big.gif"}, peak);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_TRUE(run.out == "\n\nPICNOTE V1.0\n" + text_ + "\nDone.\n")
      << run.out.size() << " bytes shown, ending "
      << run.out.substr(run.out.size() - 40);
  expect_small_peak({"/d", "big.gif"}, peak);
}

TEST_F(LongComment, FindSeesItsLastWordInLittleMemory) {
  long peak = 0;
  BinaryRun run = picnote({"/f", "big.gif", "end:  a\nneedle"}, peak);
  EXPECT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_NE(run.out.find("Found in 1 of 1 files."), std::string::npos)
      << describe(run);
  expect_small_peak({"/f", "big.gif", "end:  a\nneedle"}, peak);
}

}  // namespace
