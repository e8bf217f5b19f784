#include "gif/xmp_properties_json.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/json_text.h"
#include "gif/gif_record.h"
#include "gif/xmp_packet.h"
#include "gif/xmp_properties.h"

namespace {

/// Writes each property as a JSON list of its name and its value, a comma
/// between two.
class JsonPropertyPairs final : public XmpPropertySink {
 public:
  JsonPropertyPairs(std::string& out, const std::function<void()>& flush)
      : out_(out), flush_(flush) {}

  void property_begins(std::string_view name) override {
    if (written_++ > 0) out_ += ',';
    out_ += '[';
    append_json_text(out_, name);
    out_ += ',';
    value_.emplace(out_);
  }
  void value_piece(std::string_view piece) override {
    value_->feed(piece);
    flush_();
  }
  void property_ends() override {
    value_->finish();
    value_.reset();
    out_ += ']';
  }

 private:
  std::string& out_;
  const std::function<void()>& flush_;
  std::optional<JsonUtf8TextWriter> value_;
  long written_ = 0;
};

struct PacketRead {
  bool whole;
  bool well_formed;
};

/// Reads the packet's text, its magic trailer left out, into a reader of
/// its properties that tells sink.
PacketRead read_properties(CommentLook& chain, XmpPropertySink& sink) {
  XmpPropertyReader reader(sink);
  XmpPacketText text;
  const auto to_reader = [&](std::string_view part) { reader.feed(part); };
  const bool whole = chain.read_with_sizes(
      [&](std::string_view part) { text.feed(part, to_reader); });
  text.finish(to_reader);
  return {whole, reader.finish()};
}

/// Bytes of pairs written aside while the packet is read the first time.
constexpr std::size_t kMostHeld = 64 * 1024;

/// The look at the first XMP packet the walk meets.
class XmpPropertiesWriter final : public WalkListener {
 public:
  XmpPropertiesWriter(std::string& out, const std::function<void()>& flush)
      : out_(out), flush_(flush) {}

  bool xmp(CommentLook& chain) override {
    if (met_) return chain.read(nullptr);
    met_ = true;
    // The first read writes the pairs aside as long as they fit; only
    // longer ones are written by a second.
    std::string held;
    bool overflowed = false;
    const std::function<void()> hold = [&] {
      if (held.size() <= kMostHeld) return;
      overflowed = true;
      held.clear();
    };
    JsonPropertyPairs held_pairs(held, hold);
    const PacketRead first = read_properties(chain, held_pairs);
    if (!first.well_formed) {
      out_ += "null";
      return first.whole;
    }
    if (!overflowed) {
      out_ += '[';
      out_ += held;
      out_ += ']';
      flush_();
      return first.whole;
    }
    if (!chain.go_back()) {
      out_ += "null";
      same_again_ = false;
      return false;
    }
    out_ += '[';
    JsonPropertyPairs pairs(out_, flush_);
    const PacketRead second = read_properties(chain, pairs);
    out_ += ']';
    same_again_ = second.well_formed;
    return second.whole;
  }
  bool done() const override { return met_; }
  bool found() const { return met_ && same_again_; }

 private:
  std::string& out_;
  const std::function<void()>& flush_;
  bool met_ = false;
  bool same_again_ = true;
};

}  // namespace

XmpPropertiesLook append_xmp_properties_json(
    FileReader& disk, Handle source, std::uint64_t xmp_at, std::string& out,
    const std::function<void()>& flush_when_full) {
  XmpPropertiesWriter writer(out, flush_when_full);
  XmpPropertiesLook look;
  look.read = walk_blocks_from(disk, source, xmp_at, writer);
  if (!writer.done()) out += "null";
  look.found = writer.found();
  return look;
}
