/*
 * Reads a directory tree into a map sorted by relative path and turns such a map into text, so
 * equal snapshots give equal descriptions.
 */
#include "support/tree_snapshot.h"

#include <filesystem>

#include "support/gif_bytes.h"
#include "support/temp_dir.h"

std::map<std::string, std::string> tree_snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    // Links are tested first because is_directory() follows them and would take a link to a
    // directory for a directory.
    if (entry.is_symlink()) {
      tree[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    } else if (entry.is_directory()) {
      tree[name] = "<directory>";
    } else {
      tree[name] = read_file(entry.path().string());
    }
  }
  return tree;
}

std::string describe_tree(const std::map<std::string, std::string>& tree) {
  std::string text;
  for (const auto& [name, bytes] : tree) {
    text += name + ": ";
    text += bytes.starts_with('<') ? bytes : hex(bytes);
    text += "\n";
  }
  return text;
}
