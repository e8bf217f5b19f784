#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

/// The inode flags a look with statx told (STATX_ATTR_*): those set, among
/// those the file system tells of at all.
struct InodeFlags {
  std::uint64_t set = 0;
  /// stx_attributes_mask: 0 when the look told none.
  std::uint64_t told = 0;
};

/// What a look already taken at a file tells of its leave to be written.
struct WritingLook {
  uid_t owner = 0;
  mode_t mode = 0;
  InodeFlags flags;
  /// The file lies on a file system whose own check of a write is the
  /// kernel's check of the mode, ACL and flags (no server or daemon asked).
  bool checked_by_mode = false;
};

enum class WriteLeave : std::uint8_t {
  kGiven,
  kRefused,  ///< as the kernel refuses it: EACCES
  kAskTheKernel,
};

/// Whether the process may write the file, as the kernel's access check
/// (faccessat with W_OK and AT_EACCESS) answers, where the look says the
/// same: on a file system checked by mode, with its immutable and
/// append-only flags told and clear (the kernel's answer for a flagged file
/// is asked for), a file of the process's own effective uid is writable by
/// its owner bits (an ACL leaves the owner's class as the mode has it), and
/// any file is writable by a process that overrides file permissions.
/// Other owners' files, whose group and other bits and ACL decide, are left
/// to the kernel. overrides_permissions is asked only when the owner bits
/// do not settle it.
WriteLeave write_leave_by_look(
    const WritingLook& look, uid_t effective_uid,
    const std::function<bool()>& overrides_permissions);

/// write_leave_by_look for this process, of a file st describes.
WriteLeave write_leave_of(const struct stat& st, InodeFlags flags,
                          bool checked_by_mode);

/// True when this process overrides file permissions wherever it looks:
/// CAP_DAC_OVERRIDE is in its effective set and it runs in the initial user
/// namespace, where every file's owner and group are mapped (elsewhere the
/// capability does not reach the files of unmapped ids). Read once a run.
bool process_overrides_file_permissions();
