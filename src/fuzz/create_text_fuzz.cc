// The create command with a text file. The input is split: two bytes (least
// significant first) give the length of the text file's bytes that follow;
// the rest is the source.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return -1;  // not worth keeping in the corpus
  const std::size_t text_size =
      std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::uint8_t* gif = data + 2 + text_size;
  const std::size_t gif_size = size - 2 - text_size;
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("NOTE.TXT", data + 2, text_size);
  ws.write("SRC.GIF", gif, gif_size);
  ws.remove("OUT.GIF");
  ws.remove("AGAIN.GIF");
  fuzz::EndlessKeysScreen screen;
  // A text file that begins as a GIF is refused before anything is written:
  // it is most likely a pattern the shell expanded into names.
  const bool text_is_gif = fuzz::has_gif_signature(data + 2, text_size);
  // The text file named in small letters: the lookup ignores case.
  fuzz::run(screen, {"/c", ws.at("SRC.GIF"), ws.at("OUT.GIF"), ws.at("note")},
            text_is_gif ? std::optional<int>(2) : std::nullopt);
  if (text_is_gif) {
    ws.expect_only({"SRC.GIF", "NOTE.TXT"});
    return 0;
  }
  fuzz::expect_at_most_once(screen, "End of file. Invalid GIF format.");
  std::string copy;
  if (ws.read("OUT.GIF", copy) != fuzz::has_gif_signature(gif, gif_size)) {
    fuzz::fail("a copy was made of no GIF, or none of a GIF");
  }
  fuzz::expect_same_when_applied_again("OUT.GIF", "AGAIN.GIF",
                                       {ws.at("NOTE.TXT")});
  ws.expect_only({"SRC.GIF", "NOTE.TXT", "OUT.GIF", "AGAIN.GIF"});
  return 0;
}
