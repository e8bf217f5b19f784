#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "console/progress_line.h"
#include "platform/fd_write.h"
#include "platform/signal_cleanup.h"

namespace {

long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

constexpr int kNoKey = -1;

/// A job in the background that touched the terminal would be stopped, and
/// the terminal's answers would go to the shell.
bool in_background(int fd) {
  pid_t owner = tcgetpgrp(fd);
  return owner > 0 && owner != getpgrp();
}

}  // namespace

TerminalConsole::TerminalConsole(int out_fd, int err_fd)
    : TerminalConsole(out_fd, err_fd, input_terminal(), true) {}

TerminalConsole::TerminalConsole(int out_fd, int err_fd, int in_fd)
    : TerminalConsole(out_fd, err_fd, in_fd, false) {}

TerminalConsole::TerminalConsole(int out_fd, int err_fd, int in_fd,
                                 bool opened_here)
    : out_fd_(out_fd),
      err_fd_(err_fd),
      in_fd_(in_fd),
      own_in_fd_(opened_here && in_fd >= 0 && in_fd != STDIN_FILENO),
      err_terminal_(isatty(err_fd) == 1) {
  buffer_.reserve(kBufferSize);
  update_size();
  start_keys();
  last_flush_ms_ = now_ms();
}

TerminalConsole::~TerminalConsole() {
  settle();
  erase_progress();
  flush_output();
  std::string rest;
  err_filter_.finish(rest);
  write_all(err_fd_, rest);
  restore_input();
}

int TerminalConsole::input_terminal() {
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void TerminalConsole::start_keys() {
  if (in_fd_ < 0 || in_background(in_fd_) || tcgetattr(in_fd_, &saved_) != 0) {
    restore_input();
    return;
  }
  termios keys = saved_;
  // Keys one at a time and unseen; ISIG stays so Ctrl-C still interrupts.
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Enter reads as 13, as a PC keyboard gives it.
  keys.c_iflag &= static_cast<tcflag_t>(~ICRNL);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  cleanup_set_terminal(in_fd_, &saved_);
  raw_mode_ = tcsetattr(in_fd_, TCSANOW, &keys) == 0;
  // Set again after Ctrl-Z and fg, which hand the terminal back in the
  // shell's modes.
  if (raw_mode_) cleanup_set_key_mode(&keys);
}

void TerminalConsole::restore_input() {
  // First, or a SIGCONT on the way would put the key mode back.
  cleanup_set_key_mode(nullptr);
  if (raw_mode_) {
    // A report still on its way would otherwise show up at the shell prompt.
    tcsetattr(in_fd_, unanswered_queries_ > 0 ? TCSAFLUSH : TCSADRAIN, &saved_);
    raw_mode_ = false;
  }
  if (in_fd_ >= 0) cleanup_set_terminal(in_fd_, nullptr);
  if (own_in_fd_) close(in_fd_);
  in_fd_ = -1;
  own_in_fd_ = false;
}

void TerminalConsole::update_size() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  } else {
    columns_ = 80;
    rows_ = 25;
  }
}

int TerminalConsole::rows() {
  update_size();
  return rows_;
}

int TerminalConsole::columns() {
  update_size();
  return columns_;
}

void TerminalConsole::print(std::string_view text) {
  if (reaches_progress(text)) erase_progress();
  std::size_t start = buffer_.size();
  out_filter_.feed(text, buffer_);
  track(std::string_view(buffer_).substr(start));
  if (buffer_.size() >= kBufferSize ||
      now_ms() - last_flush_ms_ >= kFlushIntervalMs)
    flush_output();
}

bool TerminalConsole::errors_on_screen() const {
  return isatty(err_fd_) != 0;
}

void TerminalConsole::print_error(std::string_view text) {
  erase_progress();
  flush_output();
  std::string safe;
  err_filter_.feed(text, safe);
  write_all(err_fd_, safe);
  if (isatty(err_fd_)) track(safe);
}

