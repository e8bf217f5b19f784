#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One image, with the graphic control before it (defaults without one).
struct FrameFacts {
  unsigned left = 0;
  unsigned top = 0;
  unsigned width = 0;
  unsigned height = 0;
  bool interlaced = false;
  std::optional<unsigned> local_colors;
  unsigned delay_cs = 0;
  unsigned disposal = 0;
  std::optional<unsigned> transparent_index;
  bool user_input = false;
};

/// What a walk over a whole GIF file held in memory finds, written apart
/// from the program's own walk so that the two check each other; the fields
/// of a record.
struct Facts {
  bool gif = false;
  std::string version;
  unsigned width = 0;
  unsigned height = 0;
  std::optional<unsigned> global_colors;
  long images = 0;
  bool interlaced = false;
  std::vector<std::string> comments;
  std::vector<std::string> applications;
  bool truncated = true;
  /// Bytes up to and with the trailer; the whole file when it has none.
  std::size_t trailer_end = 0;
  std::vector<FrameFacts> frames;
  std::optional<unsigned> loop_count;
  unsigned background_index = 0;
  unsigned aspect = 0;
  std::optional<std::string> xmp;
  std::optional<std::size_t> icc_profile;
  std::vector<std::string> plain_texts;
};

/// Walks a whole file held in memory by offsets.
Facts walk_in_memory(std::string_view file);

/// One extension of a file, as the walk by offsets finds it: where it
/// starts (its 0x21), its bytes up to and with its terminator, its label,
/// and for an application extension the bytes of its first sub-block.
struct ExtensionSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
  unsigned label = 0;
  std::string identifier;
};

/// The extensions of a whole file held in memory, in file order, walked by
/// offsets apart from the program's walk; those of a file that ends before
/// its trailer up to the last whole one.
std::vector<ExtensionSpan> extension_spans(std::string_view file);
