// RealDisk's resolve_case, with the index of a directory's names that
// spares it rereading the directory for every name.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "base/ascii_case.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"

using namespace real_disk_detail;

namespace {

/// The one entry of directory whose name equals wanted without regard to
/// case; empty when there is none or more than one.
std::string only_case_blind_match(const std::string& directory,
                                  std::string_view wanted) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return {};
  std::string found;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (equal_ignoring_case(name, wanted) && ++count == 1) found = name;
  }
  closedir(dir);
  return count == 1 ? found : std::string{};
}

/// A hash of a name's ASCII capitals (FNV-1a): names equal without regard
/// to case hash alike.
std::uint64_t hash_ignoring_case(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(ascii_upper(c));
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

/// Time stamps step more coarsely than by a nanosecond (by two seconds on
/// FAT): a directory changed less than this before it was read may change
/// again under the same stamp.
constexpr long long kStampSlackNs = 2'100'000'000LL;

bool same_stamp(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool older_than(const timespec& stamp, const timespec& now) {
  const long long a = stamp.tv_sec * 1'000'000'000LL + stamp.tv_nsec;
  const long long b = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
  return a + kStampSlackNs < b;
}

/// True when the index was taken of the directory st describes, as it is
/// now: the change time moves with every entry added or taken away, and no
/// one can set it back.
bool describes(const auto& index, const struct stat& st) {
  return !index.directory.empty() && index.device == st.st_dev &&
         index.inode == st.st_ino && same_stamp(index.modified, st.st_mtim) &&
         same_stamp(index.changed, st.st_ctim);
}

/// The directory of a path as stat takes it.
std::string directory_or_here(const std::string& path) {
  std::string directory = directory_of(path);
  return directory.empty() ? "." : directory;
}

}  // namespace

bool RealDisk::case_index_current(const std::string& path) {
  // Named otherwise, the folder is taken for another one: the index then
  // goes stale and the next look reads the folder again.
  const std::string directory = directory_or_here(path);
  struct stat st {};
  return directory == case_index_.directory &&
         stat(directory.c_str(), &st) == 0 && describes(case_index_, st);
}

void RealDisk::case_index_follow(const std::string& path, bool was_current) {
  if (!was_current) return;
  struct stat st {};
  if (stat(directory_or_here(path).c_str(), &st) != 0) {
    case_index_.directory.clear();
    return;
  }
  // A name taken away may stay in the index: it costs one needless look.
  auto& hashes = case_index_.hashes;
  const std::uint64_t hash =
      hash_ignoring_case(std::string_view(path).substr(final_start(path)));
  hashes.insert(std::upper_bound(hashes.begin(), hashes.end(), hash), hash);
  case_index_.modified = st.st_mtim;
  case_index_.changed = st.st_ctim;
}

bool RealDisk::may_match_ignoring_case(const std::string& directory,
                                       std::string_view wanted) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) return false;
  CaseIndex& index = case_index_;
  const bool kept = index.directory == directory && describes(index, st);
  if (!kept) {
    index.directory.clear();
    index.hashes.clear();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A directory changed just now is read afresh at every look.
    if (!older_than(st.st_ctim, now)) return true;
    DIR* dir = opendir(directory.c_str());
    if (!dir) return true;
    while (const dirent* entry = readdir(dir))
      index.hashes.push_back(hash_ignoring_case(entry->d_name));
    closedir(dir);
    std::sort(index.hashes.begin(), index.hashes.end());
    index.directory = directory;
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.modified = st.st_mtim;
    index.changed = st.st_ctim;
  }
  return std::binary_search(index.hashes.begin(), index.hashes.end(),
                            hash_ignoring_case(wanted));
}

std::string RealDisk::resolve_case(std::string_view name) {
  settle_waiting(name);
  const std::string path(name);
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) == 0) return std::string(name);
  std::size_t start = final_start(path);
  std::string directory = start == 0 ? "." : path.substr(0, start);
  if (!may_match_ignoring_case(directory, std::string_view(path).substr(start)))
    return std::string(name);
  std::string found = only_case_blind_match(directory, path.substr(start));
  if (found.empty()) return std::string(name);
  return std::string(name.substr(0, start)) + found;
}