void TerminalConsole::move_cursor(int x, int y) {
  update_size();
  if (x < 1 || x > columns_ || y < 1 || y > rows_) return;
  settle();
  char sequence[32];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", y, x);
  emit(sequence);
  cursor_.place(x, y);
  position_known_ = true;
  anchored_ = true;
}

int TerminalConsole::cursor_column() {
  learn_position();
  return cursor_.x();
}

int TerminalConsole::cursor_row() {
  learn_position();
  return cursor_.y();
}

void TerminalConsole::clear_screen() {
  settle();
  update_size();
  emit("\x1b[H\x1b[2J");
  progress_row_ = 0;
  cursor_.place(1, 1);
  position_known_ = true;
  anchored_ = true;
  continued_at_clear_ = continued_count();
}

int TerminalConsole::prompt_key() {
  int key = next_key(true);
  if (key == kContinued) return kContinued;
  return key == kNoKey ? 13 : key & 0xFF;
}

bool TerminalConsole::continued_since_cleared() {
  return continued_count() != continued_at_clear_ &&
         !(in_fd_ >= 0 && in_background(in_fd_));
}

int TerminalConsole::wait_for_key() {
  int key = next_key();
  return key == kNoKey ? 13 : key & 0xFF;
}

int TerminalConsole::take_key() {
  int key = next_key();
  return key == kNoKey ? 13 : key;
}

bool TerminalConsole::key_waiting() {
  settle();
  flush_output();
  if (keys_.empty() && !parser_.pending()) read_input(0);
  if (!keys_.empty()) return true;
  // A sequence has begun: some key is there, whichever it turns out to be.
  return parser_.pending();
}

void TerminalConsole::flush() {
  flush_output();
}

void TerminalConsole::settle() {
  std::size_t start = buffer_.size();
  out_filter_.finish(buffer_);
  track(std::string_view(buffer_).substr(start));
}

void TerminalConsole::emit(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kBufferSize) flush_output();
}

void TerminalConsole::flush_output() {
  write_all(out_fd_, buffer_);
  buffer_.clear();
  last_flush_ms_ = now_ms();
}

void TerminalConsole::track(std::string_view safe_text) {
  if (!safe_text.empty()) position_known_ = false;
  cursor_.follow(safe_text, columns_, rows_);
}

void TerminalConsole::learn_position() {
  if (position_known_ || !reports_work_ || in_fd_ < 0) return;
  settle();
  flush_output();
  if (!write_all(out_fd_, "\x1b[6n")) {
    reports_work_ = false;
    return;
  }
  ++unanswered_queries_;
  awaiting_report_ = true;
  long deadline = now_ms() + kReportWaitMs;
  while (awaiting_report_) {
    long left = deadline - now_ms();
    if (left <= 0 || (!read_input(static_cast<int>(left)) && in_fd_ < 0)) break;
  }
  if (awaiting_report_) {
    awaiting_report_ = false;
    reports_work_ = false;  // Tracking from here on; no more waits.
  }
}

bool TerminalConsole::read_input(int timeout_ms, const sigset_t* wait_mask) {
  if (in_fd_ < 0) return false;
  pollfd p{in_fd_, POLLIN, 0};
  timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
  int ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, wait_mask);
  if (ready <= 0) return false;
  unsigned char bytes[256];
  ssize_t n = read(in_fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    restore_input();  // The terminal is gone: no key will ever come.
    return false;
  }
  std::vector<TerminalInput> inputs;
  for (ssize_t i = 0; i < n; ++i) parser_.feed(bytes[i], inputs);
  take_inputs(inputs);
  return true;
}

void TerminalConsole::take_inputs(std::vector<TerminalInput>& inputs) {
  for (const TerminalInput& in : inputs) {
    if (in.kind == TerminalInput::Kind::kKey) {
      keys_.push_back(in.key);
    } else if (unanswered_queries_ > 0) {
      // A late answer to a query given up on tells nothing about now.
      --unanswered_queries_;
      if (awaiting_report_) take_position(in.row, in.column);
    } else {
      // Nobody asked: a key that happens to look like a report (Shift-F3).
      keys_.push_back(KeyParser::kF1 + 0x200);
    }
  }
}

