/*
 * Joins the names into one text and notes where each ends.
 */
#include "base/packed_names.h"

#include <utility>

PackedNames::PackedNames(std::vector<std::string>&& list) {
  std::size_t bytes = 0;
  for (const std::string& name : list) bytes += name.size();
  text_.reserve(bytes);
  ends_.reserve(list.size());
  for (const std::string& name : list) {
    text_ += name;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  // Unlike clear, the swap also frees the list's storage.
  std::vector<std::string>().swap(list);
}
