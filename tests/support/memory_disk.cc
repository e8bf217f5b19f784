#include "support/memory_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/ascii_case.h"
#include "platform/dir_search.h"
#include "platform/name_split.h"
#include "support/memory_reads.h"
namespace {

/// Handles start above the numbers of the standard streams, as RealDisk's.
constexpr Handle kFirstHandle = 5;

/// The directory part of a normalised path.
std::string parent_of(const std::string& path) {
  // "a/b" gives "a", "a" gives "" and "/a" gives "/". Both "" and "/" are their own parents, so
  // repeated calls come to rest there.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// The final part of a normalised path.
std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The path of name inside a normalised directory.
std::string child_of(const std::string& directory, const std::string& name) {
  // Avoids a leading slash on relative names and a double one below the root: "" and "a" give "a",
  // "/" and "a" give "/a".
  if (directory.empty()) return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

/// Index just past the last "/" of a path.
std::size_t final_start(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string memory_path(std::string_view name) {
  const std::string path(name);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string part = path.substr(start, end - start);
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined = path.starts_with('/') ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '/';
    joined += parts[i];
  }
  return joined;
}

std::string MemoryDisk::write(std::string_view name, std::string_view bytes) {
  const std::string path = memory_path(name);
  mkdir(parent_of(path));
  // A new name gets a null entry here, filled at once below so that no null stays in the map.
  Contents& contents = files_[path];
  if (contents) {
    // Changes the shared string in place, so linked names and handles already open for reading see
    // the new bytes too.
    contents->assign(bytes);
  } else {
    contents = std::make_shared<std::string>(bytes);
  }
  return std::string(name);
}

std::string MemoryDisk::read(std::string_view name) const {
  Contents contents = find_file(name);
  return contents ? *contents : "<missing>";
}

bool MemoryDisk::exists(std::string_view name) const {
  return find_file(name) || directories_.count(memory_path(name));
}

void MemoryDisk::mkdir(std::string_view name) {
  // Climbs until a known directory is met. It must end, because directories_ holds "" and "/" from
  // the start: "a/b" adds "a/b" and "a", then stops at "".
  for (std::string path = memory_path(name); !directories_.count(path);
       path = parent_of(path)) {
    directories_.insert(path);
  }
}

bool MemoryDisk::link(std::string_view existing, std::string_view second) {
  Contents contents = find_file(existing);
  if (!contents) return false;
  const std::string path = memory_path(second);
  mkdir(parent_of(path));
  // Shares the string object instead of copying it; an equal copy would not count as the same
  // file.
  files_[path] = contents;
  return true;
}

MemoryDisk::Contents MemoryDisk::find_file(std::string_view name) const {
  auto found = files_.find(memory_path(name));
  return found == files_.end() ? nullptr : found->second;
}

// Returns -1 so that callers can record the code and fail in one expression. A later success does
// not clear the code.
int MemoryDisk::fail(int code) {
  last_errno_ = code;
  return -1;
}

MemoryDisk::OpenFile* MemoryDisk::open_file(Handle handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) {
    fail(EBADF);
    return nullptr;
  }
  // Points into the map, so it holds until this handle is erased; opening or closing other handles
  // does not move it.
  return &found->second;
}

Handle MemoryDisk::take_handle(OpenFile file) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const auto handle = static_cast<Handle>(kFirstHandle + i);
    // Takes the lowest free number from 5 to 12. emplace changes nothing when the number is in
    // use, and file is copied, so the next try still has it.
    if (open_.emplace(handle, file).second) return handle;
  }
  return static_cast<Handle>(fail(EMFILE));
}

Handle MemoryDisk::open_read(std::string_view name) {
  // The limit is checked before the name, so with all slots taken even a missing file reports
  // EMFILE.
  if (open_.size() >= kSlots) return static_cast<Handle>(fail(EMFILE));
  const std::string path = memory_path(name);
  if (directories_.count(path)) return static_cast<Handle>(fail(EISDIR));
  Contents contents = find_file(path);
  if (!contents) return static_cast<Handle>(fail(ENOENT));
  // The values follow the order of OpenFile's members: contents, offset, writing, target,
  // to_standard_output, straight. The guard members keep their defaults.
  return take_handle({contents, 0, false, {}, false, false});
}

Handle MemoryDisk::create(std::string_view name, Handle /*mode_of*/) {
  if (open_.size() >= kSlots) return static_cast<Handle>(fail(EMFILE));
  const std::string path = memory_path(name);
  if (directories_.count(path)) return static_cast<Handle>(fail(EISDIR));
  const std::string parent = parent_of(path);
  // A file in the parent's place must be told apart before the directory check, which would report
  // ENOENT for it.
  if (files_.count(parent)) return static_cast<Handle>(fail(ENOTDIR));
  if (!directories_.count(parent)) return static_cast<Handle>(fail(ENOENT));
  return take_handle(
      {std::make_shared<std::string>(), 0, true, path, false, false});
}

