// The terminal's input parser on arbitrary bytes: whatever a terminal (or a
// paste) sends must come out as keys and cursor reports in range, and a
// timeout always ends a pending sequence. The first byte sets after how
// many bytes the wait for more runs out (0: only at the end).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_parser.h"
#include "fuzz/fuzz_harness.h"

namespace {

void check(const TerminalInput& input) {
  if (input.kind == TerminalInput::Kind::kKey) {
    if (input.key < 0 || input.key > 0xFFFF) {
      fuzz::fail("key out of range: " + std::to_string(input.key));
    }
  } else if (input.row < 0 || input.row > 99999 || input.column < 0 ||
             input.column > 99999) {
    fuzz::fail("cursor report out of range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::size_t timeout_every = data[0];
  KeyParser parser;
  std::vector<TerminalInput> out;
  for (std::size_t i = 1; i < size; ++i) {
    parser.feed(data[i], out);
    if (timeout_every != 0 && i % timeout_every == 0) parser.timeout(out);
  }
  parser.timeout(out);
  if (parser.pending()) fuzz::fail("a sequence outlived the timeout");
  // Every byte yields at most one key: a sequence is one key for many.
  if (out.size() > size - 1) fuzz::fail("more inputs than bytes");
  for (const TerminalInput& input : out) check(input);
  return 0;
}
