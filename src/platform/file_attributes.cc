#include "platform/file_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

/// The names of the attributes of the open file fd, NUL-separated; false
/// and errno when they cannot be listed.
bool list_names(int fd, std::string& names) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
  return false;
}

/// The value of one attribute of the open file fd; false and errno when it
/// cannot be read.
bool read_value(int fd, const char* name, std::string& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

/// True when fd holds the attribute name with exactly value.
bool holds_value(int fd, const char* name, const std::string& value) {
  std::string held(value.size() + 1, '\0');
  const ssize_t got = fgetxattr(fd, name, held.data(), held.size());
  return got >= 0 && static_cast<std::size_t>(got) == value.size() &&
         std::memcmp(held.data(), value.data(), value.size()) == 0;
}

bool unsupported(int error) {
  return error == ENOTSUP || error == ENOSYS;
}

/// True when the NUL-separated names hold name.
bool names_hold(std::string_view names, std::string_view name) {
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find('\0', at), names.size());
    if (names.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

/// True for an attribute a file may be given as it is made without any
/// ACL from its directory: a security label.
bool is_security_label(std::string_view name) {
  return name.starts_with("security.");
}

}  // namespace

MadeFileHolds DefaultAclLook::made_in(int directory_fd,
                                      const std::string& directory) {
  if (known_ && directory == directory_) return holds_;
  // The directory's own descriptor, named through /proc: an O_PATH one
  // takes no fgetxattr. ENODATA: ACLs are kept there, and the directory
  // has no default one.
  const std::string by_descriptor =
      "/proc/self/fd/" + std::to_string(directory_fd);
  const bool none =
      getxattr(by_descriptor.c_str(), kDefaultAclAttribute, nullptr, 0) < 0 &&
      errno == ENODATA;
  known_ = true;
  directory_ = directory;
  holds_ = none ? MadeFileHolds::kNoInheritedAcl : MadeFileHolds::kUnknown;
  return holds_;
}

AttributeCopy copy_attributes(int from_fd, int to_fd,
                              const AttributeSetter& set,
                              MadeFileHolds to_holds) {
  const auto put = [&](const char* name, const std::string& value) {
    return set ? set(to_fd, name, value.data(), value.size())
               : fsetxattr(to_fd, name, value.data(), value.size(), 0);
  };
  AttributeCopy result;
  std::string names;
  if (!list_names(from_fd, names)) {
    // A file system without extended attributes has none to lose.
    if (!unsupported(errno)) {
      result.refused.push_back({"", errno});
    }
    return result;
  }
  // What the copy has already (what its directory's default ACL gave it,
  // a security label): only that is compared or taken away. Unlisted, it
  // is taken to have anything; made without an ACL from its directory, no
  // more than a security label.
  std::string held;
  const bool no_inherited_acl = to_holds == MadeFileHolds::kNoInheritedAcl;
  const bool held_listed = !no_inherited_acl && list_names(to_fd, held);
  const auto may_hold = [&](std::string_view name) {
    if (no_inherited_acl) return is_security_label(name);
    return !held_listed || names_hold(held, name);
  };
  bool old_has_acl = false;
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    const std::string_view name_text(name);
    at += name_text.size() + 1;
    if (name_text.empty()) continue;
    const bool is_acl = name_text == kAccessAclAttribute;
    old_has_acl = old_has_acl || is_acl;
    if (!read_value(from_fd, name, value)) {
      // Listed but not to be read (gone meanwhile, or not this process's
      // to see): nothing the process could have copied.
      if (errno == ENODATA) continue;
      if (is_acl) {
        result.acl_error = errno;
      } else {
        result.refused.push_back({std::string(name_text), errno});
      }
      continue;
    }
    if (name_text == kCapabilityAttribute) {
      result.capability = value;
      continue;
    }
    if (may_hold(name_text) && holds_value(to_fd, name, value)) continue;
    if (put(name, value) == 0) continue;
    if (is_acl) {
      result.acl_error = errno;
    } else {
      result.refused.push_back({std::string(name_text), errno});
    }
  }
  if (!old_has_acl && may_hold(kAccessAclAttribute) &&
      fremovexattr(to_fd, kAccessAclAttribute) != 0 && errno != ENODATA &&
      !unsupported(errno)) {
    result.acl_error = errno;
  }
  return result;
}
