#pragma once

#include <cstdint>

#include "base/fixed_text.h"

/// What a GIF header says of its file, taken anew from each header.
struct GifHeaderFacts {
  /// The header's signature ("GIF") and version ("89a"), as read.
  FixedText<4> signature;
  FixedText<4> version;
  /// The logical screen size.
  std::uint16_t screen_width = 0;
  std::uint16_t screen_height = 0;
  /// The global colour table: 0x80 when there is one, its number of colours,
  /// its size in bytes.
  std::uint16_t global_table_flag = 0;
  std::uint16_t global_colors = 0;
  std::int32_t global_table_bytes = 0;
};

/// Takes the header fields from the 13 header bytes: signature and version
/// (at most three characters each, a zero byte ending them early), logical
/// screen size and the global colour table flag.
void take_header(GifHeaderFacts& facts, const std::uint8_t* header);

/// True when the signature taken is "GIF" without regard to case.
bool has_gif_signature(const GifHeaderFacts& facts);

/// Sets global_colors and global_table_bytes from a packed byte's size bits,
/// whether or not a table is present.
void take_global_table_size(GifHeaderFacts& facts, std::uint8_t packed);
