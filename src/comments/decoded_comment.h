#pragma once

#include <string>
#include <string_view>

#include "base/charset.h"
#include "comments/gather.h"

/// Reads one comment extension's chain as CommentChain does, handing out
/// its text converted to UTF-8 by the run's --charset (CharsetDecoder), for
/// the commands that show or search the text; files written from comments
/// take CommentChain's bytes as they are. Every stretch handed out holds at
/// least one byte.
class DecodedComment {
 public:
  explicit DecodedComment(const CommentSource& source);

  /// The next stretch of the converted text; false once the chain has ended
  /// and all of its text has been handed out.
  bool next(std::string_view& text);

 private:
  CommentChain chain_;
  CharsetDecoder decoder_;
  std::string scratch_;
  bool finished_ = false;
};
