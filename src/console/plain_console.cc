#include "console/plain_console.h"

#include <unistd.h>

#include "platform/fd_write.h"

PlainConsole::PlainConsole(int out_fd, int err_fd)
    : out_fd_(out_fd), err_fd_(err_fd) {
  buffer_.reserve(kBufferSize);
}

PlainConsole::~PlainConsole() {
  out_filter_.finish(buffer_);
  flush();
  std::string rest;
  err_filter_.finish(rest);
  send(err_fd_, rest, err_broken_);
}

void PlainConsole::print(std::string_view text) {
  std::size_t start = buffer_.size();
  out_filter_.feed(text, buffer_);
  cursor_.follow(std::string_view(buffer_).substr(start), kColumns, kRows);
  if (buffer_.size() >= kBufferSize) flush();
}

void PlainConsole::print_error(std::string_view text) {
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
  buffer_.clear();
}

void PlainConsole::send(int fd, std::string_view bytes, bool& broken) {
  if (!broken && !write_all(fd, bytes)) broken = true;
}
