/*
 * Checks how CommentChain cuts a chain into stretches and where it leaves the source. Each test
 * builds raw bytes, puts them on a memory disk and drains one or more chains through the Gathering
 * fixture, which also verifies every stretch against the shared comment buffer and length. Reading
 * one more byte afterwards shows whether the chain consumed exactly its own bytes, terminator
 * included.
 */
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

/// Reads the chains at the start of bytes, one CommentChain per chain.
class Gathering {
 public:
  explicit Gathering(const GifBytes& bytes) : rs_(screen_, disk_) {
    rs_.shandle = disk_.open_read(disk_.write("chain", bytes.str()));
  }
  ~Gathering() { disk_.close(rs_.shandle); }

  /// The whole text of the next chain; stretch_sizes() tells how it came.
  std::string gather() {
    std::string text;
    stretches_.clear();
    // A fresh CommentChain starts wherever the source handle stands, so calling gather() again
    // reads the chain that follows the previous one.
    CommentChain chain(rs_.comment_source());
    for (std::string_view stretch; chain.next(stretch);) {
      EXPECT_EQ(stretch.data(), rs_.comment) << "handed out of the buffer";
      EXPECT_EQ(stretch.size(), static_cast<std::size_t>(rs_.comment_length));
      // The text is copied here because the view points into the comment buffer, which the next
      // call to next() overwrites.
      text += stretch;
      stretches_.push_back(stretch.size());
    }
    std::string_view after;
    EXPECT_FALSE(chain.next(after)) << "an ended chain stays ended";
    return text;
  }
  const std::vector<std::size_t>& stretch_sizes() const { return stretches_; }
  /// The byte the source stands at, or -1 at its end.
  int next_byte() {
    // This consumes the byte, so a second call would report the one after it.
    return read_source_byte(rs_.transfer_parts()) ? rs_.transfer_buffer[0] : -1;
  }
  const ScreenConsole& screen() const { return screen_; }

 private:
  // The disk and the screen are declared before the run state because its constructor is given
  // both, and members are initialised in declaration order.
  MemoryDisk disk_;
  ScreenConsole screen_;
  BufferedRunState rs_;
  std::vector<std::size_t> stretches_;
};

std::vector<int> sizes(int count, int size) {
  return std::vector<int>(static_cast<std::size_t>(count), size);
}

// Joins lists of sub-block sizes, so a case can read as a run of equal blocks followed by odd
// ones.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// The stretches of 20561 sub-blocks of 255 bytes (just over 5 MiB).
std::vector<std::size_t> five_mebibytes() {
  // Sixteen full sub-blocks make a stretch of 4080 bytes; 1285 of those use 20560 sub-blocks, and
  // the one left over gives the final 255.
  std::vector<std::size_t> stretches(1285, 4080);
  stretches.push_back(255);
  return stretches;
}

// A stretch goes on while its length is at most 4096 - 255 = 3841. With 3-byte sub-blocks, 3840
// still passes and one more is read, giving 3843; the remaining 719 sub-blocks give 2157. Likewise
// 15 x 255 + 200 = 4025 is past the limit, so the 10-byte sub-block starts a new stretch although
// it would have fitted.
struct ChainCase {
  const char* name;
  std::vector<int> sizes;
  std::vector<std::size_t> stretches;  // bytes of each stretch handed out
};

class GatherStretchTest : public testing::TestWithParam<ChainCase> {};

TEST_P(GatherStretchTest, HandsOutEveryByteInWholeSubBlocks) {
  const ChainCase& c = GetParam();
  Gathering g(GifBytes().chain_sizes(c.sizes, 'q').raw({0x3B}));
  std::size_t total = 0;
  for (int size : c.sizes) total += static_cast<std::size_t>(size);
  EXPECT_EQ(g.gather(), std::string(total, 'q'));
  EXPECT_EQ(g.stretch_sizes(), c.stretches);
  EXPECT_EQ(g.next_byte(), 0x3B) << "the chain is read through its terminator";
  EXPECT_EQ(g.screen().transcript(), "") << "gathering prints nothing";
}

// The buffer holds 4096 bytes: a stretch takes sub-blocks while one of full
// size still fits behind them.
INSTANTIATE_TEST_SUITE_P(
    Chains, GatherStretchTest,
    testing::Values(
        ChainCase{"Empty", {}, {}}, ChainCase{"OneSubBlock", {7}, {7}},
        ChainCase{
            "AddsUpTo4000", sizes(15, 255) + std::vector<int>{175}, {4000}},
        ChainCase{"SixteenOf255", sizes(16, 255), {4080}},
        ChainCase{"SeventeenOf255", sizes(17, 255), {4080, 255}},
        ChainCase{"FifteenOf255Then200Then10",
                  sizes(15, 255) + std::vector<int>{200, 10},
                  {4025, 10}},
        ChainCase{"ManySmallOnes", sizes(2000, 3), {3843, 2157}},
        ChainCase{"OverFiveMebibytes", sizes(20561, 255), five_mebibytes()}),
    [](const auto& info) { return info.param.name; });

// A zero ends the chain only where a size byte is expected; inside the five-byte sub-block it is
// data. The expected string needs its explicit length of 7, or it would stop at that zero.
TEST(Gather, ZeroBytesAreTextLikeAnyOther) {
  Gathering g(
      GifBytes().raw({5, 'a', 'b', 0, 'c', 'd', 2, 'e', 'f', 0}).raw({0x3B}));
  EXPECT_EQ(g.gather(), std::string("ab\0cdef", 7));
  EXPECT_EQ(g.next_byte(), 0x3B);
}

// The second text is shorter than the first, so bytes left in the buffer from the first would show
// up if the length were not set anew.
TEST(Gather, SecondCommentHoldsOnlyItsOwnText) {
  Gathering g(GifBytes().chain("first one").chain("two").raw({0x3B}));
  EXPECT_EQ(g.gather(), "first one");
  EXPECT_EQ(g.gather(), "two");
  EXPECT_EQ(g.next_byte(), 0x3B);
}

TEST(Gather, BytesPassUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  Gathering g(GifBytes().chain(all + "\r\n\r"));
  EXPECT_EQ(g.gather(), all + "\r\n\r");
}

struct CutCase {
  const char* name;
  GifBytes::Bytes bytes;
  std::string text;
};

class GatherCutTest : public testing::TestWithParam<CutCase> {};

// In the middle case the size byte promises 9 bytes but only two follow. Those two are kept, and
// the failed read of the next size byte ends the chain.
TEST_P(GatherCutTest, EndsAtTheEndOfTheSourceWithWhatCame) {
  const CutCase& c = GetParam();
  Gathering g(GifBytes().raw(c.bytes));
  EXPECT_EQ(g.gather(), c.text);
  EXPECT_EQ(g.next_byte(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Truncated, GatherCutTest,
    testing::Values(
        CutCase{"AfterASubBlock", {3, 'a', 'b', 'c'}, "abc"},
        CutCase{"InsideASubBlock", {3, 'a', 'b', 'c', 9, 'd', 'e'}, "abcde"},
        CutCase{"BeforeTheFirstSizeByte", {}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
