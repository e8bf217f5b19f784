#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen_console.h"
#include "run/run_state.h"
#include "support/in_process_run.h"

/// A run state with the working buffers allocated as the driver does, for
/// tests that call a routine directly.
struct BufferedRunState : RunState {
  BufferedRunState(Console& con, Disk& disk) : RunState(con, disk) {
    transfer_buffer = static_cast<std::uint8_t*>(std::malloc(kByteBufferSize));
    comment = static_cast<char*>(std::malloc(kCommentBufferSize));
    folded_search_text = static_cast<char*>(std::malloc(kCommentBufferSize));
    comment[0] = '\0';
    folded_search_text[0] = '\0';
  }
};

/// An emulated screen that keeps a copy of the screen each time a key is
/// waited for, so a pager's prompt can be checked while it is shown.
class PromptRecordingScreen : public ScreenConsole {
 public:
  int wait_for_key() override {
    std::vector<std::string> rows;
    for (int y = 1; y <= kRows; ++y) rows.push_back(line(y));
    at_keys.push_back(rows);
    return ScreenConsole::wait_for_key();
  }
  /// Rows 1 to 25 (index 0 to 24) as they stood at each wait_for_key.
  std::vector<std::vector<std::string>> at_keys;
};

/// An emulated screen that calls itself plain, as a pipe does.
class PlainScreen : public ScreenConsole {
 public:
  bool plain() const override { return true; }
};

/// How often needle occurs in haystack.
inline int count_of(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}
