#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One record of a --set-from list, in the form --json writes: the file it
/// names and the parts of it that it sets. A part left out is none.
struct SetRecord {
  /// The file's name as bytes (read by the --json rule for texts).
  std::string file;
  /// The file's comments to be, each as bytes; none when the record has no
  /// "comments".
  std::optional<std::vector<std::string>> comments;
  /// The file's one XMP packet to be, with its "<?xpacket" wrapper (added
  /// when the record's text had none); none when the record has no "xmp"
  /// or has it null.
  std::optional<std::string> xmp_packet;
  /// True for "xmp": null, which takes the file's XMP packets away.
  bool removes_xmp = false;
};

/// Reads one line of a --set-from list (without its line end) into record,
/// with nlohmann-json, a header-only library: a shared JSON library would
/// bring the shared C++ runtime into every run, which links its own
/// statically to stay small. Returns an empty text when the line is a
/// record, or else why it is none: not JSON (strict: UTF-8, one value), not
/// an object, no "file" string, or a value of the wrong type. Keys other
/// than "file" and "comments" are passed over.
std::string read_set_record(std::string_view line, SetRecord& record);
