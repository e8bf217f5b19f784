#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/disk.h"
#include "platform/stale_temporaries.h"
#include "platform/write_leave.h"

/// Pieces the parts of RealDisk share (its reads, writes, replacements and
/// case index), kept out of the class.
namespace real_disk_detail {

/// Handles start above the numbers of the standard streams.
constexpr Handle kFirstHandle = 5;

/// The unit in which the kernel keeps files in memory.
constexpr std::size_t kPageSize = 4096;

/// Letters random_letters gives, as a temporary name carries them.
constexpr std::size_t kTempRandom = kTemporaryLetters;

/// read(2) that retries when a signal interrupts it.
ssize_t read_retry(int fd, char* out, std::size_t count);

/// Index just past the last separator of a path as the file system sees it.
std::size_t final_start(const std::string& path);

/// The directory part of a path, with its final "/"; empty for a bare name.
std::string directory_of(const std::string& path);

/// kTempRandom letters or digits that differ from call to call and process
/// to process, checked as temporary_letters checks them; O_EXCL makes a
/// repeat harmless.
std::string random_letters();

/// True when both describe one inode.
bool same_inode(const struct stat& a, const struct stat& b);

/// The identity of an open file, its birth time with it where the file
/// system keeps one; false (and errno) when it cannot be looked at.
bool identity_of_open_file(int fd, FileIdentity& identity);

/// What the open file fd is, as fstat tells (its type, permission bits,
/// links, owner, group, size and times), and its identity, in one look;
/// false (and errno) when it cannot be looked at. The inode flags the look
/// tells (immutable, append-only) go to flags when it is given; none are
/// told where the system tells less.
bool look_at_open_file(int fd, struct stat& st, FileIdentity& identity,
                       InodeFlags* flags = nullptr);

/// The identity statx describes.
FileIdentity identity_of(const struct statx& st);

}  // namespace real_disk_detail
