#pragma once

#include <cstddef>
#include <cstdint>

/// What a consumer does with the bytes of a record the walk meets.
enum class ChainUse {
  kSkip,   ///< Stepped over in the read-ahead, shown as progress (spinner).
  kDrop,   ///< Stepped over quietly: a dropped comment is no progress to show.
  kCopy,   ///< Written to the walk's copy (GifSink) as it stands.
  kTaken,  ///< The consumer has read the chain itself (it looked at it).
};

/// Where the copy of a walk goes: the bytes of every record the consumer
/// copies, and those it writes of its own. The reader never writes: what it
/// moves with a sink is handed to the sink as it passes (the commands'
/// destination, gif/block_transfer.h; a test's string).
class GifSink {
 public:
  virtual ~GifSink() = default;
  /// Takes count more bytes of the copy.
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
  /// Takes one byte.
  void write_byte(std::uint8_t byte) { write(&byte, 1); }
};

/// How a walk reads its source and moves what it does not look at: the
/// block transfer of the commands (gif/block_transfer.h), or the record
/// walk's look at the read-ahead (gif/gif_record.cc). Every read that finds
/// the end of the source (or fails) marks the source ended. A move given a
/// sink (copy) hands the bytes it passes to it; given none it reads past.
class GifReader {
 public:
  virtual ~GifReader() = default;

  /// Reads the 13 header bytes (zero bytes where the source ended) and points
  /// header at them; returns the bytes that came.
  virtual long read_header(std::uint8_t*& header) = 0;
  /// Moves the global colour table that the header's packed byte announces
  /// (if any), copied or read past.
  virtual void move_global_table(std::uint8_t packed, GifSink* copy) = 0;
  /// One byte where a block or a label starts; false (and ended) when none
  /// came.
  virtual bool read_byte(std::uint8_t& byte) = 0;
  /// True once a read found the end of the source or failed.
  virtual bool ended() const = 0;
  /// Moves an image descriptor after its separator: position and size,
  /// packed byte, local colour table, LZW minimum code size. Returns the
  /// packed byte (0 when it did not come).
  virtual std::uint8_t move_image_descriptor(GifSink* copy) = 0;
  /// Moves a whole sub-block chain from its first size byte on.
  virtual void move_chain(GifSink* copy) = 0;
  /// Moves the rest of a chain whose first size byte was read.
  virtual void move_rest_of_chain(std::uint8_t first_size, GifSink* copy) = 0;
  /// Steps over a whole chain quietly (ChainUse::kDrop).
  virtual void drop_chain() = 0;
  /// Copies every byte after the trailer to copy; false when a read failed
  /// among them.
  virtual bool copy_rest_of_source(GifSink& copy) = 0;
};

/// The receiver of one walk of a GIF stream: the walk reads every record and
/// asks the consumer, record by record, what becomes of its bytes.
class GifConsumer {
 public:
  virtual ~GifConsumer() = default;

  /// The 13 header bytes (zero bytes where the source ended; got is the
  /// bytes that came), which the consumer may change before they are
  /// copied. False ends the walk here: the file is no GIF to this consumer.
  virtual bool on_header(std::uint8_t* header, long got) = 0;
  /// What becomes of the header and the global colour table behind it:
  /// read past or copied.
  virtual ChainUse header_use() { return ChainUse::kSkip; }
  /// True when the walk may end here, before the next block.
  virtual bool finished() const { return false; }
  /// An image separator: what becomes of the image, descriptor and data.
  virtual ChainUse on_image() { return ChainUse::kSkip; }
  /// The image descriptor's packed byte, once read.
  virtual void on_image_descriptor(std::uint8_t /*packed*/) {}
  /// An extension's label, its chain not yet read: the consumer reads it
  /// itself (kTaken) or says what becomes of it.
  virtual ChainUse on_extension(std::uint8_t label) = 0;
  /// A byte where a block should start that is neither introducer nor
  /// trailer: the size byte of a chain (a zero byte is an empty one, so the
  /// blocks behind it are seen as other decoders see them). kTaken leaves
  /// the chain unread: the consumer stops the walk there (finished()).
  virtual ChainUse on_stray_byte(std::uint8_t /*byte*/) {
    return ChainUse::kSkip;
  }
  /// The trailer: kCopy copies it and every byte after it; anything else
  /// ends the walk there.
  virtual ChainUse on_trailer() { return ChainUse::kSkip; }
  /// A read failed among the bytes after the trailer being copied.
  virtual void on_trailing_bytes_failed() {}
  /// The source ended (or failed) before its trailer.
  virtual void on_cut_short() = 0;
};

/// Walks the source from its first byte: the header, the global colour
/// table, then block by block (walk_gif_blocks). What the consumer copies
/// goes to copy; a walk without one (null) reads past it.
void walk_gif(GifReader& reader, GifConsumer& consumer,
              GifSink* copy = nullptr);

/// Walks the source block by block from where it stands to the trailer, the
/// end of the source or consumer.finished(), handing each record to
/// consumer; what it copies goes to copy, as walk_gif says.
void walk_gif_blocks(GifReader& reader, GifConsumer& consumer,
                     GifSink* copy = nullptr);
