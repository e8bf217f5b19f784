// RealDisk's directory listings: the regular files for the shared search,
// the subdirectories for a walk down a tree; and make_directory.

#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/name_split.h"
#include "platform/real_disk.h"

namespace {

/// True for an entry that is a regular file, following symbolic links.
bool is_regular_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

/// True for an entry that is a directory itself, not a link to one.
bool is_directory_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

void regular_files_in(const std::string& directory, const NameFilter& wanted,
                      std::vector<std::string>& names) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!wanted(name)) continue;
    if (is_regular_entry(dirfd(dir), *entry)) names.emplace_back(name);
  }
  closedir(dir);
}

bool directories_in(const std::string& directory,
                    std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (is_directory_entry(dirfd(dir), *entry)) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

std::vector<std::string> RealDisk::matching_files(std::string_view pattern) {
  // The names of waiting files would be missing from the listing.
  put_batch_in_place();
  return search_directory(pattern, regular_files_in);
}

int RealDisk::subdirectories(std::string_view directory,
                             std::vector<std::string>& names) {
  const std::string path = directory.empty() ? "." : std::string(directory);
  if (directories_in(path, names)) return 0;
  fail(errno);
  return -1;
}

int RealDisk::make_directory(std::string_view name) {
  const char* path = system_name(name);
  if (mkdir(path, 0777) == 0) {
    if (settings_.sync) batch_.add_directory(path);
    return 0;
  }
  const int error = errno;
  struct stat st;
  if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  fail(error);
  return -1;
}
