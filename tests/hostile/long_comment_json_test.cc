// A comment of 300 MB under --json, through the built binary: the record
// is written as the file is walked, so the peak resident set stays under
// 8 MiB (holding the comment took 1.18 GB), from a file and from a pipe.
// The file is written in pieces into a temporary directory and goes with it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/gif_bytes.h"
#include "support/sanitized_build.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

constexpr long kPeakLimitKib = 8 * 1024;
/// Sub-blocks of 255 bytes: 1,176,471 of them make just over 300 MB.
constexpr long kSubBlocks = 1'176'471;
constexpr char kLastWords[] = "the last words";

/// The GIF: header, one comment of kSubBlocks sub-blocks of 'w' whose last
/// one ends in kLastWords, an image, the trailer.
void write_long_comment_gif(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string head = GifBytes::header().str();
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write("\x21\xFE", 2);
  std::string sub_block = "\xFF" + std::string(255, 'w');
  std::string run;
  for (int i = 0; i < 4096; ++i) run += sub_block;
  long left = kSubBlocks - 1;
  for (; left >= 4096; left -= 4096) {
    out.write(run.data(), static_cast<std::streamsize>(run.size()));
  }
  for (; left > 0; --left) {
    out.write(sub_block.data(), static_cast<std::streamsize>(sub_block.size()));
  }
  std::string last = std::string(255 - sizeof kLastWords + 1, 'w') + kLastWords;
  out.put(static_cast<char>(last.size()));
  out.write(last.data(), static_cast<std::streamsize>(last.size()));
  out.put('\0');
  const std::string tail = GifBytes().image().trailer().str();
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

class LongCommentJson : public testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) {
      // The sanitizers' shadow memory and quarantine alone pass 8 MiB, and
      // their reads of 300 MB three times over would take minutes.
      GTEST_SKIP() << "the peak is measured without the sanitizers";
    }
    if (!have_tool("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
    write_long_comment_gif(dir_.at("long.gif"));
  }

  /// Runs the shell line in the temporary directory, picnote's output going
  /// to out.jsonl; returns the peak resident set of picnote in KiB.
  long peak_of(const std::string& input, const std::string& args) {
    const std::string line = "cd " + shell_quote(dir_.path()) + " && " + input +
                             "/usr/bin/time -f %M -o rss " +
                             shell_quote(PICNOTE_BINARY) + " " + args +
                             " >out.jsonl; echo $? >status";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    EXPECT_EQ(dir_.read("status"), "0\n") << args;
    return std::stol("0" + dir_.read("rss"));
  }

  /// The record line, checked by its length, its start and its end.
  void expect_record(const std::string& file) {
    const std::string text_start = "{\"file\":\"" + file +
                                   "\",\"version\":\"89a\",\"width\":1,"
                                   "\"height\":1,\"global_colors\":null,"
                                   "\"images\":1,\"interlaced\":false,"
                                   "\"comments\":[\"www";
    const std::string text_end = std::string("www") + kLastWords +
                                 "\"],\"applications\":[],"
                                 "\"truncated\":false,\"trailing_bytes\":0}\n";
    const std::string out = dir_.at("out.jsonl");
    EXPECT_EQ(command_output("head -c " + std::to_string(text_start.size()) +
                             " " + shell_quote(out)),
              text_start);
    EXPECT_EQ(command_output("tail -c " + std::to_string(text_end.size()) +
                             " " + shell_quote(out)),
              text_end);
    const long comment_bytes = kSubBlocks * 255;
    const long line_bytes =
        static_cast<long>(text_start.size() + text_end.size()) - 6 -
        static_cast<long>(sizeof kLastWords - 1) + comment_bytes;
    EXPECT_EQ(command_output("wc -c <" + shell_quote(out)),
              std::to_string(line_bytes) + "\n");
  }

  TempDir dir_;
};

TEST_F(LongCommentJson, InfoWritesTheRecordInLittleMemory) {
  EXPECT_LT(peak_of("", "/i --json long.gif"), kPeakLimitKib);
  expect_record("long.gif");
}

TEST_F(LongCommentJson, FindSeesTheLastWordsInLittleMemory) {
  EXPECT_LT(peak_of("", "/f --json long.gif 'LAST  WORDS'"), kPeakLimitKib);
  expect_record("long.gif");
}

// With a character set each stretch is converted as it is written: one
// look at the comment, in as little memory.
TEST_F(LongCommentJson, ConvertedByACharsetInLittleMemory) {
  EXPECT_LT(peak_of("", "/f --json --charset=latin1 long.gif 'LAST  WORDS'"),
            kPeakLimitKib);
  expect_record("long.gif");
}

TEST_F(LongCommentJson, StandardInputFromAPipeInLittleMemory) {
  EXPECT_LT(peak_of("cat long.gif | ", "/i --json -"), kPeakLimitKib);
  expect_record("(stdin)");
}

}  // namespace
