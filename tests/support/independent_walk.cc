#include "support/independent_walk.h"

#include <cstddef>

Facts walk_in_memory(std::string_view file) {
  Facts facts;
  facts.trailer_end = file.size();
  auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(file[at]));
  };
  if (file.size() < 13) return facts;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((byte(i) | 0x20) != static_cast<unsigned>("gif"[i])) return facts;
  }
  facts.gif = true;
  facts.version = std::string(file.substr(3, 3));
  facts.width = byte(6) + 256 * byte(7);
  facts.height = byte(8) + 256 * byte(9);
  facts.background_index = byte(11);
  facts.aspect = byte(12);
  std::size_t at = 13;
  auto table = [](unsigned packed) -> std::size_t {
    return (packed & 0x80) ? 3 * (std::size_t{2} << (packed & 7)) : 0;
  };
  if (byte(10) & 0x80) facts.global_colors = 2u << (byte(10) & 7);
  at += table(byte(10));
  // Sub-blocks from the size byte at `at`; their data joined into text.
  // False when the file ends first; at is then past the end.
  auto sub_blocks = [&](std::string* text) {
    while (at < file.size()) {
      const std::size_t size = byte(at++);
      if (size == 0) return true;
      if (text) text->append(file.substr(at, size));
      at += size;
    }
    return false;
  };
  FrameFacts control;  // the fields of the latest graphic control
  while (at < file.size()) {
    const unsigned id = byte(at++);
    if (id == 0x3B) {
      facts.truncated = false;
      facts.trailer_end = at;
      return facts;
    }
    if (id == 0x00) continue;
    if (id == 0x2C) {
      ++facts.images;
      FrameFacts frame = control;
      control = FrameFacts{};
      std::string descriptor(file.substr(at, 9));
      descriptor.resize(9, '\0');
      auto field = [&](std::size_t i) {
        return static_cast<unsigned char>(descriptor[i]) +
               256u * static_cast<unsigned char>(descriptor[i + 1]);
      };
      frame.left = field(0);
      frame.top = field(2);
      frame.width = field(4);
      frame.height = field(6);
      const unsigned packed = static_cast<unsigned char>(descriptor[8]);
      frame.interlaced = (packed & 0x40) != 0;
      if (packed & 0x80) frame.local_colors = 2u << (packed & 7);
      facts.frames.push_back(frame);
      if (at + 9 > file.size()) break;
      facts.interlaced = facts.interlaced || (packed & 0x40) != 0;
      at += 9 + table(packed) + 1;
      if (at > file.size() || !sub_blocks(nullptr)) break;
    } else if (id == 0x21) {
      if (at >= file.size()) break;
      const unsigned label = byte(at++);
      if (label == 0xFE) {
        facts.comments.emplace_back();
        if (!sub_blocks(&facts.comments.back())) break;
      } else if (label == 0xF9 && at < file.size()) {
        const std::size_t size = byte(at);
        if (size == 4 && at + 5 <= file.size()) {
          const unsigned packed = byte(at + 1);
          control.disposal = (packed >> 2) & 7;
          control.user_input = (packed & 2) != 0;
          control.delay_cs = byte(at + 2) + 256 * byte(at + 3);
          control.transparent_index.reset();
          if (packed & 1) control.transparent_index = byte(at + 4);
        }
        if (!sub_blocks(nullptr)) break;
      } else if (label == 0x01 && at < file.size()) {
        // The text grid header, then the text.
        const std::size_t size = byte(at);
        facts.plain_texts.emplace_back();
        if (size == 0) {
          ++at;
          continue;
        }
        at += 1 + size;
        if (at > file.size() || !sub_blocks(&facts.plain_texts.back())) break;
      } else if (label == 0xFF && at < file.size()) {
        const std::size_t size = byte(at);
        const std::string identifier(
            file.substr(at + 1, size < 11 ? size : 11));
        facts.applications.push_back(identifier);
        at += 1 + size;
        if (at > file.size()) break;
        const std::size_t data_at = at;
        std::string data;
        const bool whole = sub_blocks(&data);
        if (size == 11 && identifier == "XMP DataXMP" && !facts.xmp) {
          // Every byte after the identifier block, size bytes too, less the
          // terminator and the magic trailer before it.
          std::string packet(file.substr(data_at, at - data_at - whole));
          std::string trailer(1, '\x01');
          for (int value = 255; value >= 0; --value) {
            trailer += static_cast<char>(value);
          }
          if (packet.ends_with(trailer)) {
            packet.resize(packet.size() - trailer.size());
          }
          facts.xmp = packet;
        }
        if (size == 11 && identifier == "ICCRGBG1012" && !facts.icc_profile) {
          facts.icc_profile = data.size();
        }
        if (size == 11 &&
            (identifier == "NETSCAPE2.0" || identifier == "ANIMEXTS1.0") &&
            data_at + 4 <= file.size() && byte(data_at) == 3 &&
            byte(data_at + 1) == 1) {
          facts.loop_count = byte(data_at + 2) + 256 * byte(data_at + 3);
        }
        if (!whole) break;
      } else if (!sub_blocks(nullptr)) {
        break;
      }
    } else {
      --at;  // the stray byte is the chain's first size byte
      if (!sub_blocks(nullptr)) break;
    }
  }
  return facts;
}

// Looks at the length but not at the signature, and uses the same block steps as walk_in_memory. A
// span is stored only once its terminator has been passed, so an extension that is cut short is
// left out.
std::vector<ExtensionSpan> extension_spans(std::string_view file) {
  std::vector<ExtensionSpan> spans;
  auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(file[at]));
  };
  if (file.size() < 13) return spans;
  auto table = [](unsigned packed) -> std::size_t {
    return (packed & 0x80) ? 3 * (std::size_t{2} << (packed & 7)) : 0;
  };
  std::size_t at = 13 + table(byte(10));
  // Steps over the sub-blocks from the size byte at `at`, its terminator
  // too; false when the file ends first.
  auto step_over_chain = [&]() {
    while (at < file.size()) {
      const std::size_t size = byte(at++);
      if (size == 0) return true;
      at += size;
    }
    return false;
  };
  while (at < file.size()) {
    // Taken before the id is read, so offset points at the 0x21 itself.
    const std::size_t start = at;
    const unsigned id = byte(at++);
    if (id == 0x3B) break;
    if (id == 0x2C) {
      if (at + 9 > file.size()) break;
      at += 9 + table(byte(at + 8)) + 1;
      if (at > file.size() || !step_over_chain()) break;
    } else if (id == 0x21) {
      if (at >= file.size()) break;
      ExtensionSpan span;
      span.offset = start;
      span.label = byte(at++);
      if (span.label == 0xFF && at < file.size()) {
        // The whole first sub-block, not just 11 bytes. at does not move, so the chain step below
        // passes this block like the others.
        span.identifier = std::string(file.substr(at + 1, byte(at)));
      }
      if (!step_over_chain() || at > file.size()) break;
      // A comment "red" right after a 13-byte header gives offset 13 and size 7: 21 FE 03, three
      // letters and 00.
      span.size = at - start;
      spans.push_back(span);
    } else {
      --at;  // a stray byte is the first size byte of a chain
      if (!step_over_chain()) break;
    }
  }
  return spans;
}