Handle MemoryDisk::create_guarded(std::string_view name, Handle mode_of,
                                  const ReplaceRule& rule) {
  kept_ = KeptFile::kNone;
  Contents old = find_file(name);
  if (old) {
    for (Handle input : rule.inputs) {
      auto open = open_.find(input);
      if (open != open_.end() && open->second.contents == old)
        kept_ = KeptFile::kInput;
    }
    const bool gif =
        old->size() >= 3 &&
        equal_ignoring_case(std::string_view(*old).substr(0, 3), "GIF");
    const bool ctrl_z_ended = !old->empty() && old->back() == '\x1A';
    if (kept_ == KeptFile::kNone && !rule.any_file &&
        !(rule.ctrl_z_ended && ctrl_z_ended) && !(rule.gif_file && gif)) {
      kept_ = gif ? KeptFile::kGif : KeptFile::kOther;
    }
    if (kept_ != KeptFile::kNone) return static_cast<Handle>(fail(EEXIST));
  }
  const Handle handle = create(name, mode_of);
  if (handle == -1) return handle;
  OpenFile& file = open_.at(handle);
  file.guarded = true;
  file.replaces = old;
  file.claim_new = !old && rule.claim_new_name;
  return handle;
}

Handle MemoryDisk::open_standard_input() {
  if (open_.size() >= kSlots) return static_cast<Handle>(fail(EMFILE));
  // Each open gets its own copy and starts at the first byte, which is why rereading needs nothing
  // more.
  return take_handle({std::make_shared<std::string>(stdin_bytes_),
                      0,
                      false,
                      {},
                      false,
                      false});
}

Handle MemoryDisk::open_standard_input_to_reread() {
  return open_standard_input();
}

Handle MemoryDisk::create_standard_output(bool last_part_only) {
  if (open_.size() >= kSlots) return static_cast<Handle>(fail(EMFILE));
  OpenFile file{
      std::make_shared<std::string>(), 0, true, {}, true, !last_part_only};
  return take_handle(file);
}

long MemoryDisk::read(Handle handle, void* buffer, std::size_t count) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  if (file->writing) return fail(EBADF);
  return memory_reads::read(*file->contents, file->offset, buffer, count);
}

MemoryDisk::OpenFile* MemoryDisk::reading_file(Handle handle) {
  OpenFile* file = open_file(handle);
  if (file && file->writing) {
    fail(EBADF);
    return nullptr;
  }
  return file;
}

long MemoryDisk::peek(Handle handle, const std::uint8_t*& data,
                      std::size_t /*want*/) {
  OpenFile* file = reading_file(handle);
  if (!file) return -1;
  return memory_reads::peek(*file->contents, file->offset, data);
}

long MemoryDisk::skip(Handle handle, std::size_t count) {
  OpenFile* file = reading_file(handle);
  if (!file) return -1;
  return memory_reads::skip(*file->contents, file->offset, count);
}

int MemoryDisk::seek(Handle handle, std::uint64_t offset) {
  OpenFile* file = reading_file(handle);
  if (!file) return -1;
  memory_reads::seek(*file->contents, file->offset, offset);
  return 0;
}

long MemoryDisk::write(Handle handle, const void* buffer, std::size_t count) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  if (!file->writing) return fail(EBADF);
  std::string& bytes = *file->contents;
  if (bytes.size() < file->offset) bytes.resize(file->offset);
  // replace cuts its length to what follows the offset, so at the end of the bytes it appends.
  bytes.replace(file->offset, count, static_cast<const char*>(buffer), count);
  file->offset += count;
  return static_cast<long>(count);
}

int MemoryDisk::close(Handle handle) {
  kept_ = KeptFile::kNone;
  auto open = open_.find(handle);
  if (open == open_.end()) return fail(EBADF);
  const OpenFile& file = open->second;
  if (file.writing && file.guarded && !file.to_standard_output) {
    const Contents now = find_file(file.target);
    // With claim_new, any file now under the name refuses the close; with an old file, the name
    // must still hold that same object. A new name without claim_new is simply overwritten.
    if ((now && file.claim_new) ||
        (!file.claim_new && file.replaces && now != file.replaces)) {
      kept_ = KeptFile::kChanged;
      // The handle is gone even when the close is refused, so the caller must not close it again.
      open_.erase(open);
      return fail(EEXIST);
    }
  }
  if (file.to_standard_output) {
    stdout_bytes_ += *file.contents;
  } else if (file.writing) {
    // Swaps only this name's pointer; other names linked to the old file keep its bytes.
    files_[file.target] = file.contents;
  }
  open_.erase(open);
  return 0;
}

