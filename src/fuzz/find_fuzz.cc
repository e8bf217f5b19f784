// The find command on arbitrary bytes as the source. The search string
// holds a blank, so folded runs of blanks and line breaks take part.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/f", ws.at("SRC.GIF"), "e w"});
  ws.expect_only({"SRC.GIF"});
  return 0;
}
