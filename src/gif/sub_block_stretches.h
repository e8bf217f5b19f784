#pragma once

#include <string>
#include <string_view>

#include "gif/gif_layout.h"

/// Gathers a comment's sub-blocks, handed over one at a time as a walk of
/// the file reads them, into the stretches CommentChain reads: as many whole
/// sub-blocks as the comment buffer holds. A CharsetDecoder fed these
/// stretches decides a comment under --charset=auto as it does for /d and
/// /f, whichever way the comment was read. Holds one stretch at most.
class SubBlockStretches {
 public:
  /// Adds sub_block; hands the stretch before it to take when it fills.
  template <typename Take>
  void feed(std::string_view sub_block, Take&& take) {
    if (held_.size() + kMaxSubBlock > kCommentBufferSize) flush(take);
    held_.append(sub_block);
  }
  /// Hands the last stretch to take, if it holds anything.
  template <typename Take>
  void finish(Take&& take) {
    if (!held_.empty()) flush(take);
  }

 private:
  template <typename Take>
  void flush(Take& take) {
    take(std::string_view(held_));
    held_.clear();
  }

  std::string held_;
};