void TerminalConsole::take_position(int row, int column) {
  cursor_.place(std::clamp(column, 1, columns_), std::clamp(row, 1, rows_));
  position_known_ = true;
  anchored_ = true;
  awaiting_report_ = false;
}

int TerminalConsole::next_key(bool until_continued) {
  settle();
  // Nothing but the page stands on the screen while it waits for a key.
  erase_progress();
  flush_output();
  // SIGCONT is held back but while waiting, so that a continue between the
  // check and the wait still ends the wait.
  sigset_t held, open_mask;
  sigemptyset(&held);
  sigaddset(&held, SIGCONT);
  if (until_continued) sigprocmask(SIG_BLOCK, &held, &open_mask);
  const sigset_t* wait_mask = until_continued ? &open_mask : nullptr;
  int key = kNoKey;
  while (keys_.empty()) {
    if (until_continued && continued_since_cleared()) {
      key = kContinued;
      break;
    }
    if (parser_.pending()) {
      if (!read_input(kSequenceWaitMs, wait_mask)) {
        std::vector<TerminalInput> inputs;
        parser_.timeout(inputs);
        take_inputs(inputs);
      }
    } else if (in_fd_ < 0) {
      break;
    } else {
      read_input(-1, wait_mask);
    }
  }
  if (until_continued) sigprocmask(SIG_SETMASK, &open_mask, nullptr);
  if (key == kContinued || keys_.empty()) return key;
  key = keys_.front();
  keys_.pop_front();
  return key;
}

// The progress line is drawn between ESC 7 and ESC 8, which save the cursor
// and bring it back.

bool TerminalConsole::reaches_progress(std::string_view text) const {
  if (progress_row_ == 0) return false;
  for (const char c : text) {
    // A line end can scroll the screen, and the line with it.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return cursor_.y() == progress_row_ &&
         cursor_.x() + static_cast<int>(text.size()) > progress_column_;
}

void TerminalConsole::show_progress(std::string_view line) {
  if (!err_terminal_) {
    Console::show_progress(line);
    return;
  }
  settle();
  update_size();
  // The line is placed from the tracked cursor, which means something only
  // from a known place on: ask once when no message has placed it yet.
  if (!anchored_) learn_position();
  if (!anchored_) return;
  const int row = cursor_.y();
  const int column = cursor_.x() + 1;
  if (progress_row_ != 0 &&
      (row != progress_row_ || column != progress_column_))
    erase_progress();
  const int room = columns_ - column + 1;
  if (room < kProgressRoom || row < 1 || row > rows_) {
    erase_progress();
    return;
  }
  char place[32];
  std::snprintf(place, sizeof place,
                "\x1b"
                "7\x1b[%d;%dH",
                row, column);
  std::string drawn = place;
  drawn += fit_progress_text(line, room);
  drawn +=
      "\x1b[K\x1b"
      "8";
  flush_output();
  write_all(err_fd_, drawn);
  progress_row_ = row;
  progress_column_ = column;
  // Ctrl-C, or another signal that ends the program, takes it away too.
  const std::string erase = erase_sequence();
  cleanup_set_erase(err_fd_, erase.data(), erase.size());
}

std::string TerminalConsole::erase_sequence() const {
  char erase[40];
  std::snprintf(erase, sizeof erase,
                "\x1b"
                "7\x1b[%d;%dH\x1b[K\x1b"
                "8",
                progress_row_, progress_column_);
  return erase;
}

void TerminalConsole::erase_progress() {
  if (progress_row_ == 0) return;
  const std::string erase = erase_sequence();
  progress_row_ = 0;
  cleanup_set_erase(-1, nullptr, 0);
  flush_output();
  write_all(err_fd_, erase);
}
