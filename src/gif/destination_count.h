#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_reader.h"

/// Where a dry run's copy goes instead of a file: its bytes are counted and
/// compared with the file under the destination's name, and nothing is
/// written, so that what the run says it would do follows from the very
/// bytes the copy is made of.
class DestinationCount {
 public:
  explicit DestinationCount(FileReader& disk) : disk_(disk) {}

  /// The bytes are compared with compared from here on: an open file (the
  /// one in place of which the copy would go), or -1 for none.
  void compare_with(Handle compared) {
    compared_ = compared;
    same_ = compared != -1;
  }
  /// The compared file, -1 when there is none.
  Handle compared() const { return compared_; }

  /// Takes count more bytes of the copy.
  void take(const void* bytes, std::size_t count);
  /// The bytes the copy holds so far.
  std::uint64_t bytes() const { return bytes_; }
  /// True when the copy is the compared file byte for byte: every byte
  /// taken matched it, and it holds no more. Reads what is left of it.
  bool same_as_compared();

 private:
  FileReader& disk_;
  Handle compared_ = -1;
  std::uint64_t bytes_ = 0;
  bool same_ = false;
};
