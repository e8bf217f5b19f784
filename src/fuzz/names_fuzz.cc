// The command line and the name split on arbitrary arguments (the input cut
// at zero bytes). No file is written: only check_args runs, which at most
// reads the first bytes of a named file. The parts of a split name must give
// the name again, less its leading blanks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_console.h"
#include "fuzz/fuzz_harness.h"
#include "platform/name_split.h"
#include "platform/real_disk.h"
#include "run/driver.h"
#include "run/run_state.h"

namespace {

void expect_parts_give_the_name(std::string_view name) {
  const SplitName parts = split_name(name);
  if (!parts.fits) return;
  std::string joined(parts.drive.view());
  joined.append(parts.directory.view())
      .append(parts.name.view())
      .append(parts.extension.view());
  const std::size_t first = name.find_first_not_of(' ');
  const std::string_view unblanked =
      first == std::string_view::npos ? std::string_view() : name.substr(first);
  if (joined != unblanked) fuzz::fail("split parts do not give the name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"picnote"};
  for (std::size_t at = 0; at <= input.size() && args.size() < 8;) {
    std::size_t end = input.find('\0', at);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
    expect_parts_give_the_name(arg);
  }
  ScreenConsole screen;
  RealDisk disk;
  RunState rs(screen, disk);
  check_args(line_parts_of(rs), static_cast<int>(argv.size()), argv.data());
  return 0;
}
