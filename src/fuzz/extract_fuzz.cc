// The extract command on arbitrary bytes as the source.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  ws.remove("OUT.TXT");
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/e", ws.at("SRC.GIF"), ws.at("OUT.TXT")});
  const bool gif = fuzz::scan_takes_for_gif(data, size);
  fuzz::expect_printed(screen, "is not recognized as GIF format.", gif ? 0 : 1);
  fuzz::expect_at_most_once(screen, "Invalid GIF format.");
  std::string text;
  if (ws.read("OUT.TXT", text)) {
    if (!gif) fuzz::fail("a text file from no GIF");
    // 0x1A always closes the text, and every other byte came from the
    // source's comment data.
    if (text.empty() || text.back() != '\x1a') {
      fuzz::fail("text file without 0x1A");
    }
    if (text.size() > size) fuzz::fail("text file longer than its source");
  }
  ws.expect_only({"SRC.GIF", "OUT.TXT"});
  return 0;
}
