#include "support/binary_in_tmux.h"

#include <unistd.h>

void BinaryInTmux::SetUp() {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(symlink(PICNOTE_BINARY, dir_.at("picnote").c_str()), 0);
  session_ = std::make_unique<TmuxSession>(dir_.path());
}

void BinaryInTmux::run(const std::string& line) {
  session_->type("clear; " + line + "; echo \"[rc=$?]\"");
  session_->keys("Enter");
  // The status of a run before stays on the screen until the clear: a wait
  // for this run's status must not find that one.
  session_->wait_until_gone("[rc=");
}
