// The XMP property reader on arbitrary bytes as a packet's text: however the
// text is cut into pieces, the properties told and the answer whether it is
// well-formed are those of the text handed over whole; every property begins
// and ends in turn, and its name and value are valid UTF-8, as the JSON
// record writes them. The first byte sets the size of the pieces (0: one
// byte at a time).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "fuzz/fuzz_harness.h"
#include "gif/xmp_properties.h"

namespace {

/// Keeps the properties, failing on a begin inside a property or a piece
/// or an end outside one.
class CheckedProperties final : public XmpPropertySink {
 public:
  void property_begins(std::string_view name) override {
    if (open_) fuzz::fail("a property began inside another");
    open_ = true;
    pairs.emplace_back(std::string(name), std::string());
  }
  void value_piece(std::string_view piece) override {
    if (!open_) fuzz::fail("a value piece outside a property");
    pairs.back().second.append(piece);
  }
  void property_ends() override {
    if (!open_) fuzz::fail("a property ended that had not begun");
    open_ = false;
  }
  bool open() const { return open_; }

  std::vector<std::pair<std::string, std::string>> pairs;

 private:
  bool open_ = false;
};

struct Reading {
  bool well_formed;
  std::vector<std::pair<std::string, std::string>> pairs;
};

Reading read(std::string_view text, std::size_t piece) {
  CheckedProperties kept;
  XmpPropertyReader reader(kept);
  for (std::size_t at = 0; at < text.size(); at += piece) {
    reader.feed(text.substr(at, piece));
  }
  const bool well_formed = reader.finish();
  if (kept.open()) fuzz::fail("a property was left open");
  return {well_formed, std::move(kept.pairs)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? 1 : data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1),
                              size - 1);
  const Reading whole = read(text, text.size() + 1);
  const Reading cut = read(text, piece);
  if (cut.well_formed != whole.well_formed) {
    fuzz::fail("cut into pieces, the text reads otherwise well-formed");
  }
  // A packet given up part way tells what it read up to there, which may
  // end at another place when cut otherwise; a well-formed one tells alike.
  if (whole.well_formed && cut.pairs != whole.pairs) {
    fuzz::fail("cut into pieces, the properties differ");
  }
  for (const auto& [name, value] : whole.pairs) {
    if (!is_valid_utf8(name) || !is_valid_utf8(value)) {
      fuzz::fail("a name or value is not valid UTF-8");
    }
  }
  return 0;
}
