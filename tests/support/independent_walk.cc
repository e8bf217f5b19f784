#include "support/independent_walk.h"

#include <cstddef>

Facts walk_in_memory(std::string_view file) {
  Facts facts;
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
  while (at < file.size()) {
    const unsigned id = byte(at++);
    if (id == 0x3B) {
      facts.truncated = false;
      return facts;
    }
    if (id == 0x00) continue;
    if (id == 0x2C) {
      ++facts.images;
      if (at + 9 > file.size()) break;
      const unsigned packed = byte(at + 8);
      facts.interlaced = facts.interlaced || (packed & 0x40) != 0;
      at += 9 + table(packed) + 1;
      if (at > file.size() || !sub_blocks(nullptr)) break;
    } else if (id == 0x21) {
      if (at >= file.size()) break;
      const unsigned label = byte(at++);
      if (label == 0xFE) {
        facts.comments.emplace_back();
        if (!sub_blocks(&facts.comments.back())) break;
      } else if (label == 0xFF && at < file.size()) {
        const std::size_t size = byte(at);
        facts.applications.emplace_back(
            file.substr(at + 1, size < 11 ? size : 11));
        at += 1 + size;
        if (at > file.size()) break;
        if (!sub_blocks(nullptr)) break;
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
        span.identifier = std::string(file.substr(at + 1, byte(at)));
      }
      if (!step_over_chain() || at > file.size()) break;
      span.size = at - start;
      spans.push_back(span);
    } else {
      --at;  // a stray byte is the first size byte of a chain
      if (!step_over_chain()) break;
    }
  }
  return spans;
}
