/*
 * Makes a uniquely named directory, resolves relative names against its path and removes the tree
 * on destruction. The stored path ends in a slash, so at() can simply append, and the other file
 * members go through at(). The two free functions take plain paths and show a failed open in their
 * result instead of throwing.
 */
#include "support/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string templ = base + "/picnote-test-XXXXXX";
  // mkdtemp replaces the six X in place, so it gets the string's own writable buffer; afterwards
  // templ holds the real name.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ + "/";
}

TempDir::~TempDir() {
  // With an error_code a failed removal does not throw, which in a destructor would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::at(std::string_view relative) const {
  return path_ + std::string(relative);
}

std::string TempDir::write(std::string_view relative,
                           std::string_view bytes) const {
  std::string full = at(relative);
  // An ofstream creates no directories, so writing "a/b.gif" needs "a" first; existing directories
  // are no error.
  std::filesystem::create_directories(
      std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDir::read(std::string_view relative) const {
  return read_file(at(relative));
}

bool TempDir::exists(std::string_view relative) const {
  return std::filesystem::exists(at(relative));
}

std::string TempDir::names(std::string_view relative) const {
  // Directory iteration has no fixed order, so the set sorts the names; a directory that cannot be
  // opened gives an empty string.
  std::set<std::string> found;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(at(relative), ignored))
    found.insert(entry.path().filename().string());
  std::string joined;
  for (const std::string& name : found)
    joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

void TempDir::mkdir(std::string_view relative) const {
  std::filesystem::create_directories(at(relative));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream all;
  // An empty file inserts nothing and sets failbit on the stream, but str() still returns the
  // empty text.
  all << in.rdbuf();
  return all.str();
}

std::set<std::string> directory_listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}
