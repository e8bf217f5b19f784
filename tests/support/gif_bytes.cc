/*
 * Appends GIF blocks to one growing byte vector, bytes_, and offers helpers to convert, join and
 * dump such bytes. header() makes the object; the block methods append at the end and return the
 * same object, so the order of the calls is the order in the file. Nothing checks that order or
 * adds a trailer, which lets a test build broken files as easily as whole ones. Numbers of two
 * bytes go out low byte first.
 */
#include "support/gif_bytes.h"

#include <cstdio>

GifBytes GifBytes::header(std::string_view version, std::uint16_t width,
                          std::uint16_t height, std::uint8_t packed,
                          std::string_view signature) {
  GifBytes gif;
  gif.raw(signature).raw(version);
  // A width of 300 (0x012C) goes out as 2C 01. The two zeros after packed are the background index
  // and the aspect ratio, which bring a header with a 6-byte signature and version to 13 bytes.
  gif.raw({static_cast<std::uint8_t>(width & 0xFF),
           static_cast<std::uint8_t>(width >> 8),
           static_cast<std::uint8_t>(height & 0xFF),
           static_cast<std::uint8_t>(height >> 8), packed, 0, 0});
  if (packed & 0x80) {
    // The low three bits give the table size: 0x80 means 2 colours and 6 bytes, 0x87 means 256
    // colours and 768 bytes. The values count up from 0 and start again after 255.
    int entries = 1 << ((packed & 7) + 1);
    for (int i = 0; i < entries * 3; ++i) {
      gif.bytes_.push_back(static_cast<std::uint8_t>(i));
    }
  }
  return gif;
}

