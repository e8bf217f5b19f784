#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

/// A list of names kept in one block of text, in order: some 20 bytes a
/// name of a dozen letters where a vector of strings takes 40, so that a
/// folder of a million files costs a run as little as can be while its
/// files are worked on.
class PackedNames {
 public:
  PackedNames() = default;
  /// Takes the names of list, in its order, and lets list go.
  explicit PackedNames(std::vector<std::string>&& list);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

  /// Walks the names in order, each as a view into the list.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    Iterator(const PackedNames& names, std::size_t at)
        : names_(&names), at_(at) {}
    std::string_view operator*() const { return (*names_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const PackedNames* names_;
    std::size_t at_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  std::string text_;
  /// Where each name ends in text_.
  std::vector<std::uint32_t> ends_;
};
