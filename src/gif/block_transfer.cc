#include "gif/block_transfer.h"

#include <cstring>

#include "base/program_exit.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

namespace {

constexpr int kSubBlocksPerSpin = 30;

bool creating(const RunState& rs) {
  return rs.commfunc == kCreate;
}

/// One step of the progress spinner at the remembered cursor.
void turn_spinner(RunState& rs) {
  if (rs.con.plain()) return;
  rs.goto_remembered();
  rs.con.printf("%c", rs.spinner[rs.spinpos]);
  rs.spinpos = static_cast<std::int16_t>((rs.spinpos + 1) % 4);
}

}  // namespace

void disk_full(RunState& rs) {
  rs.con.printf(" \nError writing %s\nDisk is probably full.\n",
                rs.dest_file.c_str());
  rs.con.flush();
  throw ProgramExit{1};
}

bool read_source_byte(RunState& rs) {
  return rs.disk.read(rs.shandle, rs.bytebuf, 1) == 1;
}

long read_source_full(RunState& rs, void* buffer, std::size_t count) {
  long got = rs.disk.read(rs.shandle, buffer, count);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(static_cast<char*>(buffer) + have, 0, count - have);
  return got;
}

bool read_walk_byte(RunState& rs, std::uint16_t& target) {
  if (!read_source_byte(rs)) {
    rs._eof = 1;
    return false;
  }
  target = rs.bytebuf[0];
  return true;
}

Handle open_source(RunState& rs) {
  if (rs.stdin_source != 0) return rs.disk.open_standard_input();
  return rs.disk.open_read(rs.source_file.name());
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

void close_dest(RunState& rs) {
  Handle handle = rs.dhandle;
  rs.dhandle = -1;
  // In place, a copy that is the source byte for byte leaves it untouched.
  const int closed = rs.in_place != 0 ? rs.disk.close_unless_same(handle)
                                      : rs.disk.close(handle);
  if (closed != 0) disk_full(rs);
}

void next_blk(RunState& rs) {
  rs.bytecount = static_cast<std::int16_t>(rs.blockid);
  std::uint8_t* fill = rs.bytebuf;
  std::int32_t numbytes = 0;
  int loop_cnt = 0;
  rs._eof = 0;
  while (rs.bytecount != 0 && rs._eof == 0) {
    // The sub-block and the size byte behind it come in one read; the
    // bytes, the flushes and the end of the source are as with two.
    const auto wanted = static_cast<std::size_t>(rs.bytecount);
    const long got = rs.disk.read(rs.shandle, fill, wanted + 1);
    if (got < 0) {
      rs._eof = 1;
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
      if (numbytes > rs.buf_max) {
        if (creating(rs)) {
          write_dest(rs, rs.bytebuf, static_cast<std::size_t>(numbytes));
        }
        // The size byte starts the buffer anew.
        if (has_size) rs.bytebuf[0] = *fill;
        fill = rs.bytebuf;
        numbytes = 0;
      }
      if (has_size) {
        rs.bytecount = *fill;
        ++fill;
        ++numbytes;
      } else {
        rs._eof = 1;
      }
    }
    if (++loop_cnt == kSubBlocksPerSpin) {
      loop_cnt = 0;
      turn_spinner(rs);
    }
  }
  if (creating(rs) && numbytes != 0) {
    write_dest(rs, rs.bytebuf, static_cast<std::size_t>(numbytes));
  }
}

void bypass_comments(RunState& rs) {
  while (read_source_byte(rs) && rs.bytebuf[0] != 0) {
    rs.disk.read(rs.shandle, rs.fcomment, rs.bytebuf[0]);
  }
}

void image_desc(RunState& rs) {
  read_source_full(rs, rs.bytebuf, kImagePositionSize);
  if (creating(rs)) write_dest(rs, rs.bytebuf, kImagePositionSize);

  read_source_full(rs, rs.bytebuf, 1);
  if (creating(rs)) write_dest(rs, rs.bytebuf, 1);
  const std::uint8_t packed = rs.bytebuf[0];
  rs.l_colrflag = packed & kColourTableFlag;
  rs.interlaced = (packed & kInterlaceFlag) ? 1 : 0;
  rs.l_colrsize = colour_entries(packed);
  rs.l_tblsize = 3 * static_cast<std::int32_t>(rs.l_colrsize);

  if (rs.l_colrflag == kColourTableFlag) {
    const auto size = static_cast<std::size_t>(rs.l_tblsize);
    read_source_full(rs, rs.bytebuf, size);
    if (creating(rs)) write_dest(rs, rs.bytebuf, size);
  }

  read_source_full(rs, rs.bytebuf, 1);
  if (creating(rs)) write_dest(rs, rs.bytebuf, 1);
}
