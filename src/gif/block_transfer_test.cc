#include "gif/block_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/plain_console.h"
#include "console/screen_console.h"
#include "platform/real_disk.h"
#include "run/run_state.h"
#include "support/forwarding_disk.h"
#include "support/gif_bytes.h"
#include "support/in_process_run.h"
#include "support/temp_dir.h"

namespace {

using Bytes = GifBytes::Bytes;

/// The real disk, with a record of every write's size and, on request, a
/// failure of the first read (or look ahead) that starts at a given offset
/// of the source, consuming nothing; a look ahead from before that offset
/// shows the bytes up to it, as the disk does before a failing read.
class RecordingDisk : public ForwardingDisk {
 public:
  long read(Handle handle, void* buffer, std::size_t count) override {
    if (fails_now()) return -1;
    long got = ForwardingDisk::read(handle, buffer, count);
    if (got > 0) offset_ += got;
    return got;
  }
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want) override {
    if (fails_now()) return -1;
    long got = ForwardingDisk::peek(handle, data, want);
    if (fail_at_ > offset_ && !failed_) got = std::min(got, fail_at_ - offset_);
    return std::min(got, static_cast<long>(std::max(want, view_size)));
  }
  long skip(Handle handle, std::size_t count) override {
    long got = ForwardingDisk::skip(handle, count);
    if (got > 0) offset_ += got;
    return got;
  }
  long write(Handle handle, const void* buffer, std::size_t count) override {
    writes.push_back(count);
    return ForwardingDisk::write(handle, buffer, count);
  }

  /// Only for a run state's one source, read from its start.
  void fail_read_at(long offset) { fail_at_ = offset; }

  std::vector<std::size_t> writes;
  /// Peeks show no more than this or the bytes wanted, so that the walk
  /// meets the end of what it sees at every place.
  std::size_t view_size = static_cast<std::size_t>(LONG_MAX);

 private:
  bool fails_now() {
    if (offset_ != fail_at_ || failed_) return false;
    failed_ = true;
    return true;
  }

  long offset_ = 0;
  long fail_at_ = -1;
  bool failed_ = false;
};

/// A run state with its buffers as the driver allocates them, a source made
/// from given bytes and, for the create command, a destination.
class TransferTest : public testing::Test {
 protected:
  TransferTest() {
    rs.transfer_buffer =
        static_cast<std::uint8_t*>(std::malloc(kByteBufferSize));
    rs.comment = static_cast<char*>(std::malloc(kCommentBufferSize));
    rs.folded_search_text = static_cast<char*>(std::malloc(kCommentBufferSize));
  }
  ~TransferTest() override {
    if (rs.shandle != -1) disk.close(rs.shandle);
    if (rs.dhandle != -1) disk.close(rs.dhandle);
  }

  /// Opens bytes as the source; with create, also the destination.
  void open(const Bytes& source, bool create = true) {
    rs.shandle = disk.open_read(dir.write("src", str(source)));
    ASSERT_NE(rs.shandle, -1);
    if (create) {
      disk.read_ahead_widely(rs.shandle);  // as open_source has it
      rs.dhandle = disk.create(dir.at("dst"), -1);
      ASSERT_NE(rs.dhandle, -1);
    }
  }
  /// Starts a chain transfer as the walk does: the first size byte is taken
  /// from the chain, the rest stays in the source.
  void open_chain(const Bytes& chain, const Bytes& after = {},
                  bool create = true) {
    rs.block_byte = chain.front();
    Bytes rest(chain.begin() + 1, chain.end());
    rest.insert(rest.end(), after.begin(), after.end());
    open(rest, create);
  }
  /// The destination's bytes, once closed.
  Bytes written() {
    disk.close(rs.dhandle);
    rs.dhandle = -1;
    return to_bytes(dir.read("dst"));
  }
  /// The next byte of the source, or -1 at its end.
  int next_source_byte() {
    std::uint8_t byte;
    return disk.read(rs.shandle, &byte, 1) == 1 ? byte : -1;
  }

