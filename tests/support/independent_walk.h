#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

/// Walks a whole file held in memory by offsets.
Facts walk_in_memory(std::string_view file);
