#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"

/// What a full walk of one file found, from its header to its trailer or to
/// where it ends. A file that could not be opened or read, or is no GIF,
/// carries only its name and the reason in error.
struct GifRecord {
  std::string file;   ///< The name as opened.
  std::string error;  ///< Empty after a walk; else the reason, or "not a GIF".
  std::string version;       ///< The three version bytes as read.
  std::uint16_t width = 0;   ///< Logical screen width.
  std::uint16_t height = 0;  ///< Logical screen height.
  /// Entries of the global colour table; none when the file has no table.
  std::optional<std::uint16_t> global_colors;
  long images = 0;          ///< Image descriptors met.
  bool interlaced = false;  ///< At least one image is interlaced.
  /// Every comment extension in stream order, all its sub-blocks joined.
  std::vector<std::string> comments;
  /// Each application extension's identifier and authentication code.
  std::vector<std::string> applications;
  bool truncated = false;  ///< The file ended before its trailer.
};

/// The reason given for a file that is shorter than a header or whose
/// signature is not "GIF" (in any case).
inline constexpr std::string_view kNotAGif = "not a GIF";

/// The record of a file that could not be opened or read: file and reason.
GifRecord failed_record(std::string_view file, std::string_view reason);

/// Walks the open source from its first byte, looking at it in place
/// (Disk::peek and Disk::skip), in constant memory apart from the texts it
/// keeps. The walk passes over a zero
/// byte where a block should start, takes any other stray byte as the size
/// byte of a chain, and skips extensions of unknown labels as chains.
GifRecord walk_gif_record(Disk& disk, Handle source, std::string_view file);

/// Opens the file, walks it and closes it.
GifRecord read_gif_record(Disk& disk, std::string_view file);

/// Appends the record as one JSON object and a newline: file, version,
/// width, height, global_colors (null without a table), images, interlaced,
/// comments, applications, truncated; or only file and error.
void append_record_json(std::string& out, const GifRecord& record);
