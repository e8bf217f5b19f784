#include "gif/block_transfer.h"

#include <cstring>

#include "base/program_exit.h"
#include "console/progress_line.h"
#include "gif/destination_count.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"

namespace {

constexpr int kSubBlocksPerSpin = 30;

/// Counts the bytes a read or a step of the source passed (nothing for a
/// failed one).
void count_source_bytes(const TransferParts& parts, long passed) {
  if (passed > 0)
    parts.file.source_offset += static_cast<std::uint64_t>(passed);
}

}  // namespace

void turn_spinner(const PlacedConsole& screen) {
  if (screen.con.plain()) return;
  screen.goto_remembered();
  std::int16_t& step = screen.cursor.spinner_step;
  screen.con.printf("%c", kSpinner[step]);
  step = static_cast<std::int16_t>((step + 1) % kSpinnerSteps);
}

void write_failed(Console& con, const PathText& output_name, int error) {
  if (ProgramExit{1, error}.out_of_room()) {
    con.printf(" \nError writing %s\nDisk is probably full.\n",
               output_name.c_str());
  } else {
    con.printf(" \nError writing %s\n%s.\n", output_name.c_str(),
               std::strerror(error));
  }
  con.flush();
  throw ProgramExit{1, error};
}

bool read_source_byte(const TransferParts& parts) {
  const long got = parts.disk.read(parts.file.shandle, parts.buffer, 1);
  count_source_bytes(parts, got);
  return got == 1;
}

long read_source_full(const TransferParts& parts, void* buffer,
                      std::size_t count) {
  long got = parts.disk.read(parts.file.shandle, buffer, count);
  count_source_bytes(parts, got);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(static_cast<char*>(buffer) + have, 0, count - have);
  return got;
}

bool read_walk_byte(const TransferParts& parts, std::uint16_t& target) {
  if (!read_source_byte(parts)) {
    parts.file.source_ended = true;
    return false;
  }
  target = parts.buffer[0];
  return true;
}

Handle open_source(FileReader& disk, std::string_view name,
                   bool from_standard_input) {
  return from_standard_input ? disk.open_standard_input()
                             : disk.open_read(name);
}

void close_source(FileReader& disk, Handle& source) {
  disk.close(source);
  source = -1;
}

void CopyDestination::write(const std::uint8_t* bytes, std::size_t count) {
  if (file_.dry_run_count != nullptr) {
    file_.dry_run_count->take(bytes, count);
    return;
  }
  const long written = disk_.write(file_.dhandle, bytes, count);
  if (written >= 0 && static_cast<std::size_t>(written) == count) return;
  // A write that falls short without failing has run out of room.
  write_failed(con_, output_name_, written < 0 ? disk_.last_error_number() : 0);
}

