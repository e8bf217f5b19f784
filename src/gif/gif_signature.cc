#include "gif/gif_signature.h"

#include <cstddef>

#include "base/ascii_case.h"

namespace {

constexpr std::string_view kSignature = "GIF";

}  // namespace

bool begins_with_gif_signature(FileReader& disk, Handle handle) {
  char signature[kSignature.size()] = {};
  std::size_t got = 0;
  while (got < kSignature.size()) {
    const long part =
        disk.read(handle, signature + got, kSignature.size() - got);
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  return equal_ignoring_case(std::string_view(signature, got), kSignature);
}

bool names_gif_file(Disk& disk, std::string_view name) {
  if (disk.entry_kind(name) != EntryKind::kRegular) return false;
  const Handle handle = disk.open_read(name);
  if (handle == -1) return false;
  const bool gif = begins_with_gif_signature(disk, handle);
  disk.close(handle);
  return gif;
}