int MemoryDisk::close_unless_same(Handle handle) {
  kept_ = KeptFile::kNone;
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  Contents old = file->writing ? find_file(file->target) : nullptr;
  // Differing bytes go through close and so meet the guard. Equal bytes drop the new copy, and the
  // name keeps its old object with its links and identity.
  if (!old || *old != *file->contents) return close(handle);
  open_.erase(handle);
  return 0;
}

void MemoryDisk::abandon(Handle handle) {
  // Erasing without close drops the collected bytes; what empty_file already sent to standard
  // output stays there.
  if (open_file(handle)) open_.erase(handle);
}

int MemoryDisk::empty_file(Handle handle) {
  OpenFile* file = open_file(handle);
  if (!file) return -1;
  if (!file->writing) return fail(EBADF);
  // Without straight, the bytes before this call are dropped, so only those written after the last
  // call reach standard output at the close.
  if (file->straight) stdout_bytes_ += *file->contents;
  file->contents->clear();
  file->offset = 0;
  return 0;
}

EntryKind MemoryDisk::entry_kind(std::string_view name) {
  const std::string path = memory_path(name);
  if (files_.count(path)) return EntryKind::kRegular;
  if (directories_.count(path)) return EntryKind::kDirectory;
  return EntryKind::kMissing;
}

long MemoryDisk::length(Handle handle) {
  OpenFile* file = open_file(handle);
  return file ? static_cast<long>(file->contents->size()) : -1;
}

std::string MemoryDisk::last_error() const {
  return std::strerror(last_errno_);
}

bool MemoryDisk::same_file(std::string_view a, std::string_view b) {
  Contents first = find_file(a);
  // Two separate files with equal bytes are different here, and a missing name is not even the
  // same as itself.
  if (first) return first == find_file(b);
  const std::string path = memory_path(a);
  return directories_.count(path) && path == memory_path(b);
}

bool MemoryDisk::identify(std::string_view name, FileIdentity& identity) {
  constexpr std::uint64_t kFileDevice = 1;
  constexpr std::uint64_t kDirectoryDevice = 2;
  if (Contents file = find_file(name)) {
    // The address stays the same over an in-place write but changes when a created file takes the
    // name. The device number keeps addresses apart from directory hashes.
    identity = {kFileDevice, reinterpret_cast<std::uintptr_t>(file.get())};
    return true;
  }
  const std::string path = memory_path(name);
  if (!directories_.count(path)) {
    fail(ENOENT);
    return false;
  }
  identity = {kDirectoryDevice, std::hash<std::string>{}(path)};
  return true;
}

std::set<std::string> MemoryDisk::entries(const std::string& directory) const {
  std::set<std::string> names;
  for (const auto& [path, contents] : files_) {
    if (parent_of(path) == directory) names.insert(base_of(path));
  }
  for (const std::string& path : directories_) {
    // "" and "/" are their own parents and would otherwise list themselves.
    if (path != directory && parent_of(path) == directory) {
      names.insert(base_of(path));
    }
  }
  return names;
}

std::string MemoryDisk::resolve_case(std::string_view name) {
  const std::string path(name);
  if (path.empty() || exists(path)) return std::string(name);
  const std::size_t start = final_start(path);
  const std::string wanted = path.substr(start);
  std::string found;
  int count = 0;
  for (const std::string& entry : entries(memory_path(path.substr(0, start)))) {
    if (equal_ignoring_case(entry, wanted) && ++count == 1) found = entry;
  }
  if (count != 1) return std::string(name);
  return std::string(name.substr(0, start)) + found;
}

std::vector<std::string> MemoryDisk::matching_files(std::string_view pattern,
                                                    Links /*links*/) {
  return search_directory(
      pattern, [this](const std::string& directory, const NameFilter& wanted,
                      std::vector<std::string>& names) {
        const std::string path = memory_path(directory);
        for (const std::string& entry : entries(path)) {
          if (wanted(entry) && files_.count(child_of(path, entry))) {
            names.push_back(entry);
          }
        }
      });
}

int MemoryDisk::subdirectories(std::string_view directory,
                               std::vector<std::string>& names,
                               Links /*links*/) {
  names.clear();
  const std::string path = memory_path(directory);
  if (!directories_.count(path)) return fail(ENOENT);
  for (const std::string& entry : entries(path)) {
    if (!entry.starts_with('.') && directories_.count(child_of(path, entry))) {
      names.push_back(entry);
    }
  }
  return 0;
}

int MemoryDisk::make_directory(std::string_view name) {
  const std::string path = memory_path(name);
  // Unlike mkdir this makes no parents. A directory that exists already counts as success, as the
  // insert then does nothing.
  if (files_.count(path)) return fail(EEXIST);
  if (!directories_.count(parent_of(path))) return fail(ENOENT);
  directories_.insert(path);
  return 0;
}
