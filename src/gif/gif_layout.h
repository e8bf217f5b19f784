#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/name_split.h"

/// Bytes of the GIF header with its logical screen descriptor.
constexpr std::size_t kHeaderSize = 13;
/// Offsets inside the header.
constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kVersionOffset = 3;
constexpr std::size_t kWidthOffset = 6;
constexpr std::size_t kHeightOffset = 8;
constexpr std::size_t kPackedOffset = 10;

/// Block introducers.
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

/// Extension labels.
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kCommentLabel = 0xFE;
constexpr std::uint8_t kApplicationLabel = 0xFF;

/// Packed-byte bits.
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint8_t kColourSizeMask = 0x07;

/// Bytes of an image descriptor before its packed byte.
constexpr std::size_t kImagePositionSize = 8;
/// Largest data size of one sub-block.
constexpr std::size_t kMaxSubBlock = 255;

/// Size of the two comment buffers: they hold a stretch of a comment's text
/// and the folded search string, which is never longer than a name slot.
constexpr std::size_t kCommentBufferSize = kPathMax + 1;

/// The transfer buffer that chains are copied through (transfer_buffer).
constexpr std::size_t kByteBufferSize = 50000;
/// The fill level of transfer_buffer above which it is written out. It stays
/// 260 bytes short of the buffer, so that one more sub-block of up to 255 bytes
/// and the size byte behind it always fit before the flush.
constexpr std::int32_t kBufMax = 49740;
static_assert(kByteBufferSize - kBufMax >= kMaxSubBlock + 1);

/// The progress spinner's characters, one step per 30 sub-blocks moved:
/// plain ASCII, so that every terminal shows them.
constexpr char kSpinner[] = "-\\|/";
constexpr int kSpinnerSteps = 4;

/// Entries of a colour table whose packed size bits are n: 2 to the n + 1.
constexpr std::uint16_t colour_entries(std::uint8_t packed) {
  return static_cast<std::uint16_t>(1u << ((packed & kColourSizeMask) + 1));
}

/// Reads a 16-bit little-endian value.
constexpr std::uint16_t read_le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
