// RealDisk's create and create_guarded: where a created file goes, which
// file under its name may be replaced, and the temporary file beside it.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "base/ascii_case.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"
#include "platform/signal_cleanup.h"
#include "platform/stale_temporaries.h"

using namespace real_disk_detail;

namespace {

/// Links followed from a destination name before giving up, as the system
/// does.
constexpr int kMaxLinks = 40;
/// Longest file name the file systems take; a temporary name is kept within.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTempMark = ".picnote-";

/// The text of the symbolic link name in the directory open at
/// directory_fd; empty when it cannot be read.
std::string link_text(int directory_fd, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  const ssize_t size =
      readlinkat(directory_fd, name.c_str(), text.data(), text.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= text.size()) return {};
  text.resize(static_cast<std::size_t>(size));
  return text;
}

/// True when the directory open at directory_fd lies within /proc, whose
/// links (/dev/stdout, /dev/fd/N) name open files rather than places to put
/// a new one.
bool within_proc(int directory_fd) {
  struct statfs fs {};
  return fstatfs(directory_fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

/// Where a created file goes, resolved once: the directory that holds the
/// name, held open, the final name in it and what that name is. Every later
/// step is taken relative to the directory, and nothing follows the final
/// name again.
struct Destination {
  enum Kind {
    kFailed,         ///< the name cannot be resolved: error
    kNew,            ///< nothing of that name: a free name
    kReplace,        ///< a regular file, old
    kSpecial,        ///< a device, FIFO or socket, written through
    kOpenFile,       ///< a /proc link, written straight through
    kLinkToNothing,  ///< a symbolic link whose target is missing
    kDirectory,
  } kind = kFailed;
  int error = 0;
  /// The directory, open with O_PATH; -1 for none. Held by held.
  int directory = -1;
  SharedDescriptor held;
  /// The directory as text, with its final "/" (empty: the current one).
  std::string directory_path;
  std::string name;
  struct stat old {};

  std::string path() const { return directory_path + name; }
  /// Holds the directory open: the descriptor, or a share of it.
  void hold(SharedDescriptor share) {
    held = std::move(share);
    directory = held.get();
  }
  /// Hands the directory's descriptor over.
  SharedDescriptor take_directory() {
    directory = -1;
    return std::exchange(held, SharedDescriptor());
  }
};

/// Opens the directory part of path (relative to base, the directory of
/// the link that named it) for the steps relative to it; directories on the
/// way may be links, as the name's owner made them.
int open_directory(int base, const std::string& directory) {
  return openat(base, directory.empty() ? "." : directory.c_str(),
                O_PATH | O_DIRECTORY | O_CLOEXEC);
}

/// Resolves name: links of the final component are followed, so that a
/// link's target is replaced and the link stays, but each step from the
/// directory it was found in, and a link to nothing is no free name.
/// first_directory, when given, is the directory part of name held open
/// already.
void locate(const std::string& name, Destination& dest,
            SharedDescriptor first_directory = {}) {
  std::string path = name;
  int base = AT_FDCWD;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const std::size_t start = final_start(path);
    if (start == path.size()) {
      // Empty, or ends in "/": no name in a directory.
      struct stat st {};
      const bool directory =
          stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      dest.error = directory ? EISDIR : (path.empty() ? ENOENT : errno);
      dest.kind = directory ? Destination::kDirectory : Destination::kFailed;
      return;
    }
    const std::string directory_text = path.substr(0, start);
    SharedDescriptor opened = std::exchange(first_directory, {});
    if (!opened)
      opened = SharedDescriptor::owning(open_directory(base, directory_text));
    if (!opened) {
      dest.error = errno;
      dest.kind = Destination::kFailed;
      return;
    }
    dest.directory_path = directory_text.starts_with('/') || hop == 0
                              ? directory_text
                              : dest.directory_path + directory_text;
    dest.hold(std::move(opened));
    base = dest.directory;
    dest.name = path.substr(start);
    if (fstatat(dest.directory, dest.name.c_str(), &dest.old,
                AT_SYMLINK_NOFOLLOW) != 0) {
      dest.error = errno;
      dest.kind = errno != ENOENT ? Destination::kFailed
                  : hop == 0      ? Destination::kNew
                                  : Destination::kLinkToNothing;
      return;
    }
    if (S_ISREG(dest.old.st_mode)) {
      dest.kind = Destination::kReplace;
      return;
    }
    if (S_ISDIR(dest.old.st_mode)) {
      dest.kind = Destination::kDirectory;
      dest.error = EISDIR;
      return;
    }
    if (!S_ISLNK(dest.old.st_mode)) {
      dest.kind = Destination::kSpecial;
      return;
    }
    if (within_proc(dest.directory)) {
      dest.kind = Destination::kOpenFile;
      return;
    }
    path = link_text(dest.directory, dest.name);
    if (path.empty()) {
      dest.error = errno;
      dest.kind = Destination::kFailed;
      return;
    }
  }
  dest.error = ELOOP;
  dest.kind = Destination::kFailed;
}

/// Resolves name, the name of the file read, in its directory held open
/// (none: opened here). When the name held that file itself, no link, at
/// its open, the look then (read_look) stands for a look at the name now:
/// the exchange that puts the replacement in place checks that the name
/// still holds that file, and keeps whatever else it finds there.
void locate_file_read(const std::string& name, SharedDescriptor directory,
                      const struct stat* read_look, Destination& dest) {
  if (!directory || read_look == nullptr) {
    locate(name, dest, std::move(directory));
    return;
  }
  const std::size_t start = final_start(name);
  dest.directory_path = name.substr(0, start);
  dest.name = name.substr(start);
  dest.hold(std::move(directory));
  dest.old = *read_look;
  dest.kind = Destination::kReplace;
}

/// Creates a new hidden file beside final_path, in the directory open at
/// directory_fd, named after it; the name (as a path) is left in temp.
/// named: whether the file is to have its name at once, and then whether it
/// has (false: the name is chosen, to be given later). -1 and errno on
/// failure.
int open_temporary(int directory_fd, const std::string& final_path, mode_t mode,
                   std::string& temp, bool& named) {
  const std::string directory = directory_of(final_path);
  std::string base = final_path.substr(directory.size());
  base.resize(
      std::min(base.size(), kNameMax - 1 - kTempMark.size() - kTempRandom));
  // Made unnamed and locked, the file has its lock before its name: a
  // later run never takes it for the leftover of a dead one.
  int unnamed = open_unnamed_locked(directory_fd, mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.assign(directory).append(".").append(base).append(kTempMark);
    temp += random_letters();
    const std::string temp_name = temp.substr(directory.size());
    if (unnamed >= 0) {
      // A file that waits for its turn to be put in place takes its name
      // only then (the name chosen now): unnamed, it never takes a
      // directory's lock before, and no ending of the run leaves it behind.
      if (!named) return unnamed;
      if (name_locked_file(unnamed, directory_fd, temp_name)) return unnamed;
      if (errno == EEXIST) continue;
      // No /proc to link through: the file is made by name after all.
      ::close(unnamed);
      unnamed = -1;
    }
    named = true;
    const int fd =
        openat(directory_fd, temp_name.c_str(),
               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) lock_temporary(fd);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  if (unnamed >= 0) ::close(unnamed);
  return -1;
}

void clear_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

/// Opens the name in the directory for looking into (for writing when it
/// may not be read), the final link not followed and a FIFO not waited on;
/// -1 and errno on failure. for_writing tells which.
int open_final(int directory_fd, const std::string& name, bool writing,
               bool& for_writing) {
  constexpr int kFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  for_writing = writing;
  int fd = openat(directory_fd, name.c_str(),
                  (writing ? O_WRONLY : O_RDONLY) | kFlags);
  if (fd < 0 && !writing && errno == EACCES) {
    fd = openat(directory_fd, name.c_str(), O_WRONLY | kFlags);
    for_writing = true;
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
  put_last_.reset();
  if (!has_free_slot()) return -1;
  settle_waiting(name);
  const std::string given = system_name(name);
  Slot* const read_slot = file_read_of(rule);
  Destination dest;
  const std::size_t final_part = final_start(given);
  if (read_slot == nullptr || final_part == given.size()) {
    locate(given, dest);
  } else {
    // In place the directory stays open from one file to the next: what
    // is put in it is put only onto the file read, wherever the directory
    // may be by then.
    locate_file_read(given,
                     directory_of_files_read(given.substr(0, final_part)),
                     look_at_name_read(*read_slot, given), dest);
  }
  if (dest.kind != Destination::kFailed) settle_waiting(dest.path());
  switch (dest.kind) {
    case Destination::kFailed:
    case Destination::kDirectory:
      fail(dest.error);
      return -1;
    case Destination::kLinkToNothing:
      // No file is made at the far end of a link: whoever may make the
      // link would choose where the run writes.
      kept_ = KeptFile::kLinkToNothing;
      fail(ENOENT);
      return -1;
    case Destination::kNew: {
      const std::string path = dest.path();
      const Handle handle =
          create_replacement(dest.take_directory(), path, nullptr, mode_of);
      if (handle != -1)
        slots_[handle - kFirstHandle].claim_new = rule.claim_new_name;
      return handle;
    }
    case Destination::kSpecial:
    case Destination::kOpenFile:
      return open_straight_through(dest.directory, dest.name,
                                   dest.kind == Destination::kOpenFile);
    case Destination::kReplace:
      break;
  }
  // Opened neither created nor emptied, links not followed, and every
  // decision is made on what the descriptor turns out to be. In place the
  // file under the name must be the file read: its own descriptor is
  // judged, since one opened by the name is the same file or none to
  // replace.
  bool for_writing = false;
  const int read_fd = read_slot ? read_slot->fd : -1;
  // The file read is held, until its replacement is put, by the
  // descriptor it is read through.
  if (read_slot && !read_slot->fd_share)
    read_slot->fd_share = SharedDescriptor::owning(read_fd);
  SharedDescriptor held_old =
      read_slot ? read_slot->fd_share
                : SharedDescriptor::owning(open_final(dest.directory, dest.name,
                                                      false, for_writing));
  const int look = held_old.get();
  if (look < 0) {
    // Gone, or a link put in its place, since the look a moment ago.
    if (errno == ENOENT || errno == ELOOP) {
      kept_ = KeptFile::kChanged;
      errno = EEXIST;
    }
    fail(errno);
    return -1;
  }
  struct stat st {};
  FileIdentity looked_at;
  // The file read was looked at when it was opened: which file it is no
  // descriptor of it can change.
  bool seen = false;
  InodeFlags flags;
  if (read_slot && read_slot->opened_as) {
    st = read_slot->opened_as->st;
    looked_at = read_slot->opened_as->identity;
    flags = read_slot->opened_as->flags;
    seen = true;
  } else {
    seen = look_at_open_file(look, st, looked_at, &flags);
  }
  const bool placed = seen && S_ISREG(st.st_mode) && same_inode(st, dest.old);
  const bool is_the_file_read = rule.the_file_read == -1 || read_fd >= 0;
  kept_ = !placed || !is_the_file_read
              ? KeptFile::kChanged
              : judge(for_writing ? -1 : look, st, rule);
  if (kept_ == KeptFile::kChanged) dest.held.doubt();
  if (kept_ != KeptFile::kNone) {
    fail(EEXIST);
    return -1;
  }
  // Replacing must not get round a file's own refusal to be written.
  const WriteLeave leave =
      write_leave_of(st, flags, local_file_systems_.holds(look, st.st_dev));
  if (leave == WriteLeave::kRefused ||
      (leave == WriteLeave::kAskTheKernel &&
       faccessat(dest.directory, dest.name.c_str(), W_OK, AT_EACCESS) != 0)) {
    fail(leave == WriteLeave::kRefused ? EACCES : errno);
    return -1;
  }
  old_looked_at_ = look;
  const std::string path = dest.path();
  const Handle handle =
      create_replacement(dest.take_directory(), path, &st, mode_of);
  old_looked_at_ = -1;
  if (handle == -1) return -1;
  // A rule that lets any file go does not care which one is there at the
  // close (two runs with --overwrite: the last one's copy stays).
  Slot& slot = slots_[handle - kFirstHandle];
  slot.replaces_old = !rule.any_file || rule.only_the_file_looked_at;
  slot.had_old = true;
  slot.old_file = looked_at;
  slot.old_size = st.st_size;
  if (slot.replaces_old) slot.old_file_open = std::move(held_old);
  return handle;
}

RealDisk::Slot* RealDisk::file_read_of(const ReplaceRule& rule) {
  const int index = rule.the_file_read - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(kSlots)) return nullptr;
  Slot& slot = slots_[index];
  return slot.fd >= 0 && !slot.writing ? &slot : nullptr;
}

const struct stat* RealDisk::look_at_name_read(const Slot& read,
                                               const std::string& name) {
  if (!read.opened_as || read.opened_through_link || read.opened_name != name)
    return nullptr;
  return &read.opened_as->st;
}

SharedDescriptor RealDisk::directory_of_files_read(const std::string& text) {
  if (held_directory_ && !held_directory_.doubted() &&
      text == held_directory_text_) {
    return held_directory_;
  }
  held_directory_.reset();
  held_directory_ = SharedDescriptor::owning(open_directory(AT_FDCWD, text));
  held_directory_text_ = text;
  return held_directory_;
}

Handle RealDisk::open_straight_through(int directory_fd,
                                       const std::string& name,
                                       bool open_file) {
  // A device or FIFO is opened for writing (a FIFO's reader is to be met,
  // not a writer woken), as is an open file named through /proc, whose
  // magic link alone is followed.
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int fd = openat(directory_fd, name.c_str(),
                        open_file ? flags : flags | O_NOFOLLOW);
  if (fd < 0) {
    fail(errno == ELOOP ? EEXIST : errno);
    if (errno == ELOOP) kept_ = KeptFile::kChanged;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    fail(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode) && !open_file) {
    // It was a device or FIFO a moment ago.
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

Handle RealDisk::create_replacement(SharedDescriptor directory_held,
                                    const std::string& final_path,
                                    const struct stat* old, Handle mode_of) {
  const int directory_fd = directory_held.get();
  const mode_t mode = old ? old->st_mode & 0777 : mode_of_handle(mode_of);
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
    // Under --sync a file has its name (and its lock) while it waits for
    // the disk, as a file of the one-thread batch does.
    bool named = turn_ == nullptr || settings_.sync || !can_name_open_files();
    const int fd = open_temporary(directory_fd, final_path, mode, temp, named);
    if (named) case_index_follow(temp, indexed);
    if (fd < 0) {
      fail(errno);
      return -1;
    }
    handle = take_slot(fd, true);
    if (handle == -1) {
      if (named)
        unlinkat(directory_fd, temp.substr(final_start(temp)).c_str(), 0);
      return -1;
    }
    Slot& slot = slots_[handle - kFirstHandle];
    slot.temp_path = temp;
    slot.named = named;
    slot.final_path = final_path;
    slot.directory = std::move(directory_held);
    slot.final_name = final_path.substr(final_start(final_path));
    register_partial_file();
    if (old) {
      slot.keeps_identity = true;
      slot.old_uid = old->st_uid;
      slot.old_gid = old->st_gid;
      slot.old_mode = old->st_mode & 07777;
      if (!take_over_attributes(slot)) {
        abandon(handle);
        return -1;
      }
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
