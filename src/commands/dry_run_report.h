#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What a dry run found the copy of one source would be, from the walk
/// that makes it: the comment extensions of the source and of the copy,
/// the XMP packets left out, and the bytes of each.
struct DryRunOutcome {
  /// The file that would be written: the source in place, else the copy.
  std::string_view name;
  /// In place, the copy is the file's bytes as they stand (or the file is
  /// kept as it is): nothing would be written.
  bool unchanged = false;
  int comments_before = 0;
  int comments_after = 0;
  int xmp_removed = 0;
  std::uint64_t source_bytes = 0;
  std::uint64_t copy_bytes = 0;
  /// --xmp: the packets of the source that the new one replaced, and
  /// whether it was written.
  int xmp_replaced = 0;
  bool xmp_written = false;
};

/// The line a dry run gives the file, with its newline:
///   "NAME: unchanged"
///   "would write NAME: comments 3 -> 1, XMP removed, 1,204 bytes less"
/// The comments part is always there; "XMP removed" only when a packet is
/// left out, "XMP replaced" when --xmp wrote its packet in place of the
/// source's, "XMP written" when the source had none; then the copy's size
/// against the source's: "N bytes more", "N bytes less" ("1 byte ..."), or
/// "same size"; numbers with a comma between thousands.
std::string dry_run_line(const DryRunOutcome& outcome);

/// n with a comma between each three digits: "1,204".
std::string with_thousands(std::uint64_t n);
