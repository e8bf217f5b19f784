#include "console/plain_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "console/progress_line.h"
#include "platform/fd_write.h"
#include "platform/signal_cleanup.h"

namespace {

/// Characters of a terminal-safe text: UTF-8 continuation bytes are part
/// of the character before them.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

PlainConsole::PlainConsole(int out_fd, int err_fd)
    : out_fd_(out_fd),
      err_fd_(err_fd),
      err_terminal_(isatty(err_fd) == 1),
      out_terminal_(isatty(out_fd) == 1) {
  buffer_.reserve(kBufferSize);
}

PlainConsole::~PlainConsole() {
  erase_progress();
  // finish goes before flush, so that what it adds to the buffer is still written.
  out_filter_.finish(buffer_);
  flush();
  std::string rest;
  err_filter_.finish(rest);
  send(err_fd_, rest, err_broken_);
}

void PlainConsole::print(std::string_view text) {
  if (out_terminal_) erase_progress();
  std::size_t start = buffer_.size();
  out_filter_.feed(text, buffer_);
  // Only the text just added is followed, in its filtered form, since that is what takes up
  // columns.
  cursor_.follow(std::string_view(buffer_).substr(start), kColumns, kRows);
  if (buffer_.size() >= kBufferSize) flush();
}

void PlainConsole::print_bytes(std::string_view bytes) {
  if (out_terminal_) {
    print(bytes);
    return;
  }
  // What the filter held back of a text before goes first, as it stands.
  out_filter_.finish(buffer_);
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) flush();
}

void PlainConsole::print_error(std::string_view text) {
  erase_progress();
  flush();
  std::string safe;
  err_filter_.feed(text, safe);
  send(err_fd_, safe, err_broken_);
}

bool PlainConsole::errors_on_screen() const {
  return isatty(out_fd_) != 0 && isatty(err_fd_) != 0;
}

void PlainConsole::flush() {
  send(out_fd_, buffer_, out_broken_);
  // Cleared even after a failed write, so the buffer cannot grow without end once the reader is
  // gone.
  buffer_.clear();
}

void PlainConsole::send(int fd, std::string_view bytes, bool& broken) {
  if (!broken && !write_all(fd, bytes)) broken = true;
}

void PlainConsole::show_progress(std::string_view line) {
  if (!err_terminal_) {
    Console::show_progress(line);
    return;
  }
  winsize size{};
  const int columns = ioctl(err_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0
                          ? size.ws_col
                          : kColumns;
  flush();
  std::string drawn = "\r" + fit_progress_text(line, columns);
  // The leading carriage return takes no column. A line of 19 after one of 20 gets one blank.
  const std::size_t width = characters(drawn) - 1;
  // Blanks cover what is left of a longer line before.
  if (width < progress_width_) drawn.append(progress_width_ - width, ' ');
  send(err_fd_, drawn, err_broken_);
  // Set before erase_text, which blanks progress_width_ columns.
  progress_width_ = width;
  // Ctrl-C, or another signal that ends the program, takes it away too.
  const std::string blanks = erase_text();
  cleanup_set_erase(err_fd_, blanks.data(), blanks.size());
}

std::string PlainConsole::erase_text() const {
  std::string blanks = "\r";
  blanks.append(progress_width_, ' ').append("\r");
  return blanks;
}

void PlainConsole::erase_progress() {
  if (progress_width_ == 0) return;
  flush();
  const std::string blanks = erase_text();
  cleanup_set_erase(-1, nullptr, 0);
  send(err_fd_, blanks, err_broken_);
  progress_width_ = 0;
}
