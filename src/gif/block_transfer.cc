#include "gif/block_transfer.h"

#include <cstring>

#include "base/program_exit.h"
#include "console/progress_line.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

namespace {

constexpr int kSubBlocksPerSpin = 30;

}  // namespace

void turn_spinner(RunState& rs) {
  if (rs.con.plain()) return;
  rs.goto_remembered();
  rs.con.printf("%c", kSpinner[rs.spinner_step]);
  rs.spinner_step =
      static_cast<std::int16_t>((rs.spinner_step + 1) % kSpinnerSteps);
}

void disk_full(RunState& rs) {
  rs.con.printf(" \nError writing %s\nDisk is probably full.\n",
                rs.output_name().c_str());
  rs.con.flush();
  throw ProgramExit{1};
}

bool read_source_byte(RunState& rs) {
  return rs.disk.read(rs.shandle, rs.transfer_buffer, 1) == 1;
}

long read_source_full(RunState& rs, void* buffer, std::size_t count) {
  long got = rs.disk.read(rs.shandle, buffer, count);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(static_cast<char*>(buffer) + have, 0, count - have);
  return got;
}

bool read_walk_byte(RunState& rs, std::uint16_t& target) {
  if (!read_source_byte(rs)) {
    rs.source_ended = true;
    return false;
  }
  target = rs.transfer_buffer[0];
  return true;
}

Handle open_source(RunState& rs) {
  return rs.stdin_source ? rs.disk.open_standard_input()
                         : rs.disk.open_read(rs.source_file.name());
}

void close_source(RunState& rs) {
  rs.disk.close(rs.shandle);
  rs.shandle = -1;
}

void write_dest(RunState& rs, const void* buffer, std::size_t count) {
  long written = rs.disk.write(rs.dhandle, buffer, count);
  if (written < 0 || static_cast<std::size_t>(written) != count) disk_full(rs);
}

void write_dest_byte(RunState& rs, unsigned value) {
  std::uint8_t byte = static_cast<std::uint8_t>(value);
  write_dest(rs, &byte, 1);
}

