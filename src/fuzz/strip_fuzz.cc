// The create command under --strip and --strip=all on arbitrary bytes as the
// source: each copy stays the same when stripped again, the copy under
// --strip=all is the --strip copy stripped with =all, and it is never longer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  for (const char* name : {"KEPT.GIF", "ALL.GIF", "KEPTALL.GIF"}) {
    ws.remove(name);
  }
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/c", ws.at("SRC.GIF"), ws.at("KEPT.GIF"), "--strip"});
  fuzz::run(screen, {"/c", ws.at("SRC.GIF"), ws.at("ALL.GIF"), "--strip=all"});
  std::string kept;
  std::string all;
  const bool copied = ws.read("KEPT.GIF", kept);
  if (copied != fuzz::has_gif_signature(data, size) ||
      ws.read("ALL.GIF", all) != copied) {
    fuzz::fail("a copy was made of no GIF, or none of a GIF");
  }
  if (!copied) return 0;
  if (all.size() > kept.size()) fuzz::fail("--strip=all kept more");
  fuzz::run(screen,
            {"/c", ws.at("KEPT.GIF"), ws.at("KEPTALL.GIF"), "--strip=all"});
  std::string kept_all;
  if (!ws.read("KEPTALL.GIF", kept_all) || kept_all != all) {
    fuzz::fail("--strip=all of the --strip copy differs from --strip=all");
  }
  fuzz::expect_same_when_applied_again("KEPT.GIF", "AGAIN.GIF", {"--strip"});
  fuzz::expect_same_when_applied_again("ALL.GIF", "AGAIN.GIF", {"--strip=all"});
  ws.expect_only(
      {"SRC.GIF", "KEPT.GIF", "ALL.GIF", "KEPTALL.GIF", "AGAIN.GIF"});
  return 0;
}
