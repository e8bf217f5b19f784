/*
 * Decodes raw GIF header bytes into GifHeaderFacts in two steps: take_header leaves the colour
 * count and table bytes as they were, and take_global_table_size sets them from the packed byte.
 */
#include "gif/gif_header.h"

#include <string_view>

#include "base/ascii_case.h"
#include "gif/gif_layout.h"

namespace {

/// A three-character header field; a zero byte ends it early.
std::string_view header_text(const std::uint8_t* bytes) {
  const char* text = reinterpret_cast<const char*>(bytes);
  std::size_t length = 0;
  while (length < 3 && text[length] != '\0') ++length;
  // The view points into the caller's header bytes, with no zero byte guaranteed behind it.
  return {text, length};
}

}  // namespace

void take_header(GifHeaderFacts& facts, const std::uint8_t* header) {
  facts.signature.assign(header_text(header + kSignatureOffset));
  facts.version.assign(header_text(header + kVersionOffset));
  facts.screen_width = read_le16(header + kWidthOffset);
  facts.screen_height = read_le16(header + kHeightOffset);
  facts.global_table_flag = header[kPackedOffset] & kColourTableFlag;
}

bool has_gif_signature(const GifHeaderFacts& facts) {
  return equal_ignoring_case(facts.signature.view(), "GIF");
}

void take_global_table_size(GifHeaderFacts& facts, std::uint8_t packed) {
  facts.global_colors = colour_entries(packed);
  // Three bytes per colour: size bits of 7 give 256 colours, so 768 bytes.
  facts.global_table_bytes = 3 * static_cast<std::int32_t>(facts.global_colors);
}
