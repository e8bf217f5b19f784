#include "run/name_list.h"

#include <cstring>

NameList::NameList(FileReader& disk, Handle handle, char separator)
    : disk_(disk), handle_(handle), separator_(separator), buffer_(kReadSize) {}

bool NameList::refill() {
  if (at_end_) return false;
  const long got = disk_.read(handle_, buffer_.data(), buffer_.size());
  begin_ = 0;
  end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (got <= 0) {
    at_end_ = true;
    failed_ = got < 0;
    return false;
  }
  return true;
}

bool NameList::next(std::string& name) {
  name.clear();
  for (;;) {
    if (begin_ == end_ && !refill()) {
      line_number_ = ends_passed_ + 1;
      return !name.empty();
    }
    const char* start = buffer_.data() + begin_;
    const std::size_t left = end_ - begin_;
    const void* stop = std::memchr(start, separator_, left);
    if (stop == nullptr) {
      name.append(start, left);
      begin_ = end_;
      continue;
    }
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(stop) - start);
    name.append(start, length);
    begin_ += length + 1;
    ++ends_passed_;
    if (!name.empty()) {
      line_number_ = ends_passed_;
      return true;
    }
  }
}
