/*
 * Pulls stretches from the chain through the decoder until one yields text, then flushes once
 * whatever the decoder still held back.
 */
#include "comments/decoded_comment.h"

DecodedComment::DecodedComment(const CommentSource& source)
    : chain_(source), decoder_(source.charset) {}

bool DecodedComment::next(std::string_view& text) {
  if (finished_) return false;
  for (std::string_view stretch; chain_.next(stretch);) {
    text = decoder_.decode(stretch, scratch_);
    if (!text.empty()) return true;
  }
  finished_ = true;
  text = decoder_.finish(scratch_);
  return !text.empty();
}
