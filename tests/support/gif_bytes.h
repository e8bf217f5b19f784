#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Builds GIF files byte by byte for tests.
class GifBytes {
 public:
  using Bytes = std::vector<std::uint8_t>;

  /// Header with signature and version, logical screen size and packed byte;
  /// a global colour table of the packed size follows when bit 7 is set.
  static GifBytes header(std::string_view version = "89a",
                         std::uint16_t width = 1, std::uint16_t height = 1,
                         std::uint8_t packed = 0,
                         std::string_view signature = "GIF");

  /// Raw bytes, as given.
  GifBytes& raw(std::initializer_list<std::uint8_t> bytes);
  GifBytes& raw(const Bytes& bytes);
  GifBytes& raw(std::string_view bytes);
  /// A sub-block chain carrying data cut into sub-blocks of at most 255
  /// bytes, with its terminator.
  GifBytes& chain(std::string_view data);
  /// A chain with the given sub-block sizes, each filled with fill.
  GifBytes& chain_sizes(std::initializer_list<int> sizes, char fill = 'x');
  GifBytes& chain_sizes(const std::vector<int>& sizes, char fill = 'x');
  /// 0x21 0xFE and a chain holding text.
  GifBytes& comment(std::string_view text);
  /// 0x21, label and a chain holding data.
  GifBytes& extension(std::uint8_t label, std::string_view data);
  /// An application extension: 0x21 0xFF, the identifier (name and
  /// authentication code) as its first sub-block, then a chain holding data.
  GifBytes& application(std::string_view identifier, std::string_view data);
  /// The looping extension "NETSCAPE2.0" with its loop count (0: for ever).
  GifBytes& netscape_loop(std::uint16_t loops = 0);
  /// An XMP packet as XMP writers put it: "XMP DataXMP", the packet's bytes
  /// as they stand (no size bytes), then the 258-byte magic trailer (0x01,
  /// 0xFF down to 0x00, 0x00) that makes them read as a chain ending in zero.
  GifBytes& xmp(std::string_view packet);
  /// An ICC colour profile: "ICCRGBG1012" and the profile's bytes as a chain.
  GifBytes& icc_profile(std::string_view profile);
  /// A graphic control extension (4-byte first block).
  GifBytes& graphic_control();
  /// A graphic control extension with its fields: disposal method (0-7),
  /// user input flag, delay, and the transparent index, whose flag is set
  /// when transparent is 0 to 255 (and off, index 0, when it is -1).
  GifBytes& graphic_control(std::uint8_t disposal, bool user_input,
                            std::uint16_t delay_cs, int transparent);
  /// A plain text extension: 0x21 0x01, the 12-byte text grid header
  /// (position 0,0, 8x8 grid, 8x8 cells, colours 1 and 0), then a chain
  /// holding text.
  GifBytes& plain_text(std::string_view text);
  /// An image: 0x2C, descriptor with the packed byte, the local colour table
  /// when flagged, LZW minimum code size 2 and a chain of data.
  GifBytes& image(std::uint8_t packed = 0,
                  std::string_view data = std::string_view("\x4c\x01", 2),
                  std::uint16_t width = 1, std::uint16_t height = 1);
  /// An image as image() makes it, at left, top.
  GifBytes& image_at(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                     std::uint16_t height, std::uint8_t packed = 0);
  GifBytes& trailer();

  const Bytes& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
  std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

/// The bytes of s as a vector.
GifBytes::Bytes to_bytes(std::string_view s);
/// The bytes as a string, to compare with a file's contents.
std::string str(const GifBytes::Bytes& bytes);
/// The parts one after another.
GifBytes::Bytes join(std::initializer_list<GifBytes::Bytes> parts);
/// Hex dump ("47 49 46 ...") for readable failure messages.
std::string hex(const GifBytes::Bytes& bytes);
std::string hex(std::string_view bytes);
