#pragma once

#include <array>
#include <cstddef>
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

/// Reads a chain's bytes as they lie in the file, each size byte before its
/// sub-block, up to its terminator (which is left out), a stretch at a time
/// into the comment buffer: the text of an XMP packet is written so.
class ChainWithSizes {
 public:
  explicit ChainWithSizes(const CommentSource& source) : source_(source) {}

  /// Puts the next stretch into comment and hands it out in stretch; false
  /// once the chain has ended.
  bool next(std::string_view& stretch);

 private:
  CommentSource source_;
  bool ended_ = false;
};

/// The first sub-block of a chain (an application extension's identifier,
/// a plain text extension's grid header).
struct FirstBlock {
  std::array<char, 255> bytes{};
  std::size_t size = 0;
  /// False when the chain ended there: a size byte of 0, the end of the
  /// source, or a sub-block cut short by it.
  bool more = false;

  std::string_view view() const { return {bytes.data(), size}; }
};

/// Reads the first sub-block of the chain whose first size byte is next in
/// the source.
FirstBlock read_first_block(const TransferParts& transfer);
