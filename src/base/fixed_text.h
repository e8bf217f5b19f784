#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

/// A zero-terminated text of at most N - 1 characters that refuses what does
/// not fit instead of running over its end.
///
/// A text can be padded with blanks for display; name() then still gives the
/// text as it was before the padding, so a name that itself ends in blanks is
/// handed to the file system unchanged.
template <std::size_t N>
class FixedText {
  static_assert(N >= 2, "a text field holds at least one character");

 public:
  static constexpr std::size_t kCapacity = N - 1;

  /// Only the end mark is written: a field of several KiB made for every
  /// name split costs nothing for the room it leaves unused.
  FixedText() { data_[0] = '\0'; }
  /// Copies the text only, not the unused rest of the field, so that the
  /// many names a run hands around cost what they hold.
  FixedText(const FixedText& other) { *this = other; }
  FixedText& operator=(const FixedText& other) {
    if (this != &other) {
      std::memcpy(data_, other.data_, other.size_ + 1);
      size_ = other.size_;
      unpadded_ = other.unpadded_;
    }
    return *this;
  }

  /// Replaces the text; returns false and leaves it unchanged when too long.
  bool assign(std::string_view text) {
    if (text.size() > kCapacity) return false;
    copy_in(0, text);
    size_ = text.size();
    data_[size_] = '\0';
    unpadded_ = size_;
    return true;
  }

  /// Appends to the text; returns false and leaves it unchanged when too long.
  bool append(std::string_view text) {
    if (text.size() > kCapacity - size_) return false;
    copy_in(size_, text);
    size_ += text.size();
    data_[size_] = '\0';
    unpadded_ = size_;
    return true;
  }

  /// Appends blanks while the text is shorter than width (and fits). A text
  /// padded again keeps the name it had before the first padding.
  void pad_to(std::size_t width) {
    while (size_ < width && size_ < kCapacity) data_[size_++] = ' ';
    data_[size_] = '\0';
  }

  void clear() {
    size_ = 0;
    unpadded_ = 0;
    data_[0] = '\0';
  }

  const char* c_str() const { return data_; }
  std::string_view view() const { return {data_, size_}; }
  /// The text without the blanks that pad_to added.
  std::string_view name() const { return {data_, unpadded_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  /// An empty view may carry no pointer at all, which memcpy must not see.
  void copy_in(std::size_t at, std::string_view text) {
    if (!text.empty()) std::memcpy(data_ + at, text.data(), text.size());
  }

  char data_[N];
  std::size_t size_ = 0;
  std::size_t unpadded_ = 0;
};