GifBytes& GifBytes::raw(std::initializer_list<std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

GifBytes& GifBytes::raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// A view made from a plain literal ends at its first zero byte, so data holding zeros needs an
// explicit length, as image()'s default data has.
GifBytes& GifBytes::raw(std::string_view bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifBytes& GifBytes::chain(std::string_view data) {
  while (!data.empty()) {
    // 600 bytes become sub-blocks of 255, 255 and 90. Empty data skips the loop and leaves only
    // the terminator, and exactly 255 bytes make one sub-block.
    std::size_t n = data.size() < 255 ? data.size() : 255;
    bytes_.push_back(static_cast<std::uint8_t>(n));
    raw(data.substr(0, n));
    data.remove_prefix(n);
  }
  bytes_.push_back(0);
  return *this;
}

GifBytes& GifBytes::chain_sizes(std::initializer_list<int> sizes, char fill) {
  // Naming the vector type picks the other overload; passing sizes on as it is would call this one
  // again.
  return chain_sizes(std::vector<int>(sizes), fill);
}

GifBytes& GifBytes::chain_sizes(const std::vector<int>& sizes, char fill) {
  for (int size : sizes) {
    // Sizes belong in 0 to 255, because the size byte keeps just the low eight bits while the fill
    // run has the full count. A size of 0 writes a byte that readers take for the end of the
    // chain.
    bytes_.push_back(static_cast<std::uint8_t>(size));
    bytes_.insert(bytes_.end(), static_cast<std::size_t>(size),
                  static_cast<std::uint8_t>(fill));
  }
  bytes_.push_back(0);
  return *this;
}

GifBytes& GifBytes::comment(std::string_view text) {
  return extension(0xFE, text);
}

GifBytes& GifBytes::extension(std::uint8_t label, std::string_view data) {
  raw({0x21, label});
  return chain(data);
}

GifBytes& GifBytes::application(std::string_view identifier,
                                std::string_view data) {
  // The identifier's real length is written, so one that is not 11 bytes long gives an unusual but
  // consistent first sub-block.
  raw({0x21, 0xFF, static_cast<std::uint8_t>(identifier.size())});
  raw(identifier);
  return chain(data);
}

GifBytes& GifBytes::netscape_loop(std::uint16_t loops) {
  raw({0x21, 0xFF, 0x0B});
  raw("NETSCAPE2.0");
  return raw({0x03, 0x01, static_cast<std::uint8_t>(loops & 0xFF),
              static_cast<std::uint8_t>(loops >> 8), 0x00});
}

GifBytes& GifBytes::xmp(std::string_view packet) {
  raw({0x21, 0xFF, 0x0B});
  raw("XMP DataXMP");
  raw(packet);
  raw({0x01});
  // A reader that takes packet bytes for sizes jumps at most 255 bytes ahead and so lands inside
  // this run. Landing on value v, it skips v bytes and reaches the last zero: from 0xFE it passes
  // 254 bytes. The leading 0x01 leads to 0xFE in the same way. A zero in the packet itself could
  // end the chain sooner.
  for (int value = 0xFF; value >= 0; --value) {
    raw({static_cast<std::uint8_t>(value)});
  }
  return raw({0x00});
}

GifBytes& GifBytes::icc_profile(std::string_view profile) {
  return application("ICCRGBG1012", profile);
}

GifBytes& GifBytes::graphic_control() {
  return raw({0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
}

GifBytes& GifBytes::image(std::uint8_t packed, std::string_view data,
                          std::uint16_t width, std::uint16_t height) {
  raw({0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width & 0xFF),
       static_cast<std::uint8_t>(width >> 8),
       static_cast<std::uint8_t>(height & 0xFF),
       static_cast<std::uint8_t>(height >> 8), packed});
  if (packed & 0x80) {
    // packed 0x81 gives 4 colours, so 12 bytes of 0x11. The table has to come before the code size
    // byte.
    const std::size_t entries = std::size_t{1} << ((packed & 7) + 1);
    bytes_.insert(bytes_.end(), entries * 3, 0x11);
  }
  bytes_.push_back(0x02);
  return chain(data);
}

GifBytes& GifBytes::graphic_control(std::uint8_t disposal, bool user_input,
                                    std::uint16_t delay_cs, int transparent) {
  // Disposal 2 with user input and a transparent index gives 8 | 2 | 1 = 0x0B.
  const auto packed = static_cast<std::uint8_t>(
      (disposal & 7) << 2 | (user_input ? 2 : 0) | (transparent >= 0 ? 1 : 0));
  return raw(
      {0x21, 0xF9, 0x04, packed, static_cast<std::uint8_t>(delay_cs & 0xFF),
       static_cast<std::uint8_t>(delay_cs >> 8),
       static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0), 0x00});
}

GifBytes& GifBytes::plain_text(std::string_view text) {
  raw({0x21, 0x01, 0x0C, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0});
  return chain(text);
}

GifBytes& GifBytes::image_at(std::uint16_t left, std::uint16_t top,
                             std::uint16_t width, std::uint16_t height,
                             std::uint8_t packed) {
  // Taken before image() appends, so that at is the offset of the 0x2C and the four position
  // bytes, written as zeros, follow it.
  const std::size_t at = bytes_.size();
  image(packed, std::string_view("\x4c\x01", 2), width, height);
  bytes_[at + 1] = static_cast<std::uint8_t>(left & 0xFF);
  bytes_[at + 2] = static_cast<std::uint8_t>(left >> 8);
  bytes_[at + 3] = static_cast<std::uint8_t>(top & 0xFF);
  bytes_[at + 4] = static_cast<std::uint8_t>(top >> 8);
  return *this;
}

GifBytes& GifBytes::trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

GifBytes::Bytes to_bytes(std::string_view s) {
  return GifBytes::Bytes(s.begin(), s.end());
}

std::string str(const GifBytes::Bytes& bytes) {
  // The iterators cannot become chars, so the braces choose the range constructor and not a list
  // of characters.
  return {bytes.begin(), bytes.end()};
}

GifBytes::Bytes join(std::initializer_list<GifBytes::Bytes> parts) {
  GifBytes::Bytes all;
  for (const GifBytes::Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::string hex(const GifBytes::Bytes& bytes) {
  std::string out;
  // Two digits and the closing zero fit, since an unsigned byte never prints more than FF.
  char piece[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(piece, sizeof piece, "%02X", bytes[i]);
    if (i) out += ' ';
    out += piece;
  }
  return out;
}

std::string hex(std::string_view bytes) {
  return hex(to_bytes(bytes));
}
