#include "platform/signal_cleanup.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace {

// Everything the handler reads is set up before the flag that guards it, so a
// signal in between sees either the old state or the new one, never half.
char partial_path[PATH_MAX];
volatile std::sig_atomic_t have_partial = 0;
termios terminal_settings;
int terminal_fd = -1;
volatile std::sig_atomic_t have_terminal = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

/// Only async-signal-safe calls: tcsetattr, write, unlink, signal, raise.
void on_signal(int sig) {
  if (have_terminal) {
    tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
    // The signal may have cut an escape sequence short; CAN makes the
    // terminal drop it, or it would swallow the shell's prompt as its end.
    ssize_t ignored = write(STDOUT_FILENO, "\x18", 1);
    static_cast<void>(ignored);
  }
  if (have_partial) unlink(partial_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A signal the caller chose to ignore (nohup, a background job) stays
    // ignored.
    if (old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void cleanup_set_terminal(int fd, const termios* settings) {
  have_terminal = 0;
  if (!settings) return;
  terminal_settings = *settings;
  terminal_fd = fd;
  have_terminal = 1;
}

void cleanup_set_partial_file(const char* path) {
  have_partial = 0;
  if (!path) return;
  std::size_t length = std::strlen(path);
  if (length >= sizeof partial_path) return;
  std::memcpy(partial_path, path, length + 1);
  have_partial = 1;
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kSignals) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &old_mask_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}
