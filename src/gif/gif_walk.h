#pragma once

#include <cstddef>
#include <cstdint>

struct RunState;

/// What a consumer does with the bytes of a record the walk meets.
enum class ChainUse {
  kSkip,   ///< Stepped over in the read-ahead; its sub-blocks turn the spinner.
  kDrop,   ///< Stepped over quietly: a dropped comment is no progress to show.
  kCopy,   ///< Written to the consumer's output as it stands.
  kTaken,  ///< The consumer has read the chain itself (a comment it looks at).
};

/// The receiver of one walk of a GIF stream: the walk reads every record and
/// asks the consumer, record by record, what becomes of its bytes.
class GifConsumer {
 public:
  virtual ~GifConsumer() = default;

  /// The 13 header bytes in the transfer buffer (zero bytes where the source
  /// ended; got is the bytes that came). False ends the walk here: the file
  /// is no GIF to this consumer.
  virtual bool on_header(long got) = 0;
  /// What becomes of the header and the global colour table behind it (whose
  /// size the header gave): skipped (read past) or copied.
  virtual ChainUse header_use() { return ChainUse::kSkip; }
  /// An image separator: what becomes of the image, descriptor and data.
  virtual ChainUse on_image() { return ChainUse::kSkip; }
  /// The image descriptor's packed byte, once read.
  virtual void on_image_descriptor(std::uint8_t /*packed*/) {}
  /// An extension's label, its chain not yet read: the consumer reads it
  /// itself (kTaken) or says what becomes of it.
  virtual ChainUse on_extension(std::uint8_t label) = 0;
  /// A byte where a block should start that is neither introducer nor
  /// trailer: the size byte of a chain (a zero byte is an empty one).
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

/// Walks the open source (rs.shandle) from its first byte: the header, the
/// global colour table, then block by block to the trailer or the end of the
/// source, handing each record to consumer. Chains move through the block
/// transfer: stepped over in the disk's read-ahead, or copied from it to
/// the destination (rs.dhandle).
void walk_gif(RunState& rs, GifConsumer& consumer);
