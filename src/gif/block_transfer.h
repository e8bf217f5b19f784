#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/placed_console.h"
#include "gif/gif_header.h"
#include "gif/gif_walk.h"
#include "platform/file_reader.h"
#include "platform/file_replacer.h"
#include "platform/name_split.h"

class DestinationCount;
class ProgressLine;

/// The open files of the current source's walk and the marks the moves of
/// its blocks set, kept from one move to the next (a part of the run's
/// record of the file in hand).
struct TransferFile {
  /// The open source and destination GIF.
  Handle shandle = -1;
  Handle dhandle = -1;
  /// Under --dry-run, where the destination's bytes go instead of dhandle
  /// (gif/destination_count.h); null otherwise.
  DestinationCount* dry_run_count = nullptr;
  /// The byte read where a block begins (its introducer); just before a
  /// sub-block chain is moved, the chain's first size byte.
  std::uint16_t block_byte = 0;
  /// The walk has met the end of the source or a failed read.
  bool source_ended = false;
  /// Bytes of the source the moves have read or stepped over since the walk
  /// began: the offset of the next byte, which a message about a byte names.
  std::uint64_t source_offset = 0;
  /// Set by each image descriptor: the latest image is interlaced. The scan
  /// keeps it set once an image was, so that it tells of any image.
  bool interlaced = false;
};

/// What the moves of a GIF's blocks work with: the disk the source is read
/// from, the files, the buffer chains are read through, and the console the
/// spinner turns on. Every part is the run's, reached through it, so that a
/// copy of the parts works on the same files. The moves only read: what
/// they copy goes to a sink (CopyDestination).
struct TransferParts {
  FileReader& disk;
  TransferFile& file;
  /// The transfer buffer, kByteBufferSize bytes (gif/gif_layout.h).
  std::uint8_t* buffer;
  /// The spinner's console and its place.
  PlacedConsole screen;
  /// The progress line under --progress; null otherwise.
  ProgressLine* progress_line;
};

/// Where the copy of the create command goes: the destination open at the
/// file's dhandle, written through the disk's replacing role, or under
/// --dry-run the count that takes its bytes instead (dry_run_count). A
/// short or failed write reports the full disk with the output name and
/// ends the program with status 1 (write_failed).
class CopyDestination final : public GifSink {
 public:
  /// output_name: the file the command writes, named when a write fails.
  CopyDestination(FileReplacer& disk, const TransferFile& file, Console& con,
                  const PathText& output_name)
      : disk_(disk), file_(file), con_(con), output_name_(output_name) {}
  void write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  FileReplacer& disk_;
  const TransferFile& file_;
  Console& con_;
  const PathText& output_name_;
};

/// One step of the progress spinner at the remembered cursor (nothing on a
/// plain console); chains turn it every 30 sub-blocks they move.
void turn_spinner(const PlacedConsole& screen);

/// Moves the rest of a sub-block chain whose first size byte is in block_byte:
/// with a copy, handed to it straight from the read-ahead; with none (null)
/// stepped over there. Turns the spinner; sets source_ended at the end of the
/// source.
void move_rest_of_chain(const TransferParts& parts, GifSink* copy);

/// Moves a whole sub-block chain from its first size byte on, as
/// move_rest_of_chain does; sets source_ended when the source ends before that
/// byte.
void move_chain(const TransferParts& parts, GifSink* copy);

/// Skips a whole sub-block chain of the source, writing nothing. It leaves
/// source_ended and the spinner alone: the walk's next read finds an end, and a
/// dropped comment is no progress to show.
void bypass_comments(const TransferParts& parts);

/// What an image descriptor's packed byte says of its local colour table:
/// local_table_flag is 0x80 when there is one, local_colors its colours and
/// local_table_bytes its bytes.
struct LocalTable {
  std::uint16_t local_table_flag = 0;
  std::uint16_t local_colors = 0;
  std::int32_t local_table_bytes = 0;
};
LocalTable local_table(std::uint8_t packed);

/// Reads (and hands to copy, when there is one) the rest of an image
/// descriptor: position and size, packed byte, local colour table, LZW
/// minimum code size. Sets interlaced from the packed byte, which it returns.
std::uint8_t move_image_descriptor(const TransferParts& parts, GifSink* copy);

/// Reads one byte of the source into the transfer buffer's first byte; false
/// when none came.
bool read_source_byte(const TransferParts& parts);

/// Reads count bytes of the source into buffer, filling what the source did
/// not supply with zero bytes; returns the bytes that came.
long read_source_full(const TransferParts& parts, void* buffer,
                      std::size_t count);

/// A single-byte read where the walk expects an introducer, a label or a
/// first size byte; at the end of the source sets source_ended and leaves
/// target as it was.
bool read_walk_byte(const TransferParts& parts, std::uint16_t& target);

/// Opens the source: the file of that name, or standard input for "-"
/// (from_standard_input). -1 on failure. The create command widens its
/// read-ahead (FileReader::read_ahead_widely) for the copy.
Handle open_source(FileReader& disk, std::string_view name,
                   bool from_standard_input);

/// Closes the source and forgets its handle.
void close_source(FileReader& disk, Handle& source);

/// The commands' reader for the walk (gif/gif_walk.h): the open source
/// (shandle) read through transfer_buffer, chains stepped over in the
/// read-ahead or handed from it to the walk's copy, the spinner turned on
/// the way. The end of the source is source_ended.
class BlockTransfer final : public GifReader {
 public:
  /// Moves the blocks with parts; the header read goes into facts.
  BlockTransfer(const TransferParts& parts, GifHeaderFacts& facts);
  long read_header(std::uint8_t*& header) override;
  void move_global_table(std::uint8_t packed, GifSink* copy) override;
  bool read_byte(std::uint8_t& byte) override;
  bool ended() const override;
  /// The file is interlaced when any of its images is: the mark that each
  /// descriptor sets for its own image is kept once it is up.
  std::uint8_t move_image_descriptor(GifSink* copy) override;
  void move_chain(GifSink* copy) override;
  void move_rest_of_chain(std::uint8_t first_size, GifSink* copy) override;
  void drop_chain() override;
  /// Bytes after the trailer (data appended by some tools, or the other
  /// half of a polyglot file) are copied as they stand, from the read-ahead.
  bool copy_rest_of_source(GifSink& copy) override;
  /// Where the next byte of the source lies, from its first byte.
  std::uint64_t offset() const;

 private:
  TransferParts parts_;
  GifHeaderFacts& facts_;
};

/// Reports a failed write (or put in place) of the output name on con
/// (" \nError writing ...", then the system's reason for error, or that
/// the disk is probably full when it is out of room) and ends the program
/// with status 1.
[[noreturn]] void write_failed(Console& con, const PathText& output_name,
                               int error);
