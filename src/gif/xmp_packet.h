#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The bytes of the magic trailer that ends an XMP packet's extension before
/// the chain's terminator: 0x01, then 0xFF down to 0x00. Whatever sub-block
/// a walk of the packet's bytes lands in, the trailer leads it to that last
/// 0x00 and the terminator behind it.
inline constexpr std::size_t kXmpTrailerSize = 257;

/// True when bytes are the magic trailer.
bool is_xmp_magic_trailer(std::string_view bytes);

/// The text of an XMP packet from the bytes of its extension after the
/// identifier block, as CommentLook::read_with_sizes hands them on: all of
/// them but the magic trailer at their end (when they end in one). It holds
/// back the last bytes, which may be the trailer, and hands the rest on in
/// stretches; so it keeps no more than a few KiB and one piece.
class XmpPacketText {
 public:
  /// Adds piece; hands on to take what can no longer be part of the trailer.
  template <typename Take>
  void feed(std::string_view piece, Take&& take) {
    held_.append(piece);
    if (held_.size() < kHeldEnough) return;
    const std::size_t passed = held_.size() - kXmpTrailerSize;
    take(std::string_view(held_).substr(0, passed));
    held_.erase(0, passed);
  }
  /// Hands on what is held, unless it is the magic trailer.
  template <typename Take>
  void finish(Take&& take) {
    std::string_view rest(held_);
    if (rest.size() >= kXmpTrailerSize &&
        is_xmp_magic_trailer(rest.substr(rest.size() - kXmpTrailerSize))) {
      rest.remove_suffix(kXmpTrailerSize);
    }
    if (!rest.empty()) take(rest);
    held_.clear();
  }

 private:
  static constexpr std::size_t kHeldEnough = 4096;
  std::string held_;
};
