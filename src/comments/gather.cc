#include "comments/gather.h"

#include <cstring>

#include "gif/block_transfer.h"
#include "run/run_state.h"

namespace {

/// Reads the data of one sub-block into fcomment and ends it with a zero
/// byte; a sub-block cut short by the end of the source keeps the bytes that
/// came.
void read_sub_block(RunState& rs, std::size_t size) {
  long got = rs.disk.read(rs.shandle, rs.fcomment, size);
  rs.fcomment[got > 0 ? static_cast<std::size_t>(got) : 0] = 0;
}

}  // namespace

void gather_comments(RunState& rs) {
  rs.comment[0] = '\0';
  rs.comment_length = 0;
  std::size_t text_length = 0;
  while (read_source_byte(rs) && rs.bytebuf[0] != 0) {
    const std::size_t size = rs.bytebuf[0];
    read_sub_block(rs, size);
    rs.comment_length += static_cast<std::int32_t>(size);
    if (rs.comment_length >= kCommentLimit) {
      rs.comment_length = kCommentLimit;
      continue;
    }
    // Text ends at a zero byte: only the bytes before it are appended.
    const std::size_t taken =
        std::strlen(reinterpret_cast<const char*>(rs.fcomment));
    std::memcpy(rs.comment + text_length, rs.fcomment, taken);
    text_length += taken;
    rs.comment[text_length] = '\0';
  }
}
