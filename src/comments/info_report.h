#pragma once

#include <cstdint>
#include <string_view>

#include "console/placed_console.h"
#include "gif/gif_header.h"
#include "platform/name_split.h"

/// What the info command's entry of a scanned file is made from, and the
/// run's count of the files a search string found.
struct InfoEntry {
  PlacedConsole screen;
  /// The search string (the destination slot, in capitals); empty for the
  /// full listing.
  std::string_view search_text;
  const PathText& source_file;
  const GifHeaderFacts& header;
  /// Some image is interlaced; the file has a comment.
  bool interlaced;
  bool has_comment;
  std::int32_t& foundcount;
};

/// True when the size text (width, "X", height) holds search_text.
bool size_text_holds(std::string_view search_text, std::uint16_t width,
                     std::uint16_t height);

/// The info command's entry of a scanned file: every file in the full
/// listing, or with a search string only a file whose size text (width, "X",
/// height) contains it, which is counted.
void print_info_entry(const InfoEntry& entry);