namespace {

/// --progress: bytes of the source's sub-blocks passed; the progress line is
/// drawn again when it is time to.
void count_progress_bytes(RunState& rs, std::size_t bytes) {
  ProgressLine* line = rs.progress_line;
  if (line == nullptr) return;
  if (!line->file_size_known() && rs.shandle != -1) {
    // A pipe tells no size: its line shows the bytes and the rate only.
    const long size = rs.disk.length(rs.shandle);
    line->set_file_size(size > 0 ? static_cast<std::uint64_t>(size) : 0);
  }
  line->add_bytes(bytes);
  line->update();
}

/// One more sub-block passed; every 30th turns the spinner.
void count_sub_block(RunState& rs, int& loop_cnt) {
  if (++loop_cnt == kSubBlocksPerSpin) {
    loop_cnt = 0;
    turn_spinner(rs);
  }
}

/// The create command's transfer by reads through transfer_buffer, from the
/// sub-block of size bytecount on; read_failed when the source just failed
/// where that sub-block starts. It takes over where the source ends or fails
/// inside the chain, so that what comes of a short or failed read stays as
/// it has always been.
void transfer_by_reads(RunState& rs, std::int16_t bytecount, int loop_cnt,
                       bool read_failed) {
  std::int32_t numbytes = 0;
  std::uint8_t* fill = rs.transfer_buffer;
  while (bytecount != 0 && !rs.source_ended) {
    // The sub-block and the size byte behind it come in one read; the
    // bytes, the flushes and the end of the source are as with two.
    const auto wanted = static_cast<std::size_t>(bytecount);
    const long got =
        read_failed ? -1 : rs.disk.read(rs.shandle, fill, wanted + 1);
    read_failed = false;
    if (got < 0) {
      rs.source_ended = true;
      // The size byte is still read after a failed data read.
      if (rs.disk.read(rs.shandle, fill, 1) == 1) {
        ++fill;
        ++numbytes;
      }
    } else {
      const bool has_size = static_cast<std::size_t>(got) == wanted + 1;
      const auto data = static_cast<std::int32_t>(has_size ? wanted : got);
      fill += data;
      numbytes += data;
      if (numbytes > kBufMax) {
        write_dest(rs, rs.transfer_buffer, static_cast<std::size_t>(numbytes));
        // The size byte starts the buffer anew.
        if (has_size) rs.transfer_buffer[0] = *fill;
        fill = rs.transfer_buffer;
        numbytes = 0;
      }
      if (has_size) {
        bytecount = *fill;
        ++fill;
        ++numbytes;
      } else {
        rs.source_ended = true;
      }
    }
    count_sub_block(rs, loop_cnt);
    if (got > 0) count_progress_bytes(rs, static_cast<std::size_t>(got));
  }
  if (numbytes != 0) {
    write_dest(rs, rs.transfer_buffer, static_cast<std::size_t>(numbytes));
  }
}

/// Steps over the rest of the chain in the bytes the source has read ahead,
/// looking at nothing but its size bytes; false when the source ends or
/// fails first. With spinning, every 30th sub-block turns the spinner.
bool pass_chain(RunState& rs, std::int16_t bytecount, bool spinning) {
  int loop_cnt = 0;
  auto data_left = static_cast<std::size_t>(bytecount);
  while (bytecount != 0) {
    const std::uint8_t* data = nullptr;
    const long have = rs.disk.peek(rs.shandle, data);
    if (have <= 0) {
      if (spinning) count_sub_block(rs, loop_cnt);
      return false;
    }
    const auto seen = static_cast<std::size_t>(have);
    std::size_t at = 0;
    while (bytecount != 0 && seen - at > data_left) {
      at += data_left;
      bytecount = data[at++];
      data_left = static_cast<std::size_t>(bytecount);
      if (spinning) count_sub_block(rs, loop_cnt);
    }
    if (bytecount != 0) {
      data_left -= seen - at;
      at = seen;
    }
    rs.disk.skip(rs.shandle, at);
    count_progress_bytes(rs, at);
  }
  return true;
}

/// Copies the rest of the chain to the destination straight from the bytes
/// the source has read ahead: every whole sub-block they hold, with the size
/// byte behind it, goes out in one write, so that the bytes are copied once
/// on their way and the destination grows in large pieces.
void copy_chain_in_place(RunState& rs, std::int16_t bytecount) {
  // The data of the longest sub-block and the size byte behind it: a look
  // that shows fewer bytes and no whole sub-block met the end of the source.
  constexpr std::size_t kLongest = kMaxSubBlock + 1;
  int loop_cnt = 0;
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have = rs.disk.peek(rs.shandle, data, kLongest);
    if (have < 0) {
      transfer_by_reads(rs, bytecount, loop_cnt, true);
      return;
    }
    const auto seen = static_cast<std::size_t>(have);
    std::size_t numbytes = 0;
    while (bytecount != 0 &&
           numbytes + static_cast<std::size_t>(bytecount) < seen) {
      numbytes += static_cast<std::size_t>(bytecount);
      bytecount = data[numbytes++];
      count_sub_block(rs, loop_cnt);
    }
    if (numbytes != 0) write_dest(rs, data, numbytes);
    rs.disk.skip(rs.shandle, numbytes);
    count_progress_bytes(rs, numbytes);
    if (bytecount == 0) return;
    if (numbytes == 0) {
      // The source ends or fails inside this sub-block.
      transfer_by_reads(rs, bytecount, loop_cnt, false);
      return;
    }
  }
}

}  // namespace

void move_rest_of_chain(RunState& rs, bool copy) {
  const auto bytecount = static_cast<std::int16_t>(rs.block_byte);
  rs.source_ended = false;
  if (copy)
    copy_chain_in_place(rs, bytecount);
  else if (!pass_chain(rs, bytecount, true))
    rs.source_ended = true;
}

