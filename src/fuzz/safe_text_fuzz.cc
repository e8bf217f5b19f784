// The terminal-safe text filter on arbitrary bytes: what it gives out must be
// valid UTF-8 without a control character other than CR, LF and TAB (no
// ESC, no DEL, no C1 control), whatever the input and however it is cut
// into pieces. The first byte sets the size of the pieces (0: one piece).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/safe_text.h"
#include "fuzz/fuzz_harness.h"

namespace {

/// Length of the UTF-8 sequence at text[at] when it is well-formed and
/// shortest-form, its code point in cp; 0 otherwise.
std::size_t decode(std::string_view text, std::size_t at, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || length > text.size() - at) return 0;
  cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[length] || cp > 0x10FFFF) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return length;
}

void expect_safe(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    const std::size_t length = decode(text, at, cp);
    if (length == 0) fuzz::fail("invalid UTF-8 at " + std::to_string(at));
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    if (control && cp != '\r' && cp != '\n' && cp != '\t') {
      fuzz::fail("control character " + std::to_string(cp) + " passed");
    }
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1),
                               size - 1);
  SafeText whole_filter;
  std::string whole;
  whole_filter.feed(bytes, whole);
  whole_filter.finish(whole);
  expect_safe(whole);

  const std::size_t piece = data[0] == 0 ? bytes.size() + 1 : data[0];
  SafeText piece_filter;
  std::string pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    piece_filter.feed(bytes.substr(at, piece), pieces);
  }
  piece_filter.finish(pieces);
  if (pieces != whole) fuzz::fail("pieces give another text than the whole");
  return 0;
}
