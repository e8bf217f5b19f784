#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Sets one extended attribute on an open file as fsetxattr(2) does: 0, or
/// -1 and errno.
using AttributeSetter = std::function<int(int fd, const char* name,
                                          const void* value, std::size_t size)>;

/// The name under which the access ACL of a file is kept, as an extended
/// attribute in the kernel's own encoding.
inline constexpr const char kAccessAclAttribute[] = "system.posix_acl_access";

/// The name under which a directory keeps its default ACL, which files
/// made in it inherit as their access ACL.
inline constexpr const char kDefaultAclAttribute[] = "system.posix_acl_default";

/// The name under which a file's capabilities are kept.
inline constexpr const char kCapabilityAttribute[] = "security.capability";

/// What came of giving a replacement the attributes of the file it replaces.
struct AttributeCopy {
  /// 0 when the access ACL was kept (or there was none to keep); otherwise
  /// the errno of the refusal: the replacement must then not take the old
  /// file's place, since its plain mode would give the owning group the
  /// ACL's mask, more than the group entry allowed.
  int acl_error = 0;
  /// An attribute other than the ACL that could not be copied (an empty
  /// name: the old file's attributes could not be listed).
  struct Refusal {
    std::string name;
    int error;
  };
  std::vector<Refusal> refused;
  /// The old file's capabilities, not copied: every write to a file drops
  /// them (as a change of owner does), so they are set after the last.
  std::optional<std::string> capability;
};

/// What a file just made holds already of the attributes copy_attributes
/// copies.
enum class MadeFileHolds : std::uint8_t {
  /// Not known: the file is listed to find out.
  kUnknown,
  /// Its directory has no default ACL: no access ACL, and of the other
  /// attributes at most the security labels (security.*) the system gives
  /// every new file; no list of them is needed.
  kNoInheritedAcl,
};

/// Whether the directories files are made in hand an ACL down, learned
/// once a directory and kept while the run stays in it: most files of a run
/// are made in the directory of the one before.
class DefaultAclLook {
 public:
  /// What a file made in the directory open at directory_fd (an O_PATH
  /// descriptor will do), named directory, holds as it is made.
  MadeFileHolds made_in(int directory_fd, const std::string& directory);

 private:
  bool known_ = false;
  std::string directory_;
  MadeFileHolds holds_ = MadeFileHolds::kUnknown;
};

/// Copies the extended attributes of the open file from_fd to the open file
/// to_fd, as cp -a and rsync -AX do: every
/// attribute the process can read, its access ACL among them, byte for byte.
/// An access ACL that to_fd has but the old file has not (one inherited
/// from the directory's default ACL) is taken away, so that the replacement
/// grants what the old file granted. Attributes that to_fd holds with the
/// same value already are not set again. Without set, fsetxattr sets them. Call
/// it after the owner and mode are settled: a change of owner clears some
/// attributes. to_holds: what to_fd holds already, when that is known.
AttributeCopy copy_attributes(int from_fd, int to_fd,
                              const AttributeSetter& set = {},
                              MadeFileHolds to_holds = MadeFileHolds::kUnknown);