void move_chain(RunState& rs, bool copy) {
  if (!read_walk_byte(rs, rs.block_byte)) return;
  if (copy) write_dest_byte(rs, rs.block_byte);
  move_rest_of_chain(rs, copy);
}

void bypass_comments(RunState& rs) {
  if (!read_source_byte(rs)) return;
  pass_chain(rs, rs.transfer_buffer[0], false);
}

LocalTable local_table(std::uint8_t packed) {
  LocalTable table;
  table.local_table_flag = packed & kColourTableFlag;
  table.local_colors = colour_entries(packed);
  table.local_table_bytes = 3 * static_cast<std::int32_t>(table.local_colors);
  return table;
}

std::uint8_t move_image_descriptor(RunState& rs, bool copy) {
  read_source_full(rs, rs.transfer_buffer, kImagePositionSize);
  if (copy) write_dest(rs, rs.transfer_buffer, kImagePositionSize);

  read_source_full(rs, rs.transfer_buffer, 1);
  if (copy) write_dest(rs, rs.transfer_buffer, 1);
  const std::uint8_t packed = rs.transfer_buffer[0];
  rs.interlaced = (packed & kInterlaceFlag) != 0;
  const LocalTable table = local_table(packed);
  if (table.local_table_flag == kColourTableFlag) {
    const auto size = static_cast<std::size_t>(table.local_table_bytes);
    read_source_full(rs, rs.transfer_buffer, size);
    if (copy) write_dest(rs, rs.transfer_buffer, size);
  }

  read_source_full(rs, rs.transfer_buffer, 1);
  if (copy) write_dest(rs, rs.transfer_buffer, 1);
  return packed;
}

BlockTransfer::BlockTransfer(RunState& rs) : rs_(rs) {
  rs_.source_ended = false;
}

long BlockTransfer::read_header(std::uint8_t*& header) {
  // The 13 header bytes, with zero bytes where the source ends early; the
  // bytes that came are returned as the disk's read tells them.
  header = rs_.transfer_buffer;
  const long got = read_source_full(rs_, header, kHeaderSize);
  take_header(rs_, header);
  return got;
}

void BlockTransfer::move_global_table(std::uint8_t packed, bool copy) {
  take_global_table_size(rs_, packed);
  if (rs_.global_table_flag != kColourTableFlag) return;
  const auto size = static_cast<std::size_t>(rs_.global_table_bytes);
  read_source_full(rs_, rs_.transfer_buffer, size);
  if (copy) write_dest(rs_, rs_.transfer_buffer, size);
}

bool BlockTransfer::read_byte(std::uint8_t& byte) {
  std::uint16_t value = 0;
  if (!read_walk_byte(rs_, value)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

bool BlockTransfer::ended() const {
  return rs_.source_ended;
}

void BlockTransfer::write(const std::uint8_t* bytes, std::size_t count) {
  write_dest(rs_, bytes, count);
}

std::uint8_t BlockTransfer::move_image_descriptor(bool copy) {
  const bool interlaced_before = rs_.interlaced;
  const std::uint8_t packed = ::move_image_descriptor(rs_, copy);
  rs_.interlaced = rs_.interlaced || interlaced_before;
  return packed;
}

void BlockTransfer::move_chain(bool copy) {
  ::move_chain(rs_, copy);
}

void BlockTransfer::move_rest_of_chain(std::uint8_t first_size, bool copy) {
  rs_.block_byte = first_size;
  ::move_rest_of_chain(rs_, copy);
}

void BlockTransfer::drop_chain() {
  bypass_comments(rs_);
}

bool BlockTransfer::copy_rest_of_source() {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have = rs_.disk.peek(rs_.shandle, data, Disk::kMaxPeek);
    if (have == 0) return true;
    if (have < 0) return false;
    write_dest(rs_, data, static_cast<std::size_t>(have));
    rs_.disk.skip(rs_.shandle, static_cast<std::size_t>(have));
  }
}
