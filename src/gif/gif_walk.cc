#include "gif/gif_walk.h"

#include "gif/block_transfer.h"
#include "gif/gif_header.h"
#include "gif/gif_layout.h"
#include "run/run_state.h"

namespace {

bool copies(ChainUse use) {
  return use == ChainUse::kCopy;
}

/// The global colour table the header announces, read past or copied.
void move_global_table(RunState& rs, bool copy) {
  take_global_table_size(rs, rs.bytebuf[kPackedOffset]);
  if (rs.g_colrflag != kColourTableFlag) return;
  const auto size = static_cast<std::size_t>(rs.g_tblsize);
  read_source_full(rs, rs.bytebuf, size);
  if (copy) write_dest(rs, rs.bytebuf, size);
}

void move_image(RunState& rs, GifConsumer& consumer) {
  const bool copy = copies(consumer.on_image());
  if (copy) write_dest_byte(rs, kImageSeparator);
  // The file is interlaced when any of its images is, so the mark that
  // each descriptor sets for its own image is kept once it is up.
  const std::uint16_t interlaced_before = rs.interlaced;
  move_image_descriptor(rs, copy);
  rs.interlaced |= interlaced_before;
  move_chain(rs, copy);
}

void move_extension(RunState& rs, GifConsumer& consumer) {
  std::uint16_t label = 0;
  if (!read_walk_byte(rs, label)) return;
  switch (consumer.on_extension(static_cast<std::uint8_t>(label))) {
    case ChainUse::kTaken:
      return;
    case ChainUse::kDrop:
      bypass_comments(rs);
      return;
    case ChainUse::kCopy:
      write_dest_byte(rs, kExtensionIntroducer);
      write_dest_byte(rs, label);
      move_chain(rs, true);
      return;
    case ChainUse::kSkip:
      move_chain(rs, false);
      return;
  }
}

/// A stray byte is the size byte of a chain; a zero byte is an empty one,
/// so the blocks behind it are seen as other decoders see them.
void move_stray_byte(RunState& rs, GifConsumer& consumer) {
  const bool copy =
      copies(consumer.on_stray_byte(static_cast<std::uint8_t>(rs.blockid)));
  if (copy) write_dest_byte(rs, rs.blockid);
  move_rest_of_chain(rs, copy);
}

/// Bytes after the trailer (data appended by some tools, or the other half
/// of a polyglot file) are copied as they stand, from the read-ahead.
void copy_trailing_bytes(RunState& rs, GifConsumer& consumer) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long have = rs.disk.peek(rs.shandle, data, Disk::kMaxPeek);
    if (have == 0) return;
    if (have < 0) {
      consumer.on_trailing_bytes_failed();
      return;
    }
    write_dest(rs, data, static_cast<std::size_t>(have));
    rs.disk.skip(rs.shandle, static_cast<std::size_t>(have));
  }
}

}  // namespace

void walk_gif(RunState& rs, GifConsumer& consumer) {
  const long got = read_header(rs);
  if (!consumer.on_header(got)) return;
  const bool copy_header = copies(consumer.header_use());
  if (copy_header) write_dest(rs, rs.bytebuf, kHeaderSize);
  move_global_table(rs, copy_header);

  // The one loop over the blocks, from the first introducer to the trailer
  // or the end of the source.
  rs._eof = 0;
  read_walk_byte(rs, rs.blockid);
  while (rs._eof == 0) {
    switch (rs.blockid) {
      case kTrailer:
        if (copies(consumer.on_trailer())) {
          write_dest_byte(rs, kTrailer);
          copy_trailing_bytes(rs, consumer);
        }
        return;
      case kImageSeparator:
        move_image(rs, consumer);
        break;
      case kExtensionIntroducer:
        move_extension(rs, consumer);
        break;
      default:
        move_stray_byte(rs, consumer);
    }
    if (rs._eof == 0) read_walk_byte(rs, rs.blockid);
  }
  consumer.on_cut_short();
}
