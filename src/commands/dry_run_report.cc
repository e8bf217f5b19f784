#include "commands/dry_run_report.h"

std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

namespace {

std::string size_change(std::uint64_t before, std::uint64_t after) {
  if (before == after) return "same size";
  const std::uint64_t change = after > before ? after - before : before - after;
  std::string text = with_thousands(change);
  text += change == 1 ? " byte " : " bytes ";
  text += after > before ? "more" : "less";
  return text;
}

}  // namespace

std::string dry_run_line(const DryRunOutcome& outcome) {
  std::string line(outcome.name);
  if (outcome.unchanged) return line + ": unchanged\n";
  line = "would write " + line + ": comments " +
         std::to_string(outcome.comments_before) + " -> " +
         std::to_string(outcome.comments_after);
  if (outcome.xmp_removed > 0) line += ", XMP removed";
  if (outcome.xmp_written)
    line += outcome.xmp_replaced > 0 ? ", XMP replaced" : ", XMP written";
  line += ", " + size_change(outcome.source_bytes, outcome.copy_bytes);
  return line + "\n";
}
