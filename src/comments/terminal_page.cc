#include "comments/terminal_page.h"

#include <algorithm>
#include <iterator>

namespace {

/// The blocks of East Asian wide and full-width characters and of emoji, in
/// order. Where a block holds narrow characters too it is counted wide: a
/// page that counts a row too many shows a blank row, one that counts a row
/// too few loses its first line off the top.
struct CodeRange {
  char32_t first;
  char32_t last;
};
constexpr CodeRange kWideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},
    {0x23E9, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},
    {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274E},   {0x2753, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B55},   {0x2E80, 0x303E},   {0x3041, 0x4DBF},
    {0x4E00, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x3FFFD},
};

char32_t decode(std::string_view utf8) {
  auto lead = static_cast<unsigned char>(utf8[0]);
  std::size_t length = std::min(sequence_bytes(lead), utf8.size());
  if (length == 1) return lead;
  char32_t code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  return code;
}

constexpr int kTabWidth = 8;

}  // namespace

std::size_t sequence_bytes(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

int character_columns(std::string_view utf8) {
  if (utf8.empty()) return 0;
  char32_t code = decode(utf8);
  if (code < kWideRanges[0].first) return 1;
  auto after = std::upper_bound(
      std::begin(kWideRanges), std::end(kWideRanges), code,
      [](char32_t c, const CodeRange& range) { return c < range.first; });
  return std::prev(after)->last >= code ? 2 : 1;
}

TerminalPage::TerminalPage(int rows, int columns) {
  start_next(rows, columns);
}

void TerminalPage::start_next(int rows, int columns) {
  rows_ = std::max(1, rows);
  columns_ = std::max(1, columns);
  row_ = 1;
  column_ = 1;
  closed_ = false;
  shown_.clear();
  line_row_ = 1;
  line_shown_at_ = 0;
  line_text_.clear();
  // after_cr_ stays: a CR that closed the last page may have its LF here;
  // carried_ is laid out first.
}

bool TerminalPage::next_row() {
  if (row_ >= rows_) return false;
  ++row_;
  column_ = 1;
  return true;
}

std::size_t TerminalPage::add(std::string_view safe_text) {
  if (!carried_.empty()) {
    std::string line = std::move(carried_);
    carried_.clear();
    // The line starts on the first row here, so none of it is carried again;
    // on a screen that has shrunk it may still fill the page.
    std::size_t taken = place(line);
    if (taken < line.size()) {
      carried_ = line.substr(taken);
      return 0;
    }
  }
  return place(safe_text);
}

std::size_t TerminalPage::place(std::string_view safe_text) {
  std::size_t i = 0;
  while (i < safe_text.size()) {
    char c = safe_text[i];
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      ++i;
      continue;
    }
    after_cr_ = false;
    if (closed_) return i;
    if (c == '\r' || c == '\n') {
      if (next_row()) {
        shown_ += "\r\n";
        line_row_ = row_;
        line_shown_at_ = shown_.size();
        line_text_.clear();
      } else {
        closed_ = true;
      }
      after_cr_ = c == '\r';
      ++i;
      continue;
    }
    std::size_t length = 1;
    int width = kTabWidth - (column_ - 1) % kTabWidth;
    if (c != '\t') {
      length = std::min(sequence_bytes(static_cast<unsigned char>(c)),
                        safe_text.size() - i);
      width = character_columns(safe_text.substr(i, length));
    }
    if (column_ + width - 1 > columns_) {
      // A tab stops at the row's end; anything else goes on the next row.
      if (c == '\t' && column_ <= columns_) {
        width = columns_ - column_ + 1;
      } else if (next_row()) {
        // The terminal moves to the next row itself: the text stays as is.
        if (c == '\t') width = std::min(kTabWidth, columns_);
      } else {
        if (line_row_ > 1) {
          // The line goes whole to the next page, without the line end that
          // led to it.
          carried_ = std::move(line_text_);
          line_text_.clear();
          shown_.resize(line_shown_at_ - 2);
        }
        return i;
      }
    }
    if (line_row_ > 1) line_text_.append(safe_text.substr(i, length));
    if (c == '\t') {
      shown_.append(static_cast<std::size_t>(width), ' ');
    } else {
      shown_.append(safe_text.substr(i, length));
    }
    column_ += width;
    i += length;
  }
  return i;
}
