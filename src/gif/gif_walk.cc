#include "gif/gif_walk.h"

#include "gif/gif_layout.h"

namespace {

bool copies(ChainUse use) {
  return use == ChainUse::kCopy;
}

void write_byte(GifReader& reader, std::uint8_t byte) {
  reader.write(&byte, 1);
}

void move_image(GifReader& reader, GifConsumer& consumer) {
  const bool copy = copies(consumer.on_image());
  if (copy) write_byte(reader, kImageSeparator);
  consumer.on_image_descriptor(reader.move_image_descriptor(copy));
  reader.move_chain(copy);
}

void move_extension(GifReader& reader, GifConsumer& consumer) {
  std::uint8_t label = 0;
  if (!reader.read_byte(label)) return;
  switch (consumer.on_extension(label)) {
    case ChainUse::kTaken:
      return;
    case ChainUse::kDrop:
      reader.drop_chain();
      return;
    case ChainUse::kCopy:
      write_byte(reader, kExtensionIntroducer);
      write_byte(reader, label);
      reader.move_chain(true);
      return;
    case ChainUse::kSkip:
      reader.move_chain(false);
      return;
  }
}

void move_stray_byte(GifReader& reader, GifConsumer& consumer,
                     std::uint8_t byte) {
  const ChainUse use = consumer.on_stray_byte(byte);
  if (use == ChainUse::kTaken) return;
  const bool copy = copies(use);
  if (copy) write_byte(reader, byte);
  reader.move_rest_of_chain(byte, copy);
}

}  // namespace

void walk_gif(GifReader& reader, GifConsumer& consumer) {
  std::uint8_t* header = nullptr;
  const long got = reader.read_header(header);
  if (!consumer.on_header(header, got)) return;
  const bool copy_header = copies(consumer.header_use());
  if (copy_header) reader.write(header, kHeaderSize);
  reader.move_global_table(header[kPackedOffset], copy_header);
  walk_gif_blocks(reader, consumer);
}

void walk_gif_blocks(GifReader& reader, GifConsumer& consumer) {
  // The one loop over the blocks of every walk.
  std::uint8_t introducer = 0;
  for (;;) {
    if (consumer.finished()) return;
    if (!reader.read_byte(introducer)) break;
    switch (introducer) {
      case kTrailer:
        if (copies(consumer.on_trailer())) {
          write_byte(reader, kTrailer);
          if (!reader.copy_rest_of_source()) {
            consumer.on_trailing_bytes_failed();
          }
        }
        return;
      case kImageSeparator:
        move_image(reader, consumer);
        break;
      case kExtensionIntroducer:
        move_extension(reader, consumer);
        break;
      default:
        move_stray_byte(reader, consumer, introducer);
    }
    if (reader.ended()) break;
  }
  consumer.on_cut_short();
}
