/*
 * Lists the regular files ending in .gif, matched by exact case, directly inside the folder the
 * build names, as sorted path strings.
 */
#include "support/corpus.h"

#include <algorithm>
#include <filesystem>

namespace {

/// The .gif files directly in dir, sorted; none when dir is missing.
std::vector<std::filesystem::path> gifs_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With an error code, a folder that cannot be opened gives an empty range instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif") {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  for (const auto& file : gifs_in(PICNOTE_CORPUS_DIR)) {
    files.push_back(file.string());
  }
  return files;
}
