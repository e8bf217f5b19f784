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

/// What an entry is, looked at (when the directory's listing does not
/// tell) through a symbolic link only when links are followed.
mode_t entry_type(int dir_fd, const dirent& entry, Links links) {
  const bool followed = links == Links::kFollowed;
  if (entry.d_type == DT_REG) return S_IFREG;
  if (entry.d_type == DT_DIR) return S_IFDIR;
  if (entry.d_type == DT_LNK && !followed) return S_IFLNK;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return 0;
  struct stat st;
  const int flags = followed ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(dir_fd, entry.d_name, &st, flags) != 0) return 0;
  return st.st_mode & S_IFMT;
}

}  // namespace

void regular_files_in(const std::string& directory, const NameFilter& wanted,
                      Links links, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!wanted(name)) continue;
    if (entry_type(dirfd(dir), *entry, links) == S_IFREG) {
      names.emplace_back(name);
    }
  }
  closedir(dir);
}

bool directories_in(const std::string& directory, Links links,
                    std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (entry_type(dirfd(dir), *entry, links) == S_IFDIR) {
      names.emplace_back(name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

std::vector<std::string> RealDisk::matching_files(std::string_view pattern,
                                                  Links links) {
  // The names of waiting files would be missing from the listing.
  put_batch_in_place();
  return search_directory(
      pattern, [links](const std::string& directory, const NameFilter& wanted,
                       std::vector<std::string>& names) {
        regular_files_in(directory, wanted, links, names);
      });
}

int RealDisk::subdirectories(std::string_view directory,
                             std::vector<std::string>& names, Links links) {
  const std::string path = directory.empty() ? "." : std::string(directory);
  if (directories_in(path, links, names)) return 0;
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
