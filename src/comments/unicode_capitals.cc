#include "comments/unicode_capitals.h"

#include <utf8proc.h>

#include <array>

std::string unicode_capitals(std::string_view text) {
  std::string capitals;
  capitals.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t at = 0;
  while (at < size) {
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + at, size - at, &code);
    if (length <= 0) {
      capitals += text[static_cast<std::size_t>(at++)];
      continue;
    }
    std::array<utf8proc_uint8_t, 4> encoded{};
    const utf8proc_ssize_t written =
        utf8proc_encode_char(utf8proc_toupper(code), encoded.data());
    capitals.append(reinterpret_cast<const char*>(encoded.data()),
                    static_cast<std::size_t>(written));
    at += length;
  }
  return capitals;
}
