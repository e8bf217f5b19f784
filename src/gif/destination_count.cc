#include "gif/destination_count.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kCompareStep = 4096;

}  // namespace

void DestinationCount::take(const void* bytes, std::size_t count) {
  bytes_ += count;
  const auto* next = static_cast<const char*>(bytes);
  while (same_ && count > 0) {
    char seen[kCompareStep];
    const std::size_t step = std::min(count, kCompareStep);
    const long got = disk_.read(compared_, seen, step);
    same_ =
        got == static_cast<long>(step) && std::memcmp(seen, next, step) == 0;
    next += step;
    count -= step;
  }
}

bool DestinationCount::same_as_compared() {
  if (!same_) return false;
  char more = 0;
  same_ = disk_.read(compared_, &more, 1) == 0;
  return same_;
}