  /// Where the walk hands a chain's bytes for the command: the create
  /// command's copy goes to the destination, the others copy nothing.
  GifSink* copy_for_command() {
    return rs.command == Command::kCreate ? &destination : nullptr;
  }

  TempDir dir;
  ScreenConsole screen;
  RecordingDisk disk;
  RunState rs{screen, disk};
  CopyDestination destination{disk, rs, screen, rs.output_name()};
};

Bytes chain_of(const std::vector<int>& sizes) {
  return GifBytes().chain_sizes(sizes).bytes();
}

/// 194 full sub-blocks fill the design's transfer buffer to 49664 bytes; the
/// next one brings it to 49664 + last.
std::vector<int> sizes_reaching(int last) {
  std::vector<int> sizes(194, 255);
  sizes.push_back(last);
  sizes.push_back(10);
  return sizes;
}

TEST_F(TransferTest, FailedReadMidChainKeepsWhatCameBefore) {
  // 195 sub-blocks and the size byte behind them come; the next data read
  // fails.
  Bytes chain = chain_of(sizes_reaching(76));
  open_chain(chain);
  disk.fail_read_at(49741);
  move_rest_of_chain(rs.transfer_parts(), copy_for_command());
  EXPECT_EQ(rs.source_ended, 1);
  // What came, and the size-byte read that follows the failed one.
  EXPECT_EQ(hex(written()),
            hex(Bytes(chain.begin() + 1, chain.begin() + 1 + 49742)));
}

TEST_F(TransferTest, ShortChains) {
  struct {
    const char* name;
    Bytes chain;
    std::vector<std::size_t> writes;
    int eof;
  } cases[] = {
      {"terminator only", {0x00}, {}, 0},
      {"one sub-block of 10", chain_of({10}), {11}, 0},
      {"source ends inside", {10, 'a', 'b', 'c', 'd'}, {4}, 1},
      {"source ends before a size byte", {2, 'a', 'b'}, {2}, 1},
  };
  for (const auto& c : cases) {
    disk.writes.clear();
    // A marker behind a complete chain shows where the transfer stopped.
    open_chain(c.chain, c.eof ? Bytes{} : Bytes{0x3B});
    move_rest_of_chain(rs.transfer_parts(), copy_for_command());
    EXPECT_EQ(disk.writes, c.writes) << c.name;
    EXPECT_EQ(rs.source_ended, c.eof) << c.name;
    EXPECT_EQ(written(), Bytes(c.chain.begin() + 1, c.chain.end())) << c.name;
    if (c.eof == 0) {
      EXPECT_EQ(next_source_byte(), 0x3B) << c.name;
    }
    disk.close(rs.shandle);
  }
}

TEST_F(TransferTest, OtherCommandsReadLongChainsAndWriteNothing) {
  rs.command = Command::kFind;
  open_chain(chain_of(std::vector<int>(400, 255)), {0x3B}, false);
  move_rest_of_chain(rs.transfer_parts(), copy_for_command());
  EXPECT_TRUE(disk.writes.empty());
  EXPECT_EQ(rs.source_ended, 0);
  EXPECT_EQ(next_source_byte(), 0x3B);
}

