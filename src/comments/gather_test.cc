#include "comments/gather.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen_console.h"
#include "gif/block_transfer.h"
#include "support/gif_bytes.h"
#include "support/memory_disk.h"
#include "support/scan_run.h"

namespace {

/// Gathers the chains at the start of bytes, one call per chain.
class Gathering {
 public:
  explicit Gathering(const GifBytes& bytes) : rs_(screen_, disk_) {
    rs_.shandle = disk_.open_read(disk_.write("chain", bytes.str()));
  }
  ~Gathering() { disk_.close(rs_.shandle); }

  void gather() { gather_comments(rs_); }
  std::string text() const { return rs_.comment; }
  std::int32_t length() const { return rs_.comment_length; }
  /// The byte the source stands at, or -1 at its end.
  int next_byte() { return read_source_byte(rs_) ? rs_.bytebuf[0] : -1; }
  const ScreenConsole& screen() const { return screen_; }

 private:
  MemoryDisk disk_;
  ScreenConsole screen_;
  BufferedRunState rs_;
};

std::vector<int> sizes(int count, int size) {
  return std::vector<int>(static_cast<std::size_t>(count), size);
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ChainCase {
  const char* name;
  std::vector<int> sizes;
  std::size_t text_length;
  std::int32_t comment_length;
};

class GatherLimitTest : public testing::TestWithParam<ChainCase> {};

TEST_P(GatherLimitTest, KeepsWholeSubBlocksBelowTheLimit) {
  const ChainCase& c = GetParam();
  Gathering g(GifBytes().chain_sizes(c.sizes, 'q').raw({0x3B}));
  g.gather();
  EXPECT_EQ(g.text(), std::string(c.text_length, 'q'));
  EXPECT_EQ(g.length(), c.comment_length);
  EXPECT_EQ(g.next_byte(), 0x3B) << "the chain is read through its terminator";
  EXPECT_EQ(g.screen().transcript(), "") << "gathering prints nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, GatherLimitTest,
    testing::Values(
        ChainCase{"Empty", {}, 0, 0},
        ChainCase{"AddsUpTo3999", sizes(15, 255) + std::vector<int>{174}, 3999,
                  3999},
        ChainCase{"AddsUpToExactly4000", sizes(15, 255) + std::vector<int>{175},
                  3825, 4000},
        ChainCase{"SixteenOf255", sizes(16, 255), 3825, 4000},
        ChainCase{"FifteenOf255Then200Then10",
                  sizes(15, 255) + std::vector<int>{200, 10}, 3825, 4000}),
    [](const auto& info) { return info.param.name; });

TEST(Gather, ZeroByteEndsOnlyItsSubBlocksShare) {
  Gathering g(
      GifBytes().raw({5, 'a', 'b', 0, 'c', 'd', 2, 'e', 'f', 0}).raw({0x3B}));
  g.gather();
  EXPECT_EQ(g.text(), "abef");
  EXPECT_EQ(g.length(), 7);
  EXPECT_EQ(g.next_byte(), 0x3B);
}

TEST(Gather, SecondCommentHoldsOnlyItsOwnText) {
  Gathering g(GifBytes().chain("first one").chain("two").raw({0x3B}));
  g.gather();
  EXPECT_EQ(g.text(), "first one");
  g.gather();
  EXPECT_EQ(g.text(), "two");
  EXPECT_EQ(g.length(), 3);
  EXPECT_EQ(g.next_byte(), 0x3B);
}

TEST(Gather, BytesPassUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  Gathering g(GifBytes().chain(all + "\r\n\r"));
  g.gather();
  EXPECT_EQ(g.text(), all + "\r\n\r");
  EXPECT_EQ(g.length(), 258);
}

struct CutCase {
  const char* name;
  GifBytes::Bytes bytes;
  std::string text;
  std::int32_t comment_length;
};

class GatherCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(GatherCutTest, EndsAtTheEndOfTheSourceWithWhatCame) {
  const CutCase& c = GetParam();
  Gathering g(GifBytes().raw(c.bytes));
  g.gather();
  EXPECT_EQ(g.text(), c.text);
  EXPECT_EQ(g.length(), c.comment_length);
  EXPECT_EQ(g.next_byte(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Truncated, GatherCutTest,
    testing::Values(CutCase{"AfterASubBlock", {3, 'a', 'b', 'c'}, "abc", 3},
                    CutCase{"InsideASubBlock",
                            {3, 'a', 'b', 'c', 9, 'd', 'e'},
                            "abcde",
                            12},
                    CutCase{"BeforeTheFirstSizeByte", {}, "", 0}),
    [](const auto& info) { return info.param.name; });

}  // namespace
