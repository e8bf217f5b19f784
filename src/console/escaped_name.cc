#include "console/escaped_name.h"

#include <cstddef>

#include "base/charset.h"

namespace {

/// A C1 control (U+0080 to U+009F), which a terminal obeys as it would an
/// escape sequence.
bool is_c1_control(std::string_view sequence) {
  return sequence.size() == 2 &&
         static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

void append_hex(unsigned char b, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0x0F];
}

}  // namespace

std::string escaped_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (const int length = utf8_sequence_at(name.substr(i));
               length >= 2 && !is_c1_control(name.substr(
                                  i, static_cast<std::size_t>(length)))) {
      // A character of two bytes or more; a control byte is one byte long.
      out.append(name.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      append_hex(b, out);
      ++i;
    }
  }
  return out;
}