namespace {

/// --progress: bytes of the source's sub-blocks passed; the progress line is
/// drawn again when it is time to.
void count_progress_bytes(const TransferParts& parts, std::size_t bytes) {
  ProgressLine* line = parts.progress_line;
  if (line == nullptr) return;
  if (!line->file_size_known() && parts.file.shandle != -1) {
    // A pipe tells no size: its line shows the bytes and the rate only.
    const long size = parts.disk.length(parts.file.shandle);
    line->set_file_size(size > 0 ? static_cast<std::uint64_t>(size) : 0);
  }
  line->add_bytes(bytes);
  line->update();
}

/// One more sub-block passed; every 30th turns the spinner.
void count_sub_block(const TransferParts& parts, int& loop_cnt) {
  if (++loop_cnt == kSubBlocksPerSpin) {
    loop_cnt = 0;
    turn_spinner(parts.screen);
  }
}

/// The create command's transfer by reads through transfer_buffer, from the
/// sub-block of size bytecount on; read_failed when the source just failed
/// where that sub-block starts. It takes over where the source ends or fails
/// inside the chain, so that what comes of a short or failed read stays as
/// it has always been.
void transfer_by_reads(const TransferParts& parts, GifSink& copy,
                       std::int16_t bytecount, int loop_cnt, bool read_failed) {
  std::int32_t numbytes = 0;
  std::uint8_t* fill = parts.buffer;
  while (bytecount != 0 && !parts.file.source_ended) {
    // The sub-block and the size byte behind it come in one read; the
    // bytes, the flushes and the end of the source are as with two.
    const auto wanted = static_cast<std::size_t>(bytecount);
    const long got =
        read_failed ? -1
                    : parts.disk.read(parts.file.shandle, fill, wanted + 1);
    read_failed = false;
    count_source_bytes(parts, got);
    if (got < 0) {
      parts.file.source_ended = true;
      // The size byte is still read after a failed data read.
      if (parts.disk.read(parts.file.shandle, fill, 1) == 1) {
        count_source_bytes(parts, 1);
        ++fill;
        ++numbytes;
      }
    } else {
      const bool has_size = static_cast<std::size_t>(got) == wanted + 1;
      const auto data = static_cast<std::int32_t>(has_size ? wanted : got);
      fill += data;
      numbytes += data;
      if (numbytes > kBufMax) {
        copy.write(parts.buffer, static_cast<std::size_t>(numbytes));
        // The size byte starts the buffer anew.
        if (has_size) parts.buffer[0] = *fill;
        fill = parts.buffer;
        numbytes = 0;
      }
      if (has_size) {
        bytecount = *fill;
        ++fill;
        ++numbytes;
      } else {
        parts.file.source_ended = true;
      }
    }
    count_sub_block(parts, loop_cnt);
    if (got > 0) count_progress_bytes(parts, static_cast<std::size_t>(got));
  }
  if (numbytes != 0) {
    copy.write(parts.buffer, static_cast<std::size_t>(numbytes));
  }
}

/// Steps over the rest of the chain in the bytes the source has read ahead,
/// looking at nothing but its size bytes; false when the source ends or
/// fails first. With spinning, every 30th sub-block turns the spinner.
bool pass_chain(const TransferParts& parts, std::int16_t bytecount,
                bool spinning) {
  const Handle source = parts.file.shandle;
  int loop_cnt = 0;
  auto data_left = static_cast<std::size_t>(bytecount);
  while (bytecount != 0) {
    const std::uint8_t* data = nullptr;
    const long have = parts.disk.peek(source, data);
    if (have <= 0) {
      if (spinning) count_sub_block(parts, loop_cnt);
      return false;
    }
    const auto seen = static_cast<std::size_t>(have);
    std::size_t at = 0;
    while (bytecount != 0 && seen - at > data_left) {
      at += data_left;
      bytecount = data[at++];
      data_left = static_cast<std::size_t>(bytecount);
      if (spinning) count_sub_block(parts, loop_cnt);
    }
    if (bytecount != 0) {
      data_left -= seen - at;
      at = seen;
    }
    parts.disk.skip(source, at);
    count_source_bytes(parts, static_cast<long>(at));
    count_progress_bytes(parts, at);
  }
  return true;
}

/// Copies the rest of the chain to the destination straight from the bytes
/// the source has read ahead: every whole sub-block they hold, with the size
/// byte behind it, goes out in one write, so that the bytes are copied once
/// on their way and the destination grows in large pieces.
void copy_chain_in_place(const TransferParts& parts, GifSink& copy,
                         std::int16_t bytecount) {
  // The data of the longest sub-block and the size byte behind it: a look
  // that shows fewer bytes and no whole sub-block met the end of the source.
  constexpr std::size_t kLongest = kMaxSubBlock + 1;
  const Handle source = parts.file.shandle;
  int loop_cnt = 0;
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have = parts.disk.peek(source, data, kLongest);
    if (have < 0) {
      transfer_by_reads(parts, copy, bytecount, loop_cnt, true);
      return;
    }
    const auto seen = static_cast<std::size_t>(have);
    std::size_t numbytes = 0;
    while (bytecount != 0 &&
           numbytes + static_cast<std::size_t>(bytecount) < seen) {
      numbytes += static_cast<std::size_t>(bytecount);
      bytecount = data[numbytes++];
      count_sub_block(parts, loop_cnt);
    }
    if (numbytes != 0) copy.write(data, numbytes);
    parts.disk.skip(source, numbytes);
    count_source_bytes(parts, static_cast<long>(numbytes));
    count_progress_bytes(parts, numbytes);
    if (bytecount == 0) return;
    if (numbytes == 0) {
      // The source ends or fails inside this sub-block.
      transfer_by_reads(parts, copy, bytecount, loop_cnt, false);
      return;
    }
  }
}

}  // namespace

