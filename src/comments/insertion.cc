#include "comments/insertion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gif/block_transfer.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

namespace {

/// Reads the next piece of the text file into bytebuf; bytes the file no
/// longer supplies are zero, so the piece always matches its size byte.
void read_text_piece(RunState& rs, std::size_t count) {
  long got = rs.disk.read(rs.thandle, rs.bytebuf, count);
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  std::memset(rs.bytebuf + have, 0, count - have);
}

void write_piece(RunState& rs, std::size_t count) {
  read_text_piece(rs, count);
  write_dest_byte(rs, static_cast<unsigned>(count));
  write_dest(rs, rs.bytebuf, count);
}

/// Writes the whole comment extension: the text file but its last byte (the
/// Ctrl-Z of an extracted file), in pieces of 255 and one last piece of the
/// rest. Nothing at all when the text file cannot be opened.
void write_comment_extension(RunState& rs) {
  const std::int32_t nbytes = static_cast<std::int32_t>(kMaxSubBlock);
  rs.thandle = rs.disk.open_read(rs.text_file.name());
  if (rs.thandle == -1) {
    rs.report_failed_open("\n\nError opening text file");
    return;
  }
  const long length = std::min<long>(rs.disk.length(rs.thandle),
                                     std::numeric_limits<std::int32_t>::max());
  rs.flen = static_cast<std::int32_t>(length - 1);
  write_dest_byte(rs, static_cast<unsigned>(rs.extint));
  write_dest_byte(rs, static_cast<unsigned>(rs.commlbl));
  while (rs.flen > nbytes) {
    write_piece(rs, static_cast<std::size_t>(nbytes));
    rs.flen -= nbytes;
  }
  if (rs.flen >= 1) write_piece(rs, static_cast<std::size_t>(rs.flen));
  write_dest_byte(rs, 0);
  rs.disk.close(rs.thandle);
}

}  // namespace

void put_comments(RunState& rs) {
  write_comment_extension(rs);
}

void new_comments(RunState& rs) {
  write_comment_extension(rs);
}
