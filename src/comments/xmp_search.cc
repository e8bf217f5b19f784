#include "comments/xmp_search.h"

#include <cstddef>
#include <optional>
#include <string>

#include "gif/xmp_properties.h"

namespace {

/// Searches each value the reader tells, a search of its own for each.
class ValueSearch final : public XmpPropertySink {
 public:
  explicit ValueSearch(const SearchString& search)
      : search_{search.typed, Charset::kUtf8, nullptr} {}

  void property_begins(std::string_view /*name*/) override {
    if (!found_) value_.emplace(search_);
  }
  void value_piece(std::string_view piece) override {
    if (value_) value_->feed(piece);
  }
  void property_ends() override {
    if (value_ && value_->found()) found_ = true;
    value_.reset();
  }
  bool found() const { return found_; }

 private:
  SearchString search_;
  std::optional<FoldedTextSearch> value_;
  bool found_ = false;
};

}  // namespace

/// Bytes of a packet held for the search of its bytes, which only a packet
/// that is not well-formed needs; a longer one has its bytes searched as
/// they come.
constexpr std::size_t kMostHeldBytes = 64 * 1024;

struct XmpTextSearch::State {
  explicit State(const SearchString& search)
      : values(search), reader(values), bytes(search) {}

  void take_bytes(std::string_view piece) {
    if (!searching_bytes && held.size() + piece.size() <= kMostHeldBytes) {
      held.append(piece);
      return;
    }
    search_held_bytes();
    bytes.feed(piece);
  }
  void search_held_bytes() {
    if (searching_bytes) return;
    searching_bytes = true;
    bytes.feed(held);
    held.clear();
  }

  ValueSearch values;
  XmpPropertyReader reader;
  FoldedTextSearch bytes;
  std::string held;
  bool searching_bytes = false;
  std::optional<bool> answer;
};

XmpTextSearch::XmpTextSearch(const SearchString& search)
    : state_(std::make_unique<State>(search)) {}

XmpTextSearch::~XmpTextSearch() = default;

void XmpTextSearch::feed(std::string_view piece) {
  state_->reader.feed(piece);
  state_->take_bytes(piece);
}

bool XmpTextSearch::found() {
  State& state = *state_;
  if (!state.answer) {
    if (state.reader.finish()) {
      state.answer = state.values.found();
    } else {
      state.search_held_bytes();
      state.answer = state.bytes.found();
    }
  }
  return *state.answer;
}
