#include "comments/xmp_search.h"

#include <optional>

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

struct XmpTextSearch::State {
  explicit State(const SearchString& search)
      : values(search), reader(values), bytes(search) {}

  ValueSearch values;
  XmpPropertyReader reader;
  FoldedTextSearch bytes;
  std::optional<bool> answer;
};

XmpTextSearch::XmpTextSearch(const SearchString& search)
    : state_(std::make_unique<State>(search)) {}

XmpTextSearch::~XmpTextSearch() = default;

void XmpTextSearch::feed(std::string_view piece) {
  state_->reader.feed(piece);
  state_->bytes.feed(piece);
}

bool XmpTextSearch::found() {
  State& state = *state_;
  if (!state.answer) {
    const bool well_formed = state.reader.finish();
    state.answer = well_formed ? state.values.found() : state.bytes.found();
  }
  return *state.answer;
}
