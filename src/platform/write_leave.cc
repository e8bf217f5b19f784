#include "platform/write_leave.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

/// Flags that make the kernel refuse a write (immutable) or a replace
/// (append-only) whatever the mode says.
constexpr std::uint64_t kFlagsThatRefuse =
    STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

/// The text of a small file of /proc; empty when it cannot be read.
std::string small_proc_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(256, '\0');
  const ssize_t got = read(fd, text.data(), text.size());
  close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

/// True when the id map (/proc/self/uid_map or gid_map) maps every id onto
/// itself, as the initial user namespace's does.
bool maps_every_id(const char* path) {
  const std::string text = small_proc_file(path);
  // The words of the map, split at blanks: no stream, whose locale machinery
  // would add most of a megabyte to the program for three numbers.
  std::vector<std::string_view> words;
  const std::string_view blanks = " \t\n";
  for (std::size_t at = text.find_first_not_of(blanks); at != std::string::npos;
       at = text.find_first_not_of(blanks, at)) {
    const std::size_t end = text.find_first_of(blanks, at);
    words.push_back(std::string_view(text).substr(at, end - at));
    at = end;
  }
  return words.size() == 3 && words[0] == "0" && words[1] == "0" &&
         words[2] == "4294967295";
}

bool effective_dac_override() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &
          CAP_TO_MASK(CAP_DAC_OVERRIDE)) != 0;
}

}  // namespace

WriteLeave write_leave_by_look(
    const WritingLook& look, uid_t effective_uid,
    const std::function<bool()>& overrides_permissions) {
  const bool flags_clear =
      (look.flags.told & kFlagsThatRefuse) == kFlagsThatRefuse &&
      (look.flags.set & kFlagsThatRefuse) == 0;
  if (!look.checked_by_mode || !flags_clear) return WriteLeave::kAskTheKernel;
  const bool own = look.owner == effective_uid;
  if (own && (look.mode & S_IWUSR) != 0) return WriteLeave::kGiven;
  if (overrides_permissions()) return WriteLeave::kGiven;
  return own ? WriteLeave::kRefused : WriteLeave::kAskTheKernel;
}

bool process_overrides_file_permissions() {
  static const bool overrides = effective_dac_override() &&
                                maps_every_id("/proc/self/uid_map") &&
                                maps_every_id("/proc/self/gid_map");
  return overrides;
}

WriteLeave write_leave_of(const struct stat& st, InodeFlags flags,
                          bool checked_by_mode) {
  static const uid_t user = geteuid();
  return write_leave_by_look({st.st_uid, st.st_mode, flags, checked_by_mode},
                             user, process_overrides_file_permissions);
}
