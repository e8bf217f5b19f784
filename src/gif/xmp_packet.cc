/*
 * Checks the size first, so an empty view is never indexed, then compares byte by byte.
 */
#include "gif/xmp_packet.h"

bool is_xmp_magic_trailer(std::string_view bytes) {
  if (bytes.size() != kXmpTrailerSize || bytes[0] != '\x01') return false;
  for (std::size_t at = 1; at < kXmpTrailerSize; ++at) {
    // Expects 255 at index 1 down to 0 at index 256; the unsigned cast keeps 0xFF from comparing
    // as negative.
    if (static_cast<unsigned char>(bytes[at]) != kXmpTrailerSize - 1 - at) {
      return false;
    }
  }
  return true;
}
