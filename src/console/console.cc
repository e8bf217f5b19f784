/*
 * Turns printf-style calls into finished text for the virtual print and print_error, so that a
 * console face deals only with plain strings. Both calls share one buffer, kept between them.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>

namespace {

/// Formats into buffer, growing it when the text does not fit, so long file
/// names and comment texts come out whole.
void format_into(std::string& buffer, const char* format, va_list args) {
  // The first vsnprintf uses up args, so a second try needs a copy made beforehand.
  va_list retry;
  va_copy(retry, args);
  if (buffer.size() < 256) buffer.resize(256);
  int needed = vsnprintf(buffer.data(), buffer.size(), format, args);
  if (needed < 0) {
    buffer.clear();
  } else if (static_cast<std::size_t>(needed) >= buffer.size()) {
    // needed leaves out the closing null: 256 characters need 257 bytes, and the extra one is then
    // trimmed.
    buffer.resize(static_cast<std::size_t>(needed) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, retry);
    buffer.resize(static_cast<std::size_t>(needed));
  } else {
    buffer.resize(static_cast<std::size_t>(needed));
  }
  va_end(retry);
}

}  // namespace

void Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_into(format_buffer_, format, args);
  va_end(args);
  print(format_buffer_);
}

void Console::eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_into(format_buffer_, format, args);
  va_end(args);
  print_error(format_buffer_);
}

void Console::show_progress(std::string_view line) {
  std::string text(line);
  text += '\n';
  print_error(text);
}
