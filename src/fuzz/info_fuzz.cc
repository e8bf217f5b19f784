// The info command on arbitrary bytes as the source: the full listing, and
// the filtered one with a search string.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  fuzz::EndlessKeysScreen full;
  fuzz::run(full, {"/i", ws.at("SRC.GIF")});
  fuzz::EndlessKeysScreen filtered;
  fuzz::run(filtered, {"/i", ws.at("SRC.GIF"), "0x"});
  ws.expect_only({"SRC.GIF"});
  return 0;
}
