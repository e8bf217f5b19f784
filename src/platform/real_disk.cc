#include "platform/real_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "base/ascii_case.h"
#include "platform/dir_search.h"
#include "platform/fd_write.h"
#include "platform/name_split.h"
#include "platform/signal_cleanup.h"
#include "platform/stale_temporaries.h"

namespace {

/// Handles start above the numbers of the standard streams.
constexpr Handle kFirstHandle = 5;

/// The unit in which the kernel keeps files in memory.
constexpr std::size_t kPageSize = 4096;

/// DOS attribute bits of a found file.
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kArchive = 0x20;

/// read(2) that retries when a signal interrupts it.
ssize_t read_retry(int fd, char* out, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, out, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

/// Writes the two pieces in order with as few gathering writes as it takes;
/// returns the bytes written, errno telling why when fewer than all.
std::size_t writev_all(int fd, const char* first, std::size_t first_size,
                       const char* second, std::size_t second_size) {
  iovec pieces[2] = {{const_cast<char*>(first), first_size},
                     {const_cast<char*>(second), second_size}};
  iovec* next = pieces;
  int left = 2;
  std::size_t done = 0;
  while (left > 0) {
    if (next->iov_len == 0) {
      ++next;
      --left;
      continue;
    }
    ssize_t put = ::writev(fd, next, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(put);
    for (auto n = static_cast<std::size_t>(put); n > 0;) {
      std::size_t step = std::min(n, next->iov_len);
      next->iov_base = static_cast<char*>(next->iov_base) + step;
      next->iov_len -= step;
      n -= step;
      if (next->iov_len == 0 && left > 1) {
        ++next;
        --left;
      }
    }
  }
  return done;
}

/// Index just past the last separator of a path as the file system sees it.
std::size_t final_start(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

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

/// Fills the descriptive fields of record from a stat of the file.
void describe(const struct stat& st, FindRecord& record) {
  constexpr auto kMaxSize = std::numeric_limits<std::int32_t>::max();
  record.ff_fsize = static_cast<std::int32_t>(
      std::min<off_t>(st.st_size, static_cast<off_t>(kMaxSize)));
  record.ff_attrib = kArchive | ((st.st_mode & S_IWUSR) ? 0 : kReadOnly);
  std::tm t{};
  record.ff_ftime = record.ff_fdate = 0;
  if (!localtime_r(&st.st_mtime, &t) || t.tm_year < 80) return;
  record.ff_ftime = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 |
                                               t.tm_sec / 2);
  record.ff_fdate = static_cast<std::uint16_t>(
      (std::min(t.tm_year - 80, 127)) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

/// Links followed from a destination name before giving up, as the system
/// does.
constexpr int kMaxLinks = 40;
/// Longest file name the file systems take; a temporary name is kept within.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTempMark = ".picnote-";
constexpr std::size_t kTempRandom = 6;

/// The directory part of a path, with its final "/"; empty for a bare name.
std::string directory_of(const std::string& path) {
  return path.substr(0, final_start(path));
}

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

/// Six letters or digits that differ from call to call and process to
/// process; O_EXCL makes a repeat harmless.
std::string random_letters() {
  static std::uint64_t counter = 0;
  // Taken once: a child forked later shares it, and the clock and O_EXCL
  // keep the two apart.
  static const auto process = static_cast<std::uint64_t>(getpid());
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (process << 20) ^
                    (++counter * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (std::size_t i = 0; i < kTempRandom; ++i, x /= 62)
    letters += kLetters[x % 62];
  return letters;
}

/// Creates a new hidden file beside final_path, named after it; the name is
/// left in temp. -1 and errno on failure.
int open_temporary(const std::string& final_path, mode_t mode,
                   std::string& temp) {
  std::string directory = directory_of(final_path);
  std::string base = final_path.substr(directory.size());
  base.resize(std::min(base.size(),
                       kNameMax - 1 - kTempMark.size() - kTempRandom));
  // Made unnamed and locked, the file has its lock before its name: a
  // later run never takes it for the leftover of a dead one.
  int unnamed = open_unnamed_locked(directory, mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.assign(directory).append(".").append(base).append(kTempMark);
    temp += random_letters();
    if (unnamed >= 0) {
      if (name_locked_file(unnamed, temp)) return unnamed;
      if (errno == EEXIST) continue;
      // No /proc to link through: the file is made by name after all.
      ::close(unnamed);
      unnamed = -1;
    }
    int fd = ::open(temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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

/// A descriptor for a standard stream that the run may close when done.
int duplicate(int fd) {
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

/// An unnamed file in the directory for temporary files; it goes away with
/// its last descriptor.
int open_scratch() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || *dir == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  std::string name = std::string(dir) + "/.picnote-scratch-" + random_letters();
  fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

/// True when the two files hold the same bytes; false also when either
/// cannot be read.
bool same_contents(const std::string& a, const std::string& b) {
  int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  int fb = fa < 0 ? -1 : ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa {}, sb {};
  bool same = fb >= 0 && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> pa(new char[kPiece]), pb(new char[kPiece]);
  while (same) {
    ssize_t got = read_retry(fa, pa.get(), kPiece);
    if (got <= 0) {
      same = got == 0 && read_retry(fb, pb.get(), 1) == 0;
      break;
    }
    std::size_t have = 0;
    while (same && have < static_cast<std::size_t>(got)) {
      ssize_t part = read_retry(fb, pb.get() + have,
                                static_cast<std::size_t>(got) - have);
      if (part <= 0) same = false;
      else have += static_cast<std::size_t>(part);
    }
    same = same && std::memcmp(pa.get(), pb.get(), have) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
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

/// True when the entry at path is the regular file of that device and inode.
bool still_at(const std::string& path, dev_t device, ino_t inode) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
         now.st_dev == device && now.st_ino == inode;
}

/// The end mark of the text files the extract command writes.
constexpr char kCtrlZ = 0x1A;

}  // namespace

RealDisk::RealDisk() = default;

RealDisk::~RealDisk() {
  // Files already counted as written are put in place.
  put_batch_in_place();
  // A file still open here was never finished (the run ended midway): it is
  // given up, not put in place.
  for (Slot& slot : slots_) {
    if (slot.fd < 0) continue;
    discard(slot);
    ::close(slot.fd);
    if (slot.copy_to >= 0) ::close(slot.copy_to);
    slot.fd = slot.copy_to = -1;
  }
  cleanup_set_partial_file(nullptr);
}

void RealDisk::fail(int code, const char* text) {
  last_errno_ = code;
  last_text_ = text ? text : "";
}

std::string RealDisk::last_error() const {
  if (last_errno_ == 0 && !last_text_.empty()) return last_text_;
  return std::strerror(last_errno_);
}

RealDisk::Slot* RealDisk::slot_of(Handle handle) {
  int index = handle - kFirstHandle;
  if (index < 0 || index >= static_cast<int>(kSlots) || slots_[index].fd < 0) {
    fail(EBADF);
    return nullptr;
  }
  return &slots_[index];
}

bool RealDisk::has_free_slot() {
  for (const Slot& slot : slots_)
    if (slot.fd < 0) return true;
  fail(EMFILE);
  return false;
}

void RealDisk::PageBuffer::allocate(std::size_t size) {
  storage.reset(new char[size + kPageSize]);
  const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
  bytes = storage.get() + (kPageSize - address % kPageSize) % kPageSize;
}

Handle RealDisk::take_slot(int fd, bool writing) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (slot.fd >= 0) continue;
    slot.fd = fd;
    slot.writing = writing;
    slot.begin = slot.end = 0;
    slot.read_ahead = kReadAhead;
    slot.pending_error = 0;
    slot.origin = 0;
    slot.times = {timespec{0, UTIME_OMIT}, timespec{0, UTIME_OMIT}};
    PageBuffer& buffer = writing ? slot.write_buffer : slot.read_buffer;
    if (!buffer) buffer.allocate(writing ? kWriteBufferSize : kReadBufferSize);
    return static_cast<Handle>(kFirstHandle + i);
  }
  ::close(fd);
  fail(EMFILE);
  return -1;
}

const char* RealDisk::system_name(std::string_view name) {
  name_buffer_.assign(name);
  if (name_buffer_.find('\\') == std::string::npos) return name_buffer_.c_str();
  // A file whose own name holds a backslash is named as it stands.
  struct stat st {};
  if (lstat(name_buffer_.c_str(), &st) == 0) return name_buffer_.c_str();
  name_buffer_ = fs_path(name);
  return name_buffer_.c_str();
}

EntryKind RealDisk::entry_kind(std::string_view name) {
  settle_waiting(name);
  const char* path = system_name(name);
  struct stat st {};
  if (stat(path, &st) != 0) {
    return lstat(path, &st) == 0 ? EntryKind::kOther : EntryKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

Handle RealDisk::open_read(std::string_view name) {
  if (!has_free_slot()) return -1;
  settle_waiting(name);
  // Non-blocking, so that a FIFO or a device cannot hold up the open; only
  // regular files are kept.
  int fd =
      ::open(system_name(name), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  struct stat st {};
  bool stat_failed = fstat(fd, &st) != 0;
  if (stat_failed || !S_ISREG(st.st_mode)) {
    refuse_open(fd, stat_failed ? errno : 0, st.st_mode);
    return -1;
  }
  // O_NONBLOCK has no effect on a regular file, so it may stay set.
  const Handle handle = take_slot(fd, false);
  if (handle != -1)
    slots_[handle - kFirstHandle].times = {st.st_atim, st.st_mtim};
  return handle;
}

void RealDisk::refuse_open(int fd, int stat_error, mode_t mode) {
  ::close(fd);
  if (stat_error != 0)
    fail(stat_error);
  else if (S_ISDIR(mode))
    fail(EISDIR);
  else
    fail(0, "Not a regular file");
}

Handle RealDisk::create(std::string_view name, Handle mode_of) {
  ReplaceRule any;
  any.any_file = true;
  return create_guarded(name, mode_of, any);
}

Handle RealDisk::create_guarded(std::string_view name, Handle mode_of,
                                const ReplaceRule& rule) {
  kept_ = KeptFile::kNone;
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
    look = dest.kind == Destination::kReplace ? open_to_look(dest.path, st)
                                              : -1;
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
  if (handle != -1 && !rule.any_file) {
    Slot& slot = slots_[handle - kFirstHandle];
    slot.replaces_old = true;
    slot.old_device = st.st_dev;
    slot.old_inode = st.st_ino;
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

Handle RealDisk::open_standard_input() {
  if (!has_free_slot()) return -1;
  int fd = duplicate(STDIN_FILENO);
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  return take_slot(fd, false);
}

Handle RealDisk::open_standard_input_to_reread() {
  struct stat st {};
  const off_t here = lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && here >= 0) {
    const Handle handle = open_standard_input();
    if (handle != -1) slots_[handle - kFirstHandle].origin = here;
    return handle;
  }
  if (!has_free_slot()) return -1;
  const int fd = open_scratch();
  if (fd < 0) {
    fail(errno);
    return -1;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> piece(new char[kPiece]);
  for (;;) {
    const ssize_t got = read_retry(STDIN_FILENO, piece.get(), kPiece);
    const auto count = static_cast<std::size_t>(got < 0 ? 0 : got);
    if (got < 0 || write_all(fd, piece.get(), count) != count) {
      fail(errno);
      ::close(fd);
      return -1;
    }
    if (got == 0) break;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    fail(errno);
    ::close(fd);
    return -1;
  }
  return take_slot(fd, false);
}

Handle RealDisk::create_standard_output(bool last_part_only) {
  if (!has_free_slot()) return -1;
  int out = duplicate(STDOUT_FILENO);
  int fd = out < 0 || !last_part_only ? out : open_scratch();
  if (fd < 0) {
    fail(errno);
    if (out >= 0) ::close(out);
    return -1;
  }
  Handle handle = take_slot(fd, true);
  if (handle == -1) {
    if (fd != out) ::close(out);
    return -1;
  }
  if (fd != out) slots_[handle - kFirstHandle].copy_to = out;
  return handle;
}

Handle RealDisk::create_replacement(const std::string& final_path,
                                    const struct stat* old, Handle mode_of) {
  mode_t mode = old ? old->st_mode & 0777 : mode_of_handle(mode_of);
  sweep_.sweep_once(directory_of(final_path));
  std::string temp;
  Handle handle = -1;
  {
    // A signal between the creation and the registration would leave the
    // temporary file behind.
    CleanupSignalsHeld held;
    const bool indexed = case_index_current(final_path);
    int fd = open_temporary(final_path, mode, temp);
    case_index_follow(temp, indexed);
    if (fd < 0) {
      fail(errno);
      return -1;
    }
    handle = take_slot(fd, true);
    if (handle == -1) {
      unlink(temp.c_str());
      return -1;
    }
    Slot& slot = slots_[handle - kFirstHandle];
    slot.temp_path = temp;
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

void RealDisk::discard(Slot& slot) {
  if (slot.temp_path.empty()) return;
  const bool indexed = case_index_current(slot.temp_path);
  unlink(slot.temp_path.c_str());
  case_index_follow(slot.temp_path, indexed);
  slot.temp_path.clear();
  register_partial_file();
}

void RealDisk::fail_writes(Handle handle, int error) {
  Slot* slot = slot_of(handle);
  if (!slot || !slot->writing) return;
  if (slot->pending_error == 0) slot->pending_error = error;
  discard(*slot);
}

void RealDisk::register_partial_file() {
  for (const Slot& slot : slots_) {
    if (slot.fd >= 0 && slot.writing && !slot.temp_path.empty()) {
      cleanup_set_partial_file(slot.temp_path.c_str());
      return;
    }
  }
  cleanup_set_partial_file(nullptr);
}

long RealDisk::read(Handle handle, void* buffer, std::size_t count) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  return read_into(*slot, static_cast<char*>(buffer), count);
}

RealDisk::Slot* RealDisk::reading_slot(Handle handle) {
  Slot* slot = slot_of(handle);
  if (slot && slot->writing) {
    fail(EBADF);
    return nullptr;
  }
  return slot;
}

long RealDisk::report_pending(Slot& slot) {
  fail(slot.pending_error);
  slot.pending_error = 0;
  return -1;
}

// The buffered bytes keep the place within a page that they have in the
// file (the end of the buffered bytes and the file position agree modulo the
// page size): the kernel copies page-aligned pieces fastest.
bool RealDisk::fill_behind(Slot& slot, std::size_t want) {
  if (slot.pending_error) return false;
  char* buffer = slot.read_buffer.get();
  if (slot.begin == slot.end) {
    slot.begin = slot.end = slot.end % kPageSize;
  } else if (slot.read_ahead - slot.begin < want) {
    // Moved by whole pages, the bytes keep their place within a page, and
    // the reads behind them stay as fast as from the buffer's start.
    const std::size_t to = slot.begin % kPageSize;
    std::memmove(buffer + to, buffer + slot.begin, slot.end - slot.begin);
    slot.end -= slot.begin - to;
    slot.begin = to;
  }
  ssize_t got =
      read_retry(slot.fd, buffer + slot.end, slot.read_ahead - slot.end);
  if (got < 0) slot.pending_error = errno;
  if (got <= 0) return false;
  slot.end += static_cast<std::size_t>(got);
  return true;
}

long RealDisk::peek(Handle handle, const std::uint8_t*& data,
                    std::size_t want) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  want = std::clamp<std::size_t>(want, 1, kMaxPeek);
  while (slot->end - slot->begin < want && fill_behind(*slot, want)) {
  }
  const std::size_t have = slot->end - slot->begin;
  if (have == 0 && slot->pending_error) return report_pending(*slot);
  data = reinterpret_cast<const std::uint8_t*>(slot->read_buffer.get() +
                                               slot->begin);
  return static_cast<long>(have);
}

void RealDisk::read_ahead_widely(Handle handle) {
  Slot* slot = reading_slot(handle);
  if (slot) slot->read_ahead = kReadBufferSize;
}

long RealDisk::seek_past(Slot& slot, std::size_t count) {
  off_t here = lseek(slot.fd, 0, SEEK_CUR);
  struct stat st {};
  if (here < 0 || fstat(slot.fd, &st) != 0) return -1;
  // lseek goes past the end without complaint; the file's size says where
  // the bytes stop.
  off_t left = std::max<off_t>(st.st_size - here, 0);
  off_t step = std::min<off_t>(left, static_cast<off_t>(
      std::min<std::size_t>(count, std::numeric_limits<off_t>::max())));
  if (lseek(slot.fd, here + step, SEEK_SET) < 0) return -1;
  slot.begin = slot.end = static_cast<std::size_t>((here + step) % kPageSize);
  return static_cast<long>(step);
}

long RealDisk::skip(Handle handle, std::size_t count) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  std::size_t passed = std::min(count, slot->end - slot->begin);
  slot->begin += passed;
  // Far skips seek; near ones fill the buffer, which the next reads use.
  if (count - passed >= slot->read_ahead && !slot->pending_error) {
    long sought = seek_past(*slot, count - passed);
    if (sought >= 0) return static_cast<long>(passed) + sought;
  }
  while (passed < count && fill_behind(*slot, 1)) {
    std::size_t take = std::min(count - passed, slot->end - slot->begin);
    slot->begin += take;
    passed += take;
  }
  if (passed == 0 && count != 0 && slot->pending_error)
    return report_pending(*slot);
  return static_cast<long>(passed);
}

int RealDisk::seek(Handle handle, std::uint64_t offset) {
  Slot* slot = reading_slot(handle);
  if (!slot) return -1;
  constexpr auto kFarthest =
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  if (offset > kFarthest - static_cast<std::uint64_t>(slot->origin)) {
    fail(EINVAL);
    return -1;
  }
  const off_t to = slot->origin + static_cast<off_t>(offset);
  if (lseek(slot->fd, to, SEEK_SET) != to) {
    fail(errno);
    return -1;
  }
  // The buffered bytes keep their place within a page, as fill_behind wants.
  slot->begin = slot->end = static_cast<std::size_t>(to) % kPageSize;
  slot->pending_error = 0;
  return 0;
}

long RealDisk::read_into(Slot& slot, char* out, std::size_t count) {
  std::size_t delivered = 0;
  while (delivered < count) {
    if (slot.begin < slot.end) {
      std::size_t take = std::min(count - delivered, slot.end - slot.begin);
      std::memcpy(out + delivered, slot.read_buffer.get() + slot.begin, take);
      slot.begin += take;
      delivered += take;
      continue;
    }
    if (slot.pending_error) break;
    std::size_t wanted = count - delivered;
    bool direct = wanted >= slot.read_ahead;
    const std::size_t at = slot.end % kPageSize;
    ssize_t got = direct ? read_retry(slot.fd, out + delivered, wanted)
                         : read_retry(slot.fd, slot.read_buffer.get() + at,
                                      slot.read_ahead - at);
    if (got < 0) {
      slot.pending_error = errno;
      break;
    }
    if (got == 0) break;
    if (direct) {
      delivered += static_cast<std::size_t>(got);
    } else {
      slot.begin = at;
      slot.end = at + static_cast<std::size_t>(got);
    }
  }
  // Bytes already delivered are handed over; the failure comes next time.
  if (delivered == 0 && slot.pending_error) {
    fail(slot.pending_error);
    slot.pending_error = 0;
    return -1;
  }
  return static_cast<long>(delivered);
}

bool RealDisk::flush(Slot& slot) {
  if (slot.pending_error) return false;
  std::size_t pending = slot.end;
  std::size_t put = write_all(slot.fd, slot.write_buffer.get(), pending);
  slot.end = 0;
  if (put == pending) return true;
  slot.pending_error = errno;
  slot.begin = put;  // what reached the file, for the caller's count
  discard(slot);
  return false;
}

long RealDisk::write(Handle handle, const void* buffer, std::size_t count) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing) {
    fail(EBADF);
    return -1;
  }
  const char* data = static_cast<const char*>(buffer);
  if (slot->pending_error) {
    fail(slot->pending_error);
    return 0;
  }
  if (count < kLargeWrite) return write_small(*slot, data, count);
  return write_large(*slot, data, count);
}

long RealDisk::write_large(Slot& slot, const char* data, std::size_t count) {
  // What the buffer holds and the head of the piece go out in one gathering
  // write that ends on a multiple of the buffer size: no copy of the piece,
  // and the file grows in whole buffers, which the page cache takes fastest.
  std::size_t pending = slot.end;
  std::size_t total = pending + count;
  std::size_t direct = total - total % kWriteBufferSize;
  if (direct == 0) return write_small(slot, data, count);
  std::size_t head = direct - pending;
  std::size_t put =
      writev_all(slot.fd, slot.write_buffer.get(), pending, data, head);
  slot.end = 0;
  if (put < direct) {
    slot.pending_error = errno;
    fail(errno);
    discard(slot);
    return static_cast<long>(put > pending ? put - pending : 0);
  }
  std::memcpy(slot.write_buffer.get(), data + head, count - head);
  slot.end = count - head;
  return static_cast<long>(count);
}

long RealDisk::write_small(Slot& slot, const char* data, std::size_t count) {
  std::size_t room = kWriteBufferSize - slot.end;
  std::size_t first = std::min(room, count);
  std::memcpy(slot.write_buffer.get() + slot.end, data, first);
  slot.end += first;
  if (first == count) return static_cast<long>(count);
  std::size_t earlier = kWriteBufferSize - first;
  if (!flush(slot)) {
    fail(slot.pending_error);
    // Only the bytes of this call that reached the file count as written.
    return static_cast<long>(slot.begin > earlier ? slot.begin - earlier : 0);
  }
  std::memcpy(slot.write_buffer.get(), data + first, count - first);
  slot.end = count - first;
  return static_cast<long>(count);
}

int RealDisk::close(Handle handle) {
  kept_ = KeptFile::kNone;
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  int result = 0;
  if (slot->writing && !flush(*slot)) {
    fail(slot->pending_error);
    result = -1;
  }
  if (result == 0 && slot->copy_to >= 0 && !copy_out(*slot)) result = -1;
  // The times go last: every write before would set them anew.
  if (result == 0 && slot->writing && slot->times[1].tv_nsec != UTIME_OMIT &&
      futimens(slot->fd, slot->times.data()) != 0) {
    fail(errno);
    result = -1;
  }
  if (result == 0 && settings_.sync && !slot->temp_path.empty()) {
    wait_in_batch(*slot);
    return 0;
  }
  // The lock on the temporary file lasts until it has been renamed.
  const int lock =
      slot->temp_path.empty() ? -1 : fcntl(slot->fd, F_DUPFD_CLOEXEC, 3);
  if (::close(slot->fd) != 0 && result == 0) {
    fail(errno);
    result = -1;
  }
  if (result == 0 && !slot->temp_path.empty() && !put_in_place(*slot)) {
    fail(errno);
    result = -1;
  }
  if (lock >= 0) ::close(lock);
  // Renamed, the temporary name is gone; otherwise the old file stays.
  if (result == 0) slot->temp_path.clear();
  release(*slot);
  return result;
}

bool RealDisk::put_in_place(const Slot& slot) {
  const bool indexed = case_index_current(slot.final_path);
  bool renamed = false;
  if (slot.claim_new) {
    renamed = claim_name(slot);
  } else if (slot.replaces_old &&
             !still_at(slot.final_path, slot.old_device, slot.old_inode)) {
    // Another file took the place of the one that was looked at.
    kept_ = KeptFile::kChanged;
    errno = EEXIST;
  } else {
    renamed = rename(slot.temp_path.c_str(), slot.final_path.c_str()) == 0;
  }
  const int error = errno;
  case_index_follow(slot.final_path, indexed);
  errno = error;
  return renamed;
}

bool RealDisk::claim_name(const Slot& slot) {
  const char* temp = slot.temp_path.c_str();
  const char* final_name = slot.final_path.c_str();
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, final_name, RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    if (errno == EEXIST) kept_ = KeptFile::kChanged;
    return false;
  }
  // A file system without the flag: a second link fails just as well when
  // the name is taken.
  if (link(temp, final_name) == 0) {
    unlink(temp);
    return true;
  }
  if (errno == EEXIST) {
    kept_ = KeptFile::kChanged;
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Nor hard links: the name is looked at once more, as near to the rename
  // as it can be.
  struct stat st {};
  if (lstat(final_name, &st) == 0) {
    kept_ = KeptFile::kChanged;
    errno = EEXIST;
    return false;
  }
  return rename(temp, final_name) == 0;
}

void RealDisk::release(Slot& slot) {
  discard(slot);
  if (slot.copy_to >= 0) ::close(slot.copy_to);
  bool was_writing = slot.writing;
  slot.fd = slot.copy_to = -1;
  slot.writing = false;
  slot.final_path.clear();
  slot.claim_new = slot.replaces_old = false;
  slot.begin = slot.end = 0;
  slot.pending_error = 0;
  if (was_writing) register_partial_file();
}

bool RealDisk::copy_out(Slot& slot) {
  if (lseek(slot.fd, 0, SEEK_SET) != 0) {
    fail(errno);
    return false;
  }
  char* buffer = slot.write_buffer.get();
  for (;;) {
    ssize_t got = read_retry(slot.fd, buffer, kWriteBufferSize);
    if (got == 0) break;
    std::size_t count = got < 0 ? 0 : static_cast<std::size_t>(got);
    if (got < 0 || write_all(slot.copy_to, buffer, count) != count) {
      fail(errno);
      return false;
    }
  }
  int out = slot.copy_to;
  slot.copy_to = -1;
  if (::close(out) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

void RealDisk::abandon(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return;
  ::close(slot->fd);
  release(*slot);
}

int RealDisk::close_unless_same(Handle handle) {
  kept_ = KeptFile::kNone;
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing || slot->temp_path.empty() || !flush(*slot) ||
      !same_contents(slot->temp_path, slot->final_path)) {
    return close(handle);
  }
  // The file in place already is the new one, byte for byte: it is kept
  // untouched and the temporary file goes.
  if (::close(slot->fd) != 0) {
    fail(errno);
    release(*slot);
    return -1;
  }
  release(*slot);
  return 0;
}

int RealDisk::empty_file(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (!slot->writing) {
    fail(EBADF);
    return -1;
  }
  struct stat st {};
  if (fstat(slot->fd, &st) != 0) {
    fail(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    if (flush(*slot)) return 0;
    fail(slot->pending_error);
    return -1;
  }
  // Bytes still in the buffer belong to the old contents and are dropped.
  slot->end = 0;
  if (slot->pending_error) {
    fail(slot->pending_error);
    return -1;
  }
  if (ftruncate(slot->fd, 0) != 0 || lseek(slot->fd, 0, SEEK_SET) != 0) {
    fail(errno);
    return -1;
  }
  return 0;
}

long RealDisk::length(Handle handle) {
  Slot* slot = slot_of(handle);
  if (!slot) return -1;
  if (slot->writing && !flush(*slot)) {
    fail(slot->pending_error);
    return -1;
  }
  struct stat st;
  if (fstat(slot->fd, &st) != 0) {
    fail(errno);
    return -1;
  }
  return static_cast<long>(st.st_size);
}

bool RealDisk::same_file(std::string_view a, std::string_view b) {
  settle_waiting(a);
  settle_waiting(b);
  struct stat sa, sb;
  if (stat(system_name(a), &sa) != 0) return false;
  if (stat(system_name(b), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RealDisk::identify(std::string_view name, FileIdentity& identity) {
  struct stat st {};
  // A file waiting in the batch is the one its name will hold: the run
  // knows its own output by it without putting the batch in place early.
  const int waiting = batch_.empty() ? -1 : batch_.waiting_for(fs_path(name));
  if (waiting != -1 && fstat(waiting, &st) == 0) {
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
  }
  settle_waiting(name);
  if (stat(system_name(name), &st) != 0) {
    fail(errno);
    return false;
  }
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

namespace {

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
  std::string path = fs_path(name);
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

int RealDisk::findfirst(std::string_view pattern, FindRecord& record) {
  // The names of waiting files would be missing from the listing.
  put_batch_in_place();
  std::string path = fs_path(pattern);
  std::size_t start = final_start(path);
  // The file loop joins drive, directory and found name; a drive part with
  // no directory ("C:x*.gif") therefore stays out of the found names.
  std::size_t drive = start == 0 && path.size() >= 2 && path[1] == ':' ? 2 : 0;
  record.ff_reserved_dir = path.substr(0, start + drive);
  std::string directory = start == 0 ? "." : path.substr(0, start);
  record.ff_reserved_matches =
      matching_files(directory, std::string_view(path).substr(start));
  if (drive) {
    std::vector<std::string>& names = record.ff_reserved_matches;
    std::erase_if(names, [&](const std::string& name) {
      return name.compare(0, drive, path, 0, drive) != 0;
    });
    for (std::string& name : names) name.erase(0, drive);
  }
  record.ff_reserved_next = 0;
  return findnext(record);
}

int RealDisk::findnext(FindRecord& record) {
  while (record.ff_reserved_next < record.ff_reserved_matches.size()) {
    const std::string& name =
        record.ff_reserved_matches[record.ff_reserved_next++];
    if (!record.ff_name.assign(name)) continue;
    struct stat st {};
    name_buffer_.assign(record.ff_reserved_dir).append(name);
    if (stat(name_buffer_.c_str(), &st) == 0)
      describe(st, record);
    else
      record.ff_fsize = 0;
    return 0;
  }
  record.ff_name.clear();
  return 1;
}

int RealDisk::subdirectories(std::string_view directory,
                             std::vector<std::string>& names) {
  // Named as the directory search names it, so that both see one directory.
  const std::string path = directory.empty() ? "." : fs_path(directory);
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

void RealDisk::set_write_settings(const WriteSettings& settings) {
  settings_ = settings;
}

int RealDisk::set_attribute(int fd, const char* name, const void* value,
                            std::size_t size) {
  return fsetxattr(fd, name, value, size, 0);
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

void RealDisk::wait_in_batch(Slot& slot) {
  {
    CleanupSignalsHeld held;
    waiting_checks_[slot.temp_path] = {slot.claim_new, slot.replaces_old,
                                       slot.old_device, slot.old_inode};
    batch_.add(slot.fd, slot.temp_path, slot.final_path);
    // The batch holds the descriptor and removes the file if need be.
    slot.temp_path.clear();
    release(slot);
  }
  if (batch_.full()) put_batch_in_place();
}

void RealDisk::put_batch_in_place() {
  if (batch_.empty()) return;
  std::vector<DurableBatch::Failure> failures;
  batch_.put_in_place(
      [this](const std::string& temp, const std::string& final_path) {
        Slot waiting;
        waiting.temp_path = temp;
        waiting.final_path = final_path;
        const auto check = waiting_checks_.find(temp);
        if (check != waiting_checks_.end()) {
          waiting.claim_new = check->second.claim_new;
          waiting.replaces_old = check->second.replaces_old;
          waiting.old_device = check->second.old_device;
          waiting.old_inode = check->second.old_inode;
        }
        return put_in_place(waiting);
      },
      failures);
  waiting_checks_.clear();
  for (DurableBatch::Failure& failure : failures) {
    problems_.push_back(
        {std::move(failure.name), std::move(failure.what), true});
  }
}

void RealDisk::settle_waiting(std::string_view path) {
  if (!batch_.empty() && batch_.may_hold(fs_path(path))) put_batch_in_place();
}

void RealDisk::finish_writes() {
  put_batch_in_place();
}

bool RealDisk::take_problem(DiskProblem& problem) {
  if (problems_taken_ == problems_.size()) {
    problems_.clear();
    problems_taken_ = 0;
    return false;
  }
  problem = std::move(problems_[problems_taken_++]);
  return true;
}
