#include "comments/decoded_comment.h"

#include "run/run_state.h"

DecodedComment::DecodedComment(RunState& rs)
    : chain_(rs), decoder_(rs.charset) {}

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
