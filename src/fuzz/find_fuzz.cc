// The find command on arbitrary bytes as the source, in the comments and
// then in every place --search-in names. The search string holds a blank,
// so folded runs of blanks and line breaks take part.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const fuzz::Workspace& ws = fuzz::Workspace::get();
  ws.write("SRC.GIF", data, size);
  fuzz::EndlessKeysScreen screen;
  fuzz::run(screen, {"/f", ws.at("SRC.GIF"), "e w"});
  const bool gif = fuzz::scan_takes_for_gif(data, size);
  fuzz::expect_printed(screen, "is not recognized as GIF format.", gif ? 0 : 1);
  fuzz::expect_at_most_once(screen, "Invalid GIF format.");
  // One file is found at most once, however many comments match.
  const bool searched = gif;
  const int found = fuzz::occurrences(screen.transcript(), "Found in 1 of 1");
  if (fuzz::occurrences(screen.transcript(), "Found in 0 of 1") + found != 1 ||
      (found == 1 && !searched)) {
    fuzz::fail("the count of found files is wrong");
  }
  // Searched everywhere, the file is still counted once, and found whenever
  // its comments alone found it.
  fuzz::EndlessKeysScreen everywhere;
  fuzz::run(everywhere, {"/f", ws.at("SRC.GIF"), "e w", "--search-in=all"});
  const int found_anywhere =
      fuzz::occurrences(everywhere.transcript(), "Found in 1 of 1");
  if (fuzz::occurrences(everywhere.transcript(), "Found in 0 of 1") +
              found_anywhere !=
          1 ||
      found_anywhere < found) {
    fuzz::fail("the count of files found anywhere is wrong");
  }
  ws.expect_only({"SRC.GIF"});
  return 0;
}
