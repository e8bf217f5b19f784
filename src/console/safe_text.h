#pragma once

#include <string>
#include <string_view>

/// Turns bytes from outside into text that is safe to show on a terminal:
/// printable ASCII, CR, LF, TAB and valid UTF-8 pass; other C0 bytes and DEL
/// become ^X (^[ for ESC, ^? for DEL), C1 controls encoded in UTF-8 and bytes
/// that are not valid UTF-8 become \xHH. A UTF-8 sequence may arrive split
/// over several calls: its first bytes are held back until it is complete.
class SafeText {
 public:
  /// Appends the safe form of bytes to out; may hold back an incomplete
  /// UTF-8 sequence at the end.
  void feed(std::string_view bytes, std::string& out);
  /// Appends the safe form of whatever is held back.
  void finish(std::string& out);

 private:
  std::string pending_;
};
