/*
 * Emulates a text screen as a grid of code points. Printed bytes pass through a SafeText filter,
 * and draw() decodes the result, adds it to the transcript and moves the cursor as it fills cells.
 * Normal and error output share the grid, cursor and transcript but have a filter each, so half a
 * sequence from one is never completed by bytes of the other. The cursor counts from 1 and is back
 * inside the grid after each character, because wrapping and scrolling happen at once.
 */
#include "console/screen_console.h"

namespace {

/// Decodes the UTF-8 sequence at s[i], advancing i. The text comes from
/// SafeText, so it is valid UTF-8; a stray byte is taken as itself.
char32_t decode(std::string_view s, std::size_t& i) {
  auto lead = static_cast<unsigned char>(s[i++]);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F,
  // leaving 2; the next bytes make it 0x82 and then 0x20AC.
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0 && i < s.size(); --extra)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

ScreenConsole::ScreenConsole()
    : cells_(kRows, std::vector<char32_t>(kColumns, U' ')) {}

void ScreenConsole::print(std::string_view text) {
  std::string safe;
  filter_.feed(text, safe);
  draw(safe);
}

void ScreenConsole::print_error(std::string_view text) {
  std::string safe;
  error_filter_.feed(text, safe);
  draw(safe);
}

void ScreenConsole::move_cursor(int x, int y) {
  // Has to come before the position changes, or bytes held back by print would be drawn at the new
  // place. It also runs when the move is then refused.
  settle();
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  x_ = x;
  y_ = y;
}

void ScreenConsole::clear_screen() {
  settle();
  for (auto& row : cells_) row.assign(kColumns, U' ');
  x_ = 1;
  y_ = 1;
}

int ScreenConsole::wait_for_key() {
  ++wait_for_key_calls_;
  if (keys_.empty()) {
    ++missed_keys_;
    return 13;
  }
  int key = keys_.front();
  keys_.pop_front();
  // Only the low byte is returned, while take_key gives the whole code: 0x4800 is 0 here.
  return key & 0xFF;
}

bool ScreenConsole::key_waiting() {
  return !keys_.empty();
}

int ScreenConsole::take_key() {
  if (keys_.empty()) {
    ++missed_keys_;
    return 13;
  }
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScreenConsole::push_key(int key) {
  keys_.push_back(key);
}

std::string ScreenConsole::line(int y) const {
  std::string out;
  if (y < 1 || y > kRows) return out;
  const auto& row = cells_[y - 1];
  std::size_t end = row.size();
  while (end > 0 && row[end - 1] == U' ') --end;
  for (std::size_t i = 0; i < end; ++i) append_utf8(row[i], out);
  return out;
}

std::string ScreenConsole::screen_text() const {
  int last = kRows;
  while (last > 0 && line(last).empty()) --last;
  std::string out;
  for (int y = 1; y <= last; ++y) {
    if (y > 1) out += '\n';
    out += line(y);
  }
  return out;
}

void ScreenConsole::put_glyph(char32_t glyph) {
  cells_[y_ - 1][x_ - 1] = glyph;
  // The cell is written before the wrap, so on the last row the finished line scrolls up intact.
  if (++x_ > kColumns) newline();
}

void ScreenConsole::newline() {
  x_ = 1;
  if (y_ == kRows)
    scroll();
  else
    ++y_;
}

void ScreenConsole::scroll() {
  // Dropping the top row and adding a blank one keeps the row count constant, so y_ can stay at
  // kRows.
  cells_.erase(cells_.begin());
  cells_.emplace_back(kColumns, U' ');
}

void ScreenConsole::draw(std::string_view safe_text) {
  transcript_ += safe_text;
  std::size_t i = 0;
  while (i < safe_text.size()) {
    char32_t glyph = decode(safe_text, i);
    if (glyph == U'\n') {
      newline();
    } else if (glyph == U'\r') {
      x_ = 1;
    } else if (glyph == U'\t') {
      // Stops are at columns 1, 9, 17 and so on. From 75 the next would be 81, past the edge, so
      // the tab becomes a newline. No cells are overwritten on the way.
      int next = ((x_ - 1) / 8 + 1) * 8 + 1;
      if (next > kColumns)
        newline();
      else
        x_ = next;
    } else {
      put_glyph(glyph);
    }
  }
}

void ScreenConsole::settle() {
  std::string rest;
  filter_.finish(rest);
  draw(rest);
}
