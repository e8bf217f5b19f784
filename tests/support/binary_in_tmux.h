#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

/// A fixture for runs of the built binary in a real terminal: a fresh folder
/// with ./picnote in it (a link to the built binary) and a tmux session
/// (80x25) whose shell works in that folder. A test is skipped where tmux is
/// missing. A fixture that needs files in the folder writes them in its own
/// SetUp before it calls this one's, so that they are there when the shell
/// starts.
class BinaryInTmux : public testing::Test {
 protected:
  void SetUp() override;

  /// Clears the pane and types line into the shell, followed by an echo of
  /// its exit status as "[rc=STATUS]".
  void run(const std::string& line);

  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
};
