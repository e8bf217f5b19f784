#pragma once

#include <cstdint>
#include <string_view>

#include "base/charset.h"
#include "gif/block_transfer.h"

/// Where a comment's chain is read from and into: the source, read through
/// the transfer parts, and the comment buffer with the bytes of the stretch
/// in hand.
struct CommentSource {
  TransferParts transfer;
  /// The comment buffer, kCommentBufferSize bytes (gif/gif_layout.h).
  char* comment;
  std::int32_t& comment_length;
  /// How bytes from 0x80 up are read, for the commands that show or search
  /// the text (--charset).
  Charset charset;
};

/// Reads one comment extension's chain, from its first size byte through its
/// terminator (or the end of the source), a stretch at a time: each stretch
/// is as many whole sub-blocks as the comment buffer holds, every byte as it
/// stands. However long the comment, it costs no more memory than that.
class CommentChain {
 public:
  explicit CommentChain(const CommentSource& source) : source_(source) {}

  /// Puts the next stretch of the text into comment and comment_length and
  /// hands it out in stretch; false once the chain has ended.
  bool next(std::string_view& stretch);

 private:
  CommentSource source_;
  bool ended_ = false;
};