TEST_F(TransferTest, ChainsLongerThanTheReadBufferWhole) {
  // Sizes that cycle through every length put the sub-blocks' ends at every
  // place of the disk's read-ahead.
  std::vector<int> cycling(9000);
  for (std::size_t i = 0; i < cycling.size(); ++i)
    cycling[i] = 1 + static_cast<int>(i % 255);
  constexpr auto kWhole = static_cast<std::size_t>(LONG_MAX);
  const struct {
    const char* name;
    std::vector<int> sizes;
    Command command;
    std::size_t view_size;
  } cases[] = {
      {"full sub-blocks, create", std::vector<int>(4300, 255), Command::kCreate,
       kWhole},
      {"full sub-blocks, find", std::vector<int>(4300, 255), Command::kFind,
       kWhole},
      {"every length, create", cycling, Command::kCreate, kWhole},
      {"every length, info", cycling, Command::kInfo, kWhole},
      {"every length, create, views as wanted", cycling, Command::kCreate, 0},
      {"every length, find, views of 3", cycling, Command::kFind, 3},
      {"every length, info, views of 1", cycling, Command::kInfo, 1},
  };
  for (const auto& c : cases) {
    disk.writes.clear();
    disk.view_size = c.view_size;
    const std::size_t drawn = screen.transcript().size();
    rs.command = c.command;
    const Bytes chain = chain_of(c.sizes);
    ASSERT_GT(chain.size(), RealDisk::kReadBufferSize) << c.name;
    open_chain(chain, {0x3B}, c.command == Command::kCreate);
    move_rest_of_chain(rs.transfer_parts(), copy_for_command());
    EXPECT_EQ(rs.source_ended, 0) << c.name;
    EXPECT_EQ(next_source_byte(), 0x3B) << c.name;
    EXPECT_EQ(screen.transcript().size() - drawn, c.sizes.size() / 30)
        << c.name;
    if (c.command == Command::kCreate) {
      // The sub-blocks go out straight from the read-ahead, one write for
      // all it holds: a few writes for the whole chain when the disk shows
      // its read-ahead whole, one per sub-block when it shows no more than
      // the walk asks for.
      const std::size_t most_writes =
          c.view_size == kWhole ? chain.size() / (RealDisk::kReadBufferSize / 2)
                                : c.sizes.size();
      EXPECT_GE(disk.writes.size(), 1U) << c.name;
      EXPECT_LE(disk.writes.size(), most_writes) << c.name;
      EXPECT_EQ(written(), Bytes(chain.begin() + 1, chain.end())) << c.name;
    } else {
      EXPECT_TRUE(disk.writes.empty()) << c.name;
    }
    disk.close(rs.shandle);
  }
}

TEST_F(TransferTest, SpinnerTurnsOncePer30SubBlocksInPlace) {
  rs.remembered_x = 10;
  rs.remembered_y = 5;
  struct {
    int sub_blocks;
    const char* drawn_so_far;
    const char* shown;
  } steps[] = {
      {29, "", ""},           {30, "-", "-"},         {120, "-\\|/-", "-"},
      {59, "-\\|/-\\", "\\"}, {30, "-\\|/-\\|", "|"},
  };
  for (const auto& step : steps) {
    open_chain(chain_of(std::vector<int>(step.sub_blocks, 1)));
    move_rest_of_chain(rs.transfer_parts(), copy_for_command());
    EXPECT_EQ(screen.transcript(), step.drawn_so_far) << step.sub_blocks;
    const std::string row = *step.shown ? std::string(9, ' ') + step.shown : "";
    EXPECT_EQ(screen.line(5), row) << step.sub_blocks;
    EXPECT_EQ(rs.remembered_x, 10);
    EXPECT_EQ(rs.remembered_y, 5);
    disk.close(rs.shandle);
    disk.close(rs.dhandle);
    rs.dhandle = -1;
  }
}

TEST(SpinnerAcrossFiles, GoesOnWhereTheLastFileStopped) {
  TempDir dir;
  ScreenConsole screen;
  RealDisk disk;
  const Bytes gif = GifBytes::header()
                        .raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8})
                        .chain_sizes(std::vector<int>(60, 1))
                        .trailer()
                        .bytes();
  dir.write("a.gif", str(gif));
  dir.write("b.gif", str(gif));
  dir.mkdir("out");
  EXPECT_EQ(
      run_picnote({"/c", dir.at("*.gif"), dir.at("out/*.*")}, screen, disk), 0);
  EXPECT_EQ(screen.transcript(),
            "\n\nPICNOTE V1.0\n \nCreating " + dir.at("out/a.gif") + " -\\" +
                " \nCreating " + dir.at("out/b.gif") + " |/ \nDone.\n");
}

