#pragma once

#include <string_view>

struct RunState;

/// Reads one comment extension's chain, from its first size byte through its
/// terminator (or the end of the source), a stretch at a time: each stretch
/// is as many whole sub-blocks as the comment buffer holds, every byte as it
/// stands. However long the comment, it costs no more memory than that.
class CommentChain {
 public:
  explicit CommentChain(RunState& rs) : rs_(rs) {}

  /// Puts the next stretch of the text into comment and comment_length and
  /// hands it out in stretch; false once the chain has ended.
  bool next(std::string_view& stretch);

 private:
  RunState& rs_;
  bool ended_ = false;
};
