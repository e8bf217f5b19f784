/*
 * Feeds byte strings to XmpPacketText in pieces of several sizes and checks that the joined output
 * lacks the magic trailer only when it stands whole at the very end.
 */
#include "gif/xmp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string magic_trailer() {
  std::string trailer(1, '\x01');
  // An int, because an unsigned byte would never drop below zero and end the loop. 0x01 plus 256
  // values make 257 bytes.
  for (int value = 0xFF; value >= 0; --value) {
    trailer += static_cast<char>(value);
  }
  return trailer;
}

/// The text of bytes fed in pieces of piece bytes.
std::string text_of(const std::string& bytes, std::size_t piece) {
  XmpPacketText packet;
  std::string text;
  const auto take = [&](std::string_view part) { text.append(part); };
  // A piece of 0 would loop forever; the last piece may be shorter, as substr stops at the end.
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    packet.feed(std::string_view(bytes).substr(at, piece), take);
  }
  packet.finish(take);
  return text;
}

TEST(XmpPacketTextTest, LeavesOutTheMagicTrailerHoweverThePiecesFall) {
  const std::string trailer = magic_trailer();
  ASSERT_EQ(trailer.size(), kXmpTrailerSize);
  EXPECT_TRUE(is_xmp_magic_trailer(trailer));
  std::string near = trailer;
  // Index 200 should hold 257 - 1 - 200 = 56, so one wrong byte spoils the trailer.
  near[200] = '\x01';
  EXPECT_FALSE(is_xmp_magic_trailer(near));
  const std::string long_packet(9000, 'p');
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Packet", "<x>packet</x>" + trailer, "<x>packet</x>"},
      {"LongPacket", long_packet + trailer, long_packet},
      {"OnlyTheTrailer", trailer, ""},
      {"NoTrailer", "<x>packet</x>", "<x>packet</x>"},
      {"ShorterThanATrailer", trailer.substr(1), trailer.substr(1)},
      {"NearlyATrailer", long_packet + near, long_packet + near},
      {"TrailerNotAtTheEnd", trailer + "x", trailer + "x"},
  };
  for (const Case& c : cases) {
    // Single bytes pile up to 4096 before feed passes on 3839 and keeps 257; a piece of 100000
    // brings everything in one call.
    for (std::size_t piece : {1u, 7u, 256u, 257u, 4096u, 100000u}) {
      EXPECT_EQ(text_of(c.bytes, piece), c.text)
          << c.name << " in pieces of " << piece;
    }
  }
}

}  // namespace
