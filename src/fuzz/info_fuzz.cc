// The info command on arbitrary bytes as the source: the full listing, and
// the filtered one with a search string.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  const bool gif = fuzz::scan_takes_for_gif(data, size);
  fuzz::EndlessKeysScreen full;
  fuzz::run(full, {"/i", ws.at("SRC.GIF")});
  fuzz::EndlessKeysScreen filtered;
  fuzz::run(filtered, {"/i", ws.at("SRC.GIF"), "0x"});
  for (const fuzz::EndlessKeysScreen* screen : {&full, &filtered}) {
    fuzz::expect_printed(*screen, "is not recognized as GIF format.",
                         gif ? 0 : 1);
    fuzz::expect_at_most_once(*screen, "Invalid GIF format.");
  }
  // Every GIF gets its entry in the full listing; no other file gets one.
  fuzz::expect_printed(full, " colors ", gif ? 1 : 0);
  if (!gif) fuzz::expect_printed(filtered, " colors ", 0);
  ws.expect_only({"SRC.GIF"});
  return 0;
}
