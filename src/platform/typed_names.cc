#include "platform/typed_names.h"

#include "platform/name_split.h"

namespace {

/// Appended, as the source slot appends it, to a name without an extension.
constexpr std::string_view kAppendedExtension = ".GIF";

bool is_there(Directories& disk, std::string_view name) {
  return disk.entry_kind(name) != EntryKind::kMissing;
}

}  // namespace

std::string typed_name_on_disk(Directories& disk, std::string_view typed) {
  if (typed.find('\\') == std::string_view::npos) return std::string(typed);
  if (is_there(disk, typed)) return std::string(typed);
  if (split_name(typed).extension.empty() &&
      is_there(disk, std::string(typed) + std::string(kAppendedExtension))) {
    return std::string(typed);
  }
  return fs_path(typed);
}
