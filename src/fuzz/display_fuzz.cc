// The display command on arbitrary bytes as the source, with the pager on
// the emulated screen, with the pager of a real terminal there, and on the
// plain face. (The messages are checked by the other scan targets: here a
// comment shown may spell out any message itself.)

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  // The comments shown may spell out any message: the status must be the
  // one of the find command, whose walk is the same and shows no comment.
  fuzz::EndlessKeysScreen find;
  fuzz::run(find, {"/f", ws.at("SRC.GIF"), "x"});
  const int status = fuzz::status_told_by(find);
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/d", ws.at("SRC.GIF")}, status);
  fuzz::EndlessKeysFittingScreen fitting;
  fuzz::run(fitting, {"/d", ws.at("SRC.GIF")}, status);
  fuzz::EndlessKeysPlainScreen plain;
  fuzz::run(plain, {"/d", ws.at("SRC.GIF")}, status);
  ws.expect_only({"SRC.GIF"});
  return 0;
}