TEST(SpinnerAcrossFiles, NeverWrittenOnThePlainFace) {
  TempDir dir;
  const Bytes gif = GifBytes::header()
                        .raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8})
                        .chain_sizes(std::vector<int>(90, 1))
                        .trailer()
                        .bytes();
  dir.write("a.gif", str(gif));
  const std::string log = dir.at("log");
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_NE(fd, -1);
  {
    PlainConsole plain(fd, fd);
    RealDisk disk;
    EXPECT_EQ(
        run_picnote({"/c", dir.at("a.gif"), dir.at("b.gif")}, plain, disk), 0);
  }
  ::close(fd);
  EXPECT_EQ(read_file(log),
            "\n\nPICNOTE V1.0\n \nCreating " + dir.at("b.gif") + "  \nDone.\n");
}

TEST_F(TransferTest, BypassSkipsAChainAndWritesNothing) {
  struct {
    const char* name;
    Bytes source;
    int next;
  } cases[] = {
      {"whole chain", {3, 'a', 'b', 'c', 2, 'd', 'e', 0, 0x3B}, 0x3B},
      {"empty chain", {0, 0x3B}, 0x3B},
      {"source ends inside", {200, 'a', 'b'}, -1},
  };
  for (const auto& c : cases) {
    disk.writes.clear();
    rs.source_ended = false;
    open(c.source);
    bypass_comments(rs.transfer_parts());
    EXPECT_EQ(next_source_byte(), c.next) << c.name;
    EXPECT_EQ(rs.source_ended, 0) << c.name;
    EXPECT_TRUE(disk.writes.empty()) << c.name;
    disk.close(rs.shandle);
    disk.close(rs.dhandle);
    rs.dhandle = -1;
  }
}

TEST_F(TransferTest, ImageDescriptorPackedByte) {
  struct {
    std::uint8_t packed;
    std::uint16_t colrflag, interlaced, colrsize;
    std::int32_t tblsize;
    bool table_follows;
  } cases[] = {
      {0xC0, 0x80, 1, 2, 6, true},  {0x40, 0, 1, 2, 6, false},
      {0x80, 0x80, 0, 2, 6, true},  {0x87, 0x80, 0, 256, 768, true},
      {0x05, 0, 0, 64, 192, false},
  };
  for (const auto& c : cases) {
    Bytes source = {1, 0, 2, 0, 3, 0, 4, 0, c.packed};
    if (c.table_follows) {
      source.insert(source.end(), static_cast<std::size_t>(c.tblsize), 0x3B);
    }
    source.push_back(0x08);  // LZW minimum code size
    source.push_back(0xAA);  // the first byte after the descriptor
    open(source);
    move_image_descriptor(rs.transfer_parts(), &destination);
    const LocalTable table = local_table(c.packed);
    EXPECT_EQ(table.local_table_flag, c.colrflag) << int(c.packed);
    EXPECT_EQ(rs.interlaced, c.interlaced) << int(c.packed);
    EXPECT_EQ(table.local_colors, c.colrsize) << int(c.packed);
    EXPECT_EQ(table.local_table_bytes, c.tblsize) << int(c.packed);
    EXPECT_EQ(next_source_byte(), 0xAA) << int(c.packed);
    source.pop_back();
    EXPECT_EQ(hex(written()), hex(source)) << int(c.packed);
    disk.close(rs.shandle);
  }
}

TEST_F(TransferTest, ShortDescriptorIsWrittenWhole) {
  open({1, 0, 2, 0, 3, 0, 4, 0, 0x81, 7, 7, 7, 7, 7});
  move_image_descriptor(rs.transfer_parts(), &destination);
  Bytes expected = {1, 0, 2, 0, 3, 0, 4, 0, 0x81, 7, 7, 7, 7, 7};
  expected.resize(9 + 12 + 1, 0);  // the rest of the table and the LZW byte
  EXPECT_EQ(hex(written()), hex(expected));
  EXPECT_EQ(disk.writes, (std::vector<std::size_t>{8, 1, 12, 1}));
}

}  // namespace
