#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "gif/gif_record.h"
#include "platform/file_reader.h"

/// Where a record's JSON text goes, a piece at a time.
using JsonSink = std::function<void(std::string_view)>;

/// Decides, from what the first walk of a file meets (as a listener of
/// it) and the facts it found, whether the file's record is written.
class RecordChoice : public WalkListener {
 public:
  /// After the walk of a GIF: true when its record is written.
  virtual bool chosen(const GifRecord& facts) = 0;
};

/// What writing one file's record came to.
struct RecordOutcome {
  /// The facts of the first walk; failure set for a file that could not be
  /// read or is no GIF (whose record is always written).
  GifRecord facts;
  bool written = false;
  /// None unless the second look at the file failed (kSystem) or found
  /// fewer texts than the first (kChangedWhileRead): the line was still
  /// finished as JSON, with the texts that came.
  FileFailure second_look;
};

/// Walks the open source once for its facts and for choice; when the file
/// is chosen, writes its record to sink as one JSON object and a newline:
/// file, version, width, height, global_colors (null without a table),
/// images, interlaced, comments, applications, truncated, trailing_bytes,
/// frames, loop_count, duration_cs, background_index, aspect, xmp,
/// icc_profile, plain_text; or only file and error. Texts are never held:
/// the comments are looked at again from where the first walk met the first
/// of them, each twice (its form, then its value, written as it is read),
/// the application identifiers from the first application extension on, and
/// the first XMP packet (its magic trailer left out) and the plain texts as
/// the comments are; the frames are written as a walk from the first image
/// (or graphic control before it) meets them. So the memory it takes is the
/// same whatever the size of a text; the source must be able to seek
/// (FileReader::seek).
///
/// With comments_as a character set, every comment and plain text is read
/// once instead,
/// each piece converted to UTF-8 as it comes (CharsetDecoder, bytes that are
/// not valid UTF-8 under kUtf8 made U+FFFD) and written as text; a converted
/// text that begins with kBase64Mark is written in base64 of that UTF-8
/// (JsonUtf8TextWriter), so that a value with the mark still always means
/// base64.
RecordOutcome write_record_json(
    FileReader& disk, Handle source, std::string_view file,
    RecordChoice& choice, const JsonSink& sink,
    std::optional<Charset> comments_as = std::nullopt);

/// The record of a file that could not be opened: file and error.
void write_failed_record_json(std::string_view file, std::string_view reason,
                              const JsonSink& sink);
