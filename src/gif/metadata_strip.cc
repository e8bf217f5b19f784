#include "gif/metadata_strip.h"

#include <cstddef>

#include "gif/gif_layout.h"

namespace {

/// The application extensions a stripped copy keeps: an animation loops
/// by the first two, and the colours are read through the third.
constexpr std::string_view kLoopingIds[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};
constexpr std::string_view kColourProfileId = "ICCRGBG1012";

}  // namespace

bool keeps_application(std::string_view identifier, MetadataStrip level) {
  if (level == MetadataStrip::kNone) return true;
  for (std::string_view looping : kLoopingIds) {
    if (identifier == looping) return true;
  }
  return identifier == kColourProfileId && level != MetadataStrip::kAll;
}

ApplicationStart read_application_start(GifReader& reader) {
  ApplicationStart start;
  if (!reader.read_byte(start.block[0])) return start;
  for (std::size_t i = 1; i <= start.size(); ++i) {
    if (!reader.read_byte(start.block[i])) return start;
  }
  start.whole = true;
  return start;
}

ChainUse finish_application(GifReader& reader, GifSink& copy,
                            const ApplicationStart& start, bool keep) {
  if (!start.whole) return ChainUse::kTaken;
  const std::size_t size = start.size();
  if (!keep) {
    // An identifier block of size 0 was the whole chain.
    if (size != 0) reader.drop_chain();
    return ChainUse::kTaken;
  }
  const std::uint8_t introducer[] = {kExtensionIntroducer, kApplicationLabel};
  copy.write(introducer, sizeof introducer);
  copy.write(start.block, 1 + size);
  if (size == 0) return ChainUse::kTaken;
  std::uint8_t next_size = 0;
  if (!reader.read_byte(next_size)) return ChainUse::kTaken;
  copy.write_byte(next_size);
  reader.move_rest_of_chain(next_size, &copy);
  return ChainUse::kTaken;
}
