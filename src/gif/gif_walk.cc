#include "gif/gif_walk.h"

#include "gif/gif_layout.h"

namespace {

/// The sink a record's bytes go to: the walk's copy when the consumer
/// copies it, none when it is read past.
GifSink* sink_for(ChainUse use, GifSink* copy) {
  return use == ChainUse::kCopy ? copy : nullptr;
}

void write_byte(GifSink* sink, std::uint8_t byte) {
  if (sink != nullptr) sink->write_byte(byte);
}

void move_image(GifReader& reader, GifConsumer& consumer, GifSink* copy) {
  GifSink* const sink = sink_for(consumer.on_image(), copy);
  write_byte(sink, kImageSeparator);
  consumer.on_image_descriptor(reader.move_image_descriptor(sink));
  reader.move_chain(sink);
}

void move_extension(GifReader& reader, GifConsumer& consumer, GifSink* copy) {
  std::uint8_t label = 0;
  if (!reader.read_byte(label)) return;
  const ChainUse use = consumer.on_extension(label);
  switch (use) {
    case ChainUse::kTaken:
      return;
    case ChainUse::kDrop:
      reader.drop_chain();
      return;
    case ChainUse::kCopy:
    case ChainUse::kSkip: {
      GifSink* const sink = sink_for(use, copy);
      write_byte(sink, kExtensionIntroducer);
      write_byte(sink, label);
      reader.move_chain(sink);
      return;
    }
  }
}

void move_stray_byte(GifReader& reader, GifConsumer& consumer, GifSink* copy,
                     std::uint8_t byte) {
  const ChainUse use = consumer.on_stray_byte(byte);
  if (use == ChainUse::kTaken) return;
  GifSink* const sink = sink_for(use, copy);
  write_byte(sink, byte);
  reader.move_rest_of_chain(byte, sink);
}

}  // namespace

void walk_gif(GifReader& reader, GifConsumer& consumer, GifSink* copy) {
  std::uint8_t* header = nullptr;
  const long got = reader.read_header(header);
  if (!consumer.on_header(header, got)) return;
  GifSink* const sink = sink_for(consumer.header_use(), copy);
  if (sink != nullptr) sink->write(header, kHeaderSize);
  reader.move_global_table(header[kPackedOffset], sink);
  walk_gif_blocks(reader, consumer, copy);
}

void walk_gif_blocks(GifReader& reader, GifConsumer& consumer, GifSink* copy) {
  // The one loop over the blocks of every walk.
  std::uint8_t introducer = 0;
  for (;;) {
    if (consumer.finished()) return;
    if (!reader.read_byte(introducer)) break;
    switch (introducer) {
      case kTrailer:
        if (GifSink* sink = sink_for(consumer.on_trailer(), copy)) {
          sink->write_byte(kTrailer);
          if (!reader.copy_rest_of_source(*sink)) {
            consumer.on_trailing_bytes_failed();
          }
        }
        return;
      case kImageSeparator:
        move_image(reader, consumer, copy);
        break;
      case kExtensionIntroducer:
        move_extension(reader, consumer, copy);
        break;
      default:
        move_stray_byte(reader, consumer, copy, introducer);
    }
    if (reader.ended()) break;
  }
  consumer.on_cut_short();
}
