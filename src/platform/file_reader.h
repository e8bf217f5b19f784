#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_failure.h"
#include "platform/file_handle.h"

/// The disk's role for reading a file: opened by name or as standard input,
/// read, looked at in place and stepped over, then closed. A walk of a GIF,
/// a scan or a record that only reads takes this role alone, so that
/// nothing it is handed could write.
class FileReader {
 public:
  /// The most bytes peek can be asked to show at once.
  static constexpr std::size_t kMaxPeek = 64 * 1024;

  /// Opens an existing file for reading; -1 on failure (last_error() tells).
  virtual Handle open_read(std::string_view name) = 0;
  /// Standard input as a source or text file: read in order to its end as a
  /// file is, though it may be a pipe, which has no length and cannot seek.
  /// -1 on failure.
  virtual Handle open_standard_input() = 0;
  /// Standard input as a source that can be looked at more than once (see
  /// seek): standard input itself when it is a regular file, else all of its
  /// bytes copied first into an unnamed temporary file, which goes away at
  /// the close. -1 on failure (a read, or a full disk for the copy).
  virtual Handle open_standard_input_to_reread() = 0;
  /// Reads up to count bytes; returns the bytes delivered, 0 at the end of the
  /// file, -1 on a failed read.
  virtual long read(Handle handle, void* buffer, std::size_t count) = 0;
  /// Looks at the next bytes of a file in place, without reading them: points
  /// data at the bytes read ahead, at least want of them when the file has
  /// that many (want at most kMaxPeek), and returns how many there are; 0 at
  /// the end of the file, -1 on a failed read. Fewer than want come only at
  /// the end of the file or before a failure, which the next call reports.
  /// The bytes stay valid until the next operation on the file; skip
  /// consumes them.
  virtual long peek(Handle handle, const std::uint8_t*& data,
                    std::size_t want = 1) = 0;
  /// Asks for a read-ahead of some hundreds of KiB more on a file whose bytes
  /// are written on from where they lie, so that they go out in larger
  /// pieces; the others read ahead less, which the scans go faster with.
  virtual void read_ahead_widely(Handle /*handle*/) {}
  /// Steps over count bytes without delivering them, seeking where the file
  /// can and reading where it cannot (a pipe); returns the bytes passed,
  /// fewer than count at the end of the file, -1 on a failed read.
  virtual long skip(Handle handle, std::size_t count) = 0;
  /// Moves the read position of a file open for reading to offset bytes from
  /// where its reading began, so that a file can be walked again from a place
  /// the first walk noted: among the bytes still read ahead it moves within
  /// them, elsewhere it drops them. 0 on success, -1 when the file cannot
  /// seek (a pipe) or the move failed.
  virtual int seek(Handle handle, std::uint64_t offset) = 0;
  /// Length in bytes of an open file; -1 on failure.
  virtual long length(Handle handle) = 0;
  /// Closes a handle; -1 when the close failed. The replacing role has the
  /// same call for the files it creates (FileReplacer::close): a disk that
  /// plays both roles closes every handle of its own with one close.
  virtual int close(Handle handle) = 0;
  /// The system's text for the last failure, as strerror gives it. Every
  /// role that can fail declares this report and the number beside it; a
  /// disk that plays several roles keeps one last failure for all of them.
  virtual std::string last_error() const = 0;
  /// The system's number for the last failure (errno); 0 when it had none.
  virtual int last_error_number() const = 0;
  /// The last failure as a typed one of the disk's (FailureKind::kSystem)
  /// with the name it concerns, for a caller that hands it on to a layer
  /// above: taken at once after the call that failed.
  FileFailure failure_of(std::string_view name) const {
    return {FailureKind::kSystem, std::string(name), last_error_number(),
            last_error()};
  }

 protected:
  /// A reader is owned as the disk it is a part of, never as a reader.
  ~FileReader() = default;
};
