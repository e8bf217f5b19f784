// RealDisk's create and create_guarded: where a created file goes, which
// file under its name may be replaced, and the temporary file beside it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "base/ascii_case.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"
#include "platform/signal_cleanup.h"

using namespace real_disk_detail;

namespace {

/// Links followed from a destination name before giving up, as the system
/// does.
constexpr int kMaxLinks = 40;
/// Longest file name the file systems take; a temporary name is kept within.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTempMark = ".picnote-";

/// True when the directory lies within /proc, whose links (/dev/stdout,
/// /dev/fd/N) name open files rather than places to put a new one.
bool within_proc(const std::string& directory) {
  char* real = realpath(directory.empty() ? "." : directory.c_str(), nullptr);
  if (!real) return false;
  std::string_view resolved = real;
  bool inside = resolved == "/proc" || resolved.starts_with("/proc/");
  std::free(real);
  return inside;
}

/// The text of a symbolic link; empty when it cannot be read.
std::string link_text(const std::string& path) {
  std::string text(PATH_MAX, '\0');
  ssize_t size = readlink(path.c_str(), text.data(), text.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= text.size()) return {};
  text.resize(static_cast<std::size_t>(size));
  return text;
}

/// Where a created file goes: replaced or made anew at path, or written
/// straight through the name as given.
struct Destination {
  /// kOpenFile: a /proc link, written straight through whatever it is.
  enum Kind { kStraight, kReplace, kNew, kOpenFile } kind;
  std::string path;
  struct stat old {};
};

/// Follows the links of the final component, so that a link's target is
/// replaced and the link stays. Anything but a regular file or a missing one
/// is written straight through; so is a name the checks cannot see into,
/// whose open then reports why.
Destination locate(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    if (final_start(path) == path.size()) break;  // empty, or ends in "/"
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) break;
      return {Destination::kNew, path};
    }
    if (S_ISREG(st.st_mode)) return {Destination::kReplace, path, st};
    if (!S_ISLNK(st.st_mode)) break;
    std::string directory = directory_of(path);
    if (within_proc(directory)) return {Destination::kOpenFile, name};
    std::string target = link_text(path);
    if (target.empty()) break;
    path = target[0] == '/' ? target : directory + target;
  }
  return {Destination::kStraight, name};
}

/// Creates a new hidden file beside final_path, named after it; the name is
/// left in temp. named: whether the file is to have its name at once, and
/// then whether it has (false: the name is chosen, to be given later). -1
/// and errno on failure.
int open_temporary(const std::string& final_path, mode_t mode,
                   std::string& temp, bool& named) {
  std::string directory = directory_of(final_path);
  std::string base = final_path.substr(directory.size());
  base.resize(
      std::min(base.size(), kNameMax - 1 - kTempMark.size() - kTempRandom));
  // Made unnamed and locked, the file has its lock before its name: a
  // later run never takes it for the leftover of a dead one.
  int unnamed = open_unnamed_locked(directory, mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.assign(directory).append(".").append(base).append(kTempMark);
    temp += random_letters();
    if (unnamed >= 0) {
      // A file that waits for its turn to be put in place takes its name
      // only then (the name chosen now): unnamed, it never takes a
      // directory's lock before, and no ending of the run leaves it behind.
      if (!named) return unnamed;
      if (name_locked_file(unnamed, temp)) return unnamed;
      if (errno == EEXIST) continue;
      // No /proc to link through: the file is made by name after all.
      ::close(unnamed);
      unnamed = -1;
    }
    named = true;
    int fd = ::open(temp.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) lock_temporary(fd);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  if (unnamed >= 0) ::close(unnamed);
  return -1;
}

/// Gives the new file the owner, group and permission bits of the one it
/// replaces, as far as the process may; a set-id bit is kept only with the
/// owner or group it belongs to. The file was created with the old bits less
/// the umask, so most often they need no change.
void take_over_identity(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  struct stat now {};
  if (fstat(fd, &now) != 0) now.st_mode = 0;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    bool both = fchown(fd, old.st_uid, old.st_gid) == 0;
    bool group = both || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (!both && now.st_uid != old.st_uid) mode &= ~S_ISUID;
    if (!group) mode &= ~S_ISGID;
  }
  if ((now.st_mode & 07777) != mode) fchmod(fd, mode);
}

void clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Opens the regular file at path for looking into, links not followed;
/// -1 unless it is the file st describes.
int open_to_look(const std::string& path, const struct stat& st) {
  int fd = ::open(path.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat seen {};
  if (fd >= 0 && (fstat(fd, &seen) != 0 || !same_inode(seen, st))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// The end mark of the text files the extract command writes.
constexpr char kCtrlZ = 0x1A;

}  // namespace

Handle RealDisk::create(std::string_view name, Handle mode_of) {
  handed_over_.reset();
  ReplaceRule any;
  any.any_file = true;
  return create_guarded(name, mode_of, any);
}

Handle RealDisk::create_guarded(std::string_view name, Handle mode_of,
                                const ReplaceRule& rule) {
  kept_ = KeptFile::kNone;
  handed_over_.reset();
  if (!has_free_slot()) return -1;
  settle_waiting(name);
  const std::string given = system_name(name);
  const Destination dest = locate(given);
  settle_waiting(dest.path);
  // Opened neither created nor emptied, and every decision is made on what
  // the descriptor turns out to be: a name switched meanwhile can send the
  // bytes nowhere unlooked at. The first look only picks the way of
  // opening: a device or FIFO for writing (a FIFO's reader is to be met,
  // not a writer woken) or an open file named through /proc for writing,
  // anything else for reading, which a regular file does not notice.
  struct stat hint {};
  const bool special = dest.kind == Destination::kOpenFile ||
                       (stat(given.c_str(), &hint) == 0 &&
                        !S_ISREG(hint.st_mode) && !S_ISDIR(hint.st_mode));
  const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(given.c_str(), (special ? O_WRONLY : O_RDONLY) | flags);
  bool for_writing = special;
  if (fd < 0 && !special && errno == EACCES) {
    fd = ::open(given.c_str(), O_WRONLY | flags);
    for_writing = true;
  }
  if (fd < 0) {
    if (errno == ENOENT && dest.kind == Destination::kNew) {
      Handle handle = create_replacement(dest.path, nullptr, mode_of);
      if (handle != -1)
        slots_[handle - kFirstHandle].claim_new = rule.claim_new_name;
      return handle;
    }
    fail(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    fail(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) || dest.kind == Destination::kOpenFile) {
    // A device, FIFO or terminal, or the open file a /proc link names: the
    // bytes go through this very descriptor.
    if (!for_writing) {
      // It was a regular file, or nothing, a moment ago.
      ::close(fd);
      kept_ = KeptFile::kChanged;
      fail(EEXIST);
      return -1;
    }
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
      fail(errno);
      ::close(fd);
      return -1;
    }
    clear_nonblocking(fd);
    // Nothing is registered for removal: a device or FIFO is not the run's
    // to unlink, nor is a file some other process handed over as
    // /dev/stdout.
    return take_slot(fd, true);
  }
  // The regular file opened must be the one the rename will replace.
  int look = fd;
  if (for_writing) {
    ::close(fd);
    look =
        dest.kind == Destination::kReplace ? open_to_look(dest.path, st) : -1;
  }
  const bool placed = dest.kind == Destination::kReplace &&
                      still_at(dest.path, st.st_dev, st.st_ino);
  kept_ = placed ? judge(look, st, rule) : KeptFile::kChanged;
  if (look >= 0) ::close(look);
  if (kept_ != KeptFile::kNone) {
    fail(EEXIST);
    return -1;
  }
  // Replacing must not get round a file's own refusal to be written.
  if (faccessat(AT_FDCWD, dest.path.c_str(), W_OK, AT_EACCESS) != 0) {
    fail(errno);
    return -1;
  }
  Handle handle = create_replacement(dest.path, &st, mode_of);
  // A rule that lets any file go does not care which one is there at the
  // close (two runs with --overwrite: the last one's copy stays).
  if (handle != -1) {
    Slot& slot = slots_[handle - kFirstHandle];
    slot.replaces_old = !rule.any_file || rule.only_the_file_looked_at;
    slot.old_device = st.st_dev;
    slot.old_inode = st.st_ino;
    slot.old_size = st.st_size;
  }
  return handle;
}

KeptFile RealDisk::judge(int look, const struct stat& st,
                         const ReplaceRule& rule) {
  for (Handle input : rule.inputs) {
    if (is_open_file(input, st)) return KeptFile::kInput;
  }
  if (rule.any_file) return KeptFile::kNone;
  if (look < 0) return KeptFile::kOther;
  char head[3] = {};
  ssize_t got = 0;
  while (got < 3) {
    const ssize_t part = pread(look, head + got, 3 - static_cast<size_t>(got),
                               static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) break;
    got += part;
  }
  char last = 0;
  const bool ends_in_ctrl_z = st.st_size > 0 &&
                              pread(look, &last, 1, st.st_size - 1) == 1 &&
                              last == kCtrlZ;
  if (rule.ctrl_z_ended && ends_in_ctrl_z) return KeptFile::kNone;
  if (equal_ignoring_case(std::string_view(head, static_cast<size_t>(got)),
                          "GIF")) {
    return rule.gif_file ? KeptFile::kNone : KeptFile::kGif;
  }
  return KeptFile::kOther;
}

bool RealDisk::is_open_file(Handle handle, const struct stat& st) {
  const int index = handle - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(kSlots)) return false;
  struct stat open {};
  return slots_[index].fd >= 0 && fstat(slots_[index].fd, &open) == 0 &&
         same_inode(open, st);
}

Handle RealDisk::create_replacement(const std::string& final_path,
                                    const struct stat* old, Handle mode_of) {
  mode_t mode = old ? old->st_mode & 0777 : mode_of_handle(mode_of);
  std::string directory = directory_of(final_path);
  if (directory != last_swept_) {
    sweep_->sweep_once(directory);
    last_swept_ = std::move(directory);
  }
  std::string temp;
  Handle handle = -1;
  {
    // A signal between the creation and the registration would leave the
    // temporary file behind.
    CleanupSignalsHeld held;
    const bool indexed = case_index_current(final_path);
    bool named = turn_ == nullptr || !can_name_open_files();
    int fd = open_temporary(final_path, mode, temp, named);
    if (named) case_index_follow(temp, indexed);
    if (fd < 0) {
      fail(errno);
      return -1;
    }
    handle = take_slot(fd, true);
    if (handle == -1) {
      if (named) unlink(temp.c_str());
      return -1;
    }
    Slot& slot = slots_[handle - kFirstHandle];
    slot.temp_path = temp;
    slot.named = named;
    slot.final_path = final_path;
    register_partial_file();
    if (old) take_over_identity(fd, *old);
    if (old && !take_over_attributes(fd, final_path)) {
      abandon(handle);
      return -1;
    }
    const int source = mode_of - kFirstHandle;
    if (settings_.preserve_times && source >= 0 &&
        source < static_cast<int>(kSlots) && slots_[source].fd >= 0 &&
        !slots_[source].writing) {
      slot.times = slots_[source].times;
    }
  }
  return handle;
}

mode_t RealDisk::mode_of_handle(Handle handle) {
  constexpr mode_t kReadWriteForAll = 0666;
  int index = handle - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(kSlots) || slots_[index].fd < 0)
    return kReadWriteForAll;
  struct stat st {};
  if (fstat(slots_[index].fd, &st) != 0) return kReadWriteForAll;
  return st.st_mode & 0777;
}

bool RealDisk::take_over_attributes(int fd, const std::string& old_path) {
  const AttributeCopy copy = copy_attributes(
      old_path.c_str(), fd,
      [this](int to, const char* name, const void* value, std::size_t size) {
        return set_attribute(to, name, value, size);
      });
  // A file left as it was loses nothing: only a replacement's refusals
  // are told.
  for (const AttributeCopy::Refusal& refused : copy.refused) {
    if (copy.acl_error != 0) break;
    const std::string what = refused.name.empty()
                                 ? std::string("its attributes")
                                 : "the attribute " + refused.name;
    problems_.push_back(
        {old_path, what + " could not be kept: " + std::strerror(refused.error),
         false});
  }
  if (copy.acl_error == 0) return true;
  // Without its ACL the copy would grant what the old file did not.
  last_errno_ = 0;
  last_text_ = std::string("its access ACL cannot be kept (") +
               std::strerror(copy.acl_error) +
               "), so the file was left as it was";
  return false;
}
