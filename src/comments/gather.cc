#include "comments/gather.h"

#include "gif/block_transfer.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

bool CommentChain::next(std::string_view& stretch) {
  std::size_t length = 0;
  while (!ended_ && length + kMaxSubBlock <= kCommentBufferSize) {
    if (!read_source_byte(rs_.transfer_parts()) ||
        rs_.transfer_buffer[0] == 0) {
      ended_ = true;
      break;
    }
    // A sub-block cut short by the end of the source keeps the bytes that
    // came; the next size byte then ends the chain.
    const long got = rs_.disk.read(rs_.shandle, rs_.comment + length,
                                   rs_.transfer_buffer[0]);
    if (got > 0) length += static_cast<std::size_t>(got);
  }
  rs_.comment_length = static_cast<std::int32_t>(length);
  stretch = {rs_.comment, length};
  return length > 0;
}
