#include "comments/gather.h"

#include "gif/gif_layout.h"

bool CommentChain::next(std::string_view& stretch) {
  const TransferParts& transfer = source_.transfer;
  std::size_t length = 0;
  while (!ended_ && length + kMaxSubBlock <= kCommentBufferSize) {
    if (!read_source_byte(transfer) || transfer.buffer[0] == 0) {
      ended_ = true;
      break;
    }
    // A sub-block cut short by the end of the source keeps the bytes that
    // came; the next size byte then ends the chain.
    const long got = transfer.disk.read(
        transfer.file.shandle, source_.comment + length, transfer.buffer[0]);
    if (got > 0) length += static_cast<std::size_t>(got);
  }
  source_.comment_length = static_cast<std::int32_t>(length);
  stretch = {source_.comment, length};
  return length > 0;
}
