// RealDisk's keeping of the old file's identity on its replacement: the
// owner and group, the permission bits, the extended attributes and ACLs,
// and the file capabilities, each in the order the system lets it stay.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "platform/real_disk_helpers.h"

using namespace real_disk_detail;

namespace {

/// True when a file the process makes takes this owner and group as it is
/// made: the process's own (which it never changes). In a directory that
/// hands its group down the group may still differ, which the close's look
/// at the copy puts right.
bool made_with_owner(uid_t owner, gid_t group) {
  static const uid_t user = geteuid();
  static const gid_t own_group = getegid();
  return owner == user && group == own_group;
}

}  // namespace

bool RealDisk::take_over_attributes(Slot& slot) {
  // The owner first: a change of owner drops some attributes. A copy made
  // with the old file's owner needs no look at it here: what it takes of
  // its directory, the close puts right, and a change of group keeps the
  // attributes copied (only the capabilities go, and they are set last).
  if (!made_with_owner(slot.old_uid, slot.old_gid))
    take_over_owner(slot, false);
  const AttributeCopy copy = copy_attributes(
      old_looked_at_, slot.fd,
      [this](int to, const char* name, const void* value, std::size_t size) {
        return set_attribute(to, name, value, size);
      },
      default_acls_.made_in(slot.directory.get(),
                            directory_of(slot.final_path)));
  slot.capability = copy.capability;
  // A file left as it was loses nothing: only a replacement's refusals
  // are told.
  for (const AttributeCopy::Refusal& refused : copy.refused) {
    if (copy.acl_error != 0) break;
    const std::string what = refused.name.empty()
                                 ? std::string("its attributes")
                                 : "the attribute " + refused.name;
    problems_.push_back(disk_failure(
        FailureKind::kPartNotKept, slot.final_path, refused.error,
        what + " could not be kept: " + std::strerror(refused.error)));
  }
  if (copy.acl_error == 0) return true;
  // Without its ACL the copy would grant what the old file did not.
  last_errno_ = 0;
  last_text_ = std::string("its access ACL cannot be kept (") +
               std::strerror(copy.acl_error) +
               "), so the file was left as it was";
  return false;
}

void RealDisk::take_over_owner(Slot& slot, bool tell) {
  struct stat now {};
  if (fstat(slot.fd, &now) != 0) return;
  if (now.st_uid != slot.old_uid || now.st_gid != slot.old_gid) {
    if (fchown(slot.fd, slot.old_uid, slot.old_gid) == 0) return;
    const int error = errno;
    // Another user's file in a directory one may write: the owner cannot
    // be kept, the group perhaps.
    const bool group =
        now.st_gid == slot.old_gid ||
        fchown(slot.fd, static_cast<uid_t>(-1), slot.old_gid) == 0;
    if (!tell) return;
    const bool owner_kept = now.st_uid == slot.old_uid;
    std::string what = owner_kept
                           ? "its group, gid " + std::to_string(slot.old_gid)
                           : "its owner, uid " + std::to_string(slot.old_uid);
    if (!owner_kept && !group) {
      what += ", and group, gid " + std::to_string(slot.old_gid);
    }
    const std::string now_held = owner_kept
                                     ? "gid " + std::to_string(now.st_gid)
                                     : "uid " + std::to_string(now.st_uid);
    problems_.push_back(
        disk_failure(FailureKind::kPartNotKept, slot.final_path, error,
                     what + ", could not be kept (" + std::strerror(error) +
                         "); it is " + now_held + "'s now"));
  }
}

void RealDisk::finish_identity(Slot& slot) {
  if (!slot.keeps_identity) return;
  // In this order: a change of owner clears the set-id bits and the
  // capabilities, and the writes before cleared them too.
  const OpenLook* written = look_after_writes(slot);
  if (written == nullptr) return;
  struct stat now = written->st;
  if (now.st_uid != slot.old_uid || now.st_gid != slot.old_gid) {
    // The file is looked at again once its owner is changed.
    take_over_owner(slot, true);
    if (fstat(slot.fd, &now) != 0) return;
    slot.written_as->st = now;
  }
  mode_t mode = slot.old_mode;
  // A set-id bit is kept only with the owner or group it belongs to.
  if (now.st_uid != slot.old_uid) mode &= ~S_ISUID;
  if (now.st_gid != slot.old_gid) mode &= ~S_ISGID;
  if ((now.st_mode & 07777) != mode) fchmod(slot.fd, mode);
  if (!slot.capability || now.st_uid != slot.old_uid) return;
  const std::string capability = *slot.capability;
  if (set_attribute(slot.fd, kCapabilityAttribute, capability.data(),
                    capability.size()) != 0) {
    const int error = errno;
    problems_.push_back(
        disk_failure(FailureKind::kPartNotKept, slot.final_path, error,
                     std::string("its file capabilities could not be kept: ") +
                         std::strerror(error)));
  }
}