void move_rest_of_chain(const TransferParts& parts, GifSink* copy) {
  const auto bytecount = static_cast<std::int16_t>(parts.file.block_byte);
  parts.file.source_ended = false;
  if (copy != nullptr)
    copy_chain_in_place(parts, *copy, bytecount);
  else if (!pass_chain(parts, bytecount, true))
    parts.file.source_ended = true;
}

void move_chain(const TransferParts& parts, GifSink* copy) {
  if (!read_walk_byte(parts, parts.file.block_byte)) return;
  if (copy != nullptr)
    copy->write_byte(static_cast<std::uint8_t>(parts.file.block_byte));
  move_rest_of_chain(parts, copy);
}

void bypass_comments(const TransferParts& parts) {
  if (!read_source_byte(parts)) return;
  pass_chain(parts, parts.buffer[0], false);
}

LocalTable local_table(std::uint8_t packed) {
  LocalTable table;
  table.local_table_flag = packed & kColourTableFlag;
  table.local_colors = colour_entries(packed);
  table.local_table_bytes = 3 * static_cast<std::int32_t>(table.local_colors);
  return table;
}

std::uint8_t move_image_descriptor(const TransferParts& parts, GifSink* copy) {
  read_source_full(parts, parts.buffer, kImagePositionSize);
  if (copy != nullptr) copy->write(parts.buffer, kImagePositionSize);

  read_source_full(parts, parts.buffer, 1);
  if (copy != nullptr) copy->write(parts.buffer, 1);
  const std::uint8_t packed = parts.buffer[0];
  parts.file.interlaced = (packed & kInterlaceFlag) != 0;
  const LocalTable table = local_table(packed);
  if (table.local_table_flag == kColourTableFlag) {
    const auto size = static_cast<std::size_t>(table.local_table_bytes);
    read_source_full(parts, parts.buffer, size);
    if (copy != nullptr) copy->write(parts.buffer, size);
  }

  read_source_full(parts, parts.buffer, 1);
  if (copy != nullptr) copy->write(parts.buffer, 1);
  return packed;
}

BlockTransfer::BlockTransfer(const TransferParts& parts, GifHeaderFacts& facts)
    : parts_(parts), facts_(facts) {
  parts_.file.source_ended = false;
  parts_.file.source_offset = 0;
}

long BlockTransfer::read_header(std::uint8_t*& header) {
  // The 13 header bytes, with zero bytes where the source ends early; the
  // bytes that came are returned as the disk's read tells them.
  header = parts_.buffer;
  const long got = read_source_full(parts_, header, kHeaderSize);
  take_header(facts_, header);
  return got;
}

void BlockTransfer::move_global_table(std::uint8_t packed, GifSink* copy) {
  take_global_table_size(facts_, packed);
  if (facts_.global_table_flag != kColourTableFlag) return;
  const auto size = static_cast<std::size_t>(facts_.global_table_bytes);
  read_source_full(parts_, parts_.buffer, size);
  if (copy != nullptr) copy->write(parts_.buffer, size);
}

bool BlockTransfer::read_byte(std::uint8_t& byte) {
  std::uint16_t value = 0;
  if (!read_walk_byte(parts_, value)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

bool BlockTransfer::ended() const {
  return parts_.file.source_ended;
}

std::uint8_t BlockTransfer::move_image_descriptor(GifSink* copy) {
  const bool interlaced_before = parts_.file.interlaced;
  const std::uint8_t packed = ::move_image_descriptor(parts_, copy);
  parts_.file.interlaced = parts_.file.interlaced || interlaced_before;
  return packed;
}

void BlockTransfer::move_chain(GifSink* copy) {
  ::move_chain(parts_, copy);
}

void BlockTransfer::move_rest_of_chain(std::uint8_t first_size, GifSink* copy) {
  parts_.file.block_byte = first_size;
  ::move_rest_of_chain(parts_, copy);
}

void BlockTransfer::drop_chain() {
  bypass_comments(parts_);
}

bool BlockTransfer::copy_rest_of_source(GifSink& copy) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have =
        parts_.disk.peek(parts_.file.shandle, data, FileReader::kMaxPeek);
    if (have == 0) return true;
    if (have < 0) return false;
    copy.write(data, static_cast<std::size_t>(have));
    parts_.disk.skip(parts_.file.shandle, static_cast<std::size_t>(have));
    count_source_bytes(parts_, have);
  }
}

std::uint64_t BlockTransfer::offset() const {
  return parts_.file.source_offset;
}
