#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_failure.h"
#include "platform/file_reader.h"

/// One image of a file: its descriptor, and the graphic control extension
/// met since the image before it (the latest, when there are several), or
/// the defaults when there was none.
struct GifFrame {
  std::uint16_t left = 0;
  std::uint16_t top = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool interlaced = false;
  /// Entries of the local colour table; none when the image has no table.
  std::optional<std::uint16_t> local_colors;
  std::uint16_t delay_cs = 0;  ///< Delay in hundredths of a second.
  std::uint8_t disposal = 0;   ///< The disposal method, 0 to 7.
  /// The transparent colour index; none when the transparency flag is off.
  std::optional<std::uint8_t> transparent_index;
  bool user_input = false;  ///< The user input flag.
};

/// What a full walk of one file found, from its header to its trailer or to
/// where it ends. A file that could not be opened or read, or is no GIF,
/// carries only its name and the failure.
struct GifRecord {
  std::string file;  ///< The name as opened.
  /// None after a walk; else the disk's failure (kSystem), or kNotAGif.
  FileFailure failure;
  std::string version;       ///< The three version bytes as read.
  std::uint16_t width = 0;   ///< Logical screen width.
  std::uint16_t height = 0;  ///< Logical screen height.
  /// Entries of the global colour table; none when the file has no table.
  std::optional<std::uint16_t> global_colors;
  long images = 0;          ///< Image descriptors met.
  bool interlaced = false;  ///< At least one image is interlaced.
  long comment_count = 0;   ///< Comment extensions met.
  /// Application extensions met.
  long application_count = 0;
  /// Where the first comment and the first application extension begin
  /// (their 0x21), counted from the file's first byte; 0 when there is none.
  std::uint64_t first_comment_at = 0;
  std::uint64_t first_application_at = 0;
  /// Only when the walk keeps texts (read_gif_record): every comment
  /// extension in stream order, all its sub-blocks joined, and each
  /// application extension's identifier and authentication code.
  std::vector<std::string> comments;
  std::vector<std::string> applications;
  bool truncated = false;  ///< The file ended before its trailer.
  /// Bytes after the trailer (appended data).
  std::uint64_t trailing_bytes = 0;
  /// The sum of the images' delays, in hundredths of a second.
  std::uint64_t duration_cs = 0;
  /// Where the first image or graphic control extension begins, whichever
  /// comes first; 0 when there is neither.
  std::uint64_t first_frame_at = 0;
  /// The loop count of the last looping extension ("NETSCAPE2.0" or
  /// "ANIMEXTS1.0", first sub-block of 3 bytes with id 1), the one that
  /// exiftool, gifsicle and Pillow take; 0 is forever.
  std::optional<std::uint16_t> loop_count;
  std::uint8_t background_index = 0;  ///< The header's background colour.
  std::uint8_t aspect = 0;            ///< The header's pixel aspect byte.
  /// Where the first XMP packet's extension ("XMP DataXMP") begins; 0 when
  /// the file has none.
  std::uint64_t first_xmp_at = 0;
  /// The bytes of the first ICC profile extension's ("ICCRGBG1012") data
  /// sub-blocks; none when the file has none.
  std::optional<std::uint64_t> icc_profile_size;
  long plain_text_count = 0;  ///< Plain text extensions met.
  /// Where the first plain text extension begins; 0 when there is none.
  std::uint64_t first_plain_text_at = 0;
  /// Only when the walk keeps texts (read_gif_record): the first XMP
  /// packet's text (without its magic trailer), and each plain text
  /// extension's text (the sub-blocks after its text grid header, joined).
  /// And every image in stream order.
  std::optional<std::string> xmp;
  std::vector<std::string> plain_texts;
  std::vector<GifFrame> frames;
};

/// The record of a file that could not be opened or read, or is no GIF (a
/// file shorter than a header or whose signature is not "GIF" in any case):
/// file and failure.
GifRecord failed_record(std::string_view file, FileFailure failure);

class SourceBytes;

/// A comment extension's sub-block chain as a walk meets it, from its first
/// size byte on: it can be read in pieces, and gone back to and read again.
class CommentLook {
 public:
  /// A look at the chain whose first size byte lies at start; or, with
  /// empty, at no chain (one already ended), which reads as one without
  /// data.
  CommentLook(SourceBytes& in, std::uint64_t start, bool empty = false)
      : in_(in), start_(start), empty_(empty) {}

  /// Hands each sub-block's data to piece, to the chain's terminator; false
  /// when the source ended (or failed) inside the chain, whose bytes that
  /// came were handed on.
  bool read(const std::function<void(std::string_view)>& piece);

  /// Hands on every byte of the chain as it lies in the file, size bytes
  /// included, up to its terminator (which is not handed on); false when the
  /// source ended (or failed) inside the chain.
  bool read_with_sizes(const std::function<void(std::string_view)>& piece);

  /// Goes back to the chain's first size byte; false when the source cannot.
  bool go_back();

 private:
  SourceBytes& in_;
  std::uint64_t start_;
  bool empty_;
};

/// Told by a walk of what it meets besides the facts it counts.
class WalkListener {
 public:
  virtual ~WalkListener() = default;
  /// A comment extension, its chain not yet read: the listener reads it
  /// (at least once; after go_back, to its end again). Returns false when the
  /// source ended inside it. The default passes it over.
  virtual bool comment(CommentLook& chain);
  /// An application extension's identifier and authentication code.
  virtual void application(std::string_view /*identifier*/) {}
  /// An image, with the graphic control before it.
  virtual void frame(const GifFrame& /*frame*/) {}
  /// An XMP packet's extension, from the first size byte after its
  /// identifier block on (the packet's text, read with read_with_sizes, ends
  /// in its magic trailer): read as comment is. The default passes it over.
  virtual bool xmp(CommentLook& chain);
  /// A plain text extension, from the first size byte after its text grid
  /// header on: read as comment is. The default passes it over.
  virtual bool plain_text(CommentLook& chain);
  /// True when the walk may end here, before the trailer.
  virtual bool done() const { return false; }
};

/// Walks the open source from its first byte (walk_gif, gif/gif_walk.h),
/// looking at it in place (FileReader::peek and skip) in constant memory,
/// telling listener (when
/// not null) of each comment and application extension. The walk passes
/// over a zero byte where a block should start, takes any other stray byte
/// as the size byte of a chain, and skips extensions of unknown labels as
/// chains. After the trailer it counts the bytes to the end.
GifRecord walk_gif_record(FileReader& disk, Handle source,
                          std::string_view file,
                          WalkListener* listener = nullptr);

/// Walks on from the block that begins at offset (which a walk of the
/// same file noted), telling listener as walk_gif_record does, until the
/// trailer, the end, or listener->done(). False when the source could not be
/// moved there, or failed.
bool walk_blocks_from(FileReader& disk, Handle source, std::uint64_t offset,
                      WalkListener& listener);

/// Opens the file and walks it keeping every comment, application
/// identifier, plain text and the XMP packet in the record (for files of known
/// size, as tests have).
GifRecord read_gif_record(FileReader& disk, std::string_view file);
