#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The kinds of trouble with a file that one layer tells the next: a layer
/// above decides by the kind, never by the words.
enum class FailureKind : std::uint8_t {
  kNone,              ///< nothing went wrong
  kSystem,            ///< the disk failed; its words say why
  kNotAGif,           ///< shorter than a header, or no "GIF" signature
  kChangedWhileRead,  ///< a second look found less than the first had
  /// A replaced file was written, but something of the old one (an
  /// attribute, its owner, its capabilities) could not be kept; the disk's
  /// words say what.
  kPartNotKept,
  /// A written file could not be put in place after all: its old file, if
  /// any, stays; the disk's words say why.
  kNotPutInPlace,
};

/// One failure with a file, typed: its kind, the name it concerns, and for
/// the disk's failures the system's number (errno, 0 when it had none) and
/// the disk's words, taken when the failure happened. reason() words it the
/// one way every message and record prints it.
struct FileFailure {
  FailureKind kind = FailureKind::kNone;
  std::string name;
  int system_error = 0;
  std::string system_text;

  bool failed() const { return kind != FailureKind::kNone; }
  /// The reason as printed: the disk's words, "not a GIF", "changed while
  /// it was read"; empty when nothing failed.
  std::string reason() const;
  /// The file concerned was not written after all.
  bool lost() const { return kind == FailureKind::kNotPutInPlace; }
};

/// A failure the disk tells in its own words: of kind (kSystem,
/// kPartNotKept, kNotPutInPlace), with name, errno and the words.
FileFailure disk_failure(FailureKind kind, std::string_view name,
                         int system_error, std::string text);

/// A failure of a kind of the program's own (not the disk's) with name.
FileFailure failure_of_kind(FailureKind kind, std::string_view name);
