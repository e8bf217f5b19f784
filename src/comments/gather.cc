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

bool ChainWithSizes::next(std::string_view& stretch) {
  const TransferParts& transfer = source_.transfer;
  std::size_t length = 0;
  while (!ended_ && length + 1 + kMaxSubBlock <= kCommentBufferSize) {
    if (!read_source_byte(transfer) || transfer.buffer[0] == 0) {
      ended_ = true;
      break;
    }
    const std::uint8_t size = transfer.buffer[0];
    source_.comment[length++] = static_cast<char>(size);
    const long got = transfer.disk.read(transfer.file.shandle,
                                        source_.comment + length, size);
    if (got > 0) length += static_cast<std::size_t>(got);
    if (got < size) ended_ = true;
  }
  source_.comment_length = static_cast<std::int32_t>(length);
  stretch = {source_.comment, length};
  return length > 0;
}

FirstBlock read_first_block(const TransferParts& transfer) {
  FirstBlock block;
  if (!read_source_byte(transfer) || transfer.buffer[0] == 0) return block;
  const std::uint8_t size = transfer.buffer[0];
  const long got =
      transfer.disk.read(transfer.file.shandle, block.bytes.data(), size);
  block.size = got > 0 ? static_cast<std::size_t>(got) : 0;
  block.more = block.size == size;
  return block;
}
