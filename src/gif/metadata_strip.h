#pragma once

#include <cstdint>
#include <string_view>

#include "gif/gif_layout.h"
#include "gif/gif_walk.h"

/// What --strip leaves out of the create command's copy besides the
/// comments: none of it (kNone, no --strip), every application extension
/// but the looping ones and the ICC colour profile (kMetadata, --strip), or
/// the colour profile too (kAll, --strip=all).
enum class MetadataStrip : std::int16_t {
  kNone = 0,
  kMetadata = 1,
  kAll = 2,
};

/// Bytes of an application extension's identifier block: eight of the
/// application's name and three of its authentication code.
constexpr std::size_t kApplicationIdSize = 11;

/// True when an application extension whose first sub-block holds
/// identifier stays in a copy stripped at level: the looping extensions
/// ("NETSCAPE2.0", "ANIMEXTS1.0") always, the ICC profile ("ICCRGBG1012")
/// unless the level is kAll; anything else (XMP, a first block of another
/// size) only when nothing is stripped.
bool keeps_application(std::string_view identifier, MetadataStrip level);

/// The identifier block of an application extension as it came: its size
/// byte, then its bytes.
struct ApplicationStart {
  std::uint8_t block[1 + kMaxSubBlock] = {};
  /// False when the source ended inside the block.
  bool whole = false;

  std::size_t size() const { return block[0]; }
  std::string_view identifier() const {
    return {reinterpret_cast<const char*>(&block[1]), size()};
  }
};

/// Reads the identifier block of an application extension whose
/// introducer and label the walk has read.
ApplicationStart read_application_start(GifReader& reader);

/// Moves the rest of the extension whose identifier block was read: keep
/// copies it whole to copy (introducer, label, identifier block, chain as
/// they stand), otherwise its chain is stepped over quietly. The answer for
/// the walk: the consumer has moved the chain itself. A source that ended
/// inside the identifier block leaves nothing written.
ChainUse finish_application(GifReader& reader, GifSink& copy,
                            const ApplicationStart& start, bool keep);
