#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_reader.h"

/// Reads a list of file names from an open file, one name at a time, so that
/// a list of any length is never held whole: only one read's worth of bytes
/// and the name in hand. Names are ended by a line end, or by a zero byte
/// for a list made with find -print0; the last may lack its end. Empty names
/// (blank lines, two ends in a row) are passed over. A name is taken as it
/// stands: blanks, a leading dash and, in a zero-ended list, line ends are
/// part of it.
class NameList {
 public:
  /// Reads from handle, which stays open; separator is '\n' or '\0'.
  NameList(FileReader& disk, Handle handle, char separator);

  /// The next name into name; false at the end of the list, or when a read
  /// failed (failed() tells; the names before it have been given).
  bool next(std::string& name);
  bool failed() const { return failed_; }
  /// The line the last name given stands on, counted from 1: the ends
  /// before it, blank lines too, and one.
  std::size_t line_number() const { return line_number_; }

 private:
  /// Reads the next stretch of the file; false at its end or on a failure.
  bool refill();

  static constexpr std::size_t kReadSize = 64 * 1024;

  FileReader& disk_;
  Handle handle_;
  char separator_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;
  std::size_t ends_passed_ = 0;
  std::size_t line_number_ = 0;
};
