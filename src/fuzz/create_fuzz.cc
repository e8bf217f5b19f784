// The create command without a text file on arbitrary bytes as the source.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  ws.remove("OUT.GIF");
  fuzz::EndlessKeysScreen screen;
  // The source without its extension: the program adds ".GIF".
  fuzz::run(screen, {"/c", ws.at("SRC"), ws.at("OUT.GIF")});
  fuzz::expect_at_most_once(screen, "End of file. Invalid GIF format.");
  // Only the signature decides; a short header is filled with zero bytes.
  std::string copy;
  if (ws.read("OUT.GIF", copy) != fuzz::has_gif_signature(data, size)) {
    fuzz::fail("a copy was made of no GIF, or none of a GIF");
  }
  fuzz::expect_same_when_applied_again("OUT.GIF", "AGAIN.GIF", {});
  ws.expect_only({"SRC.GIF", "OUT.GIF", "AGAIN.GIF"});
  return 0;
}
