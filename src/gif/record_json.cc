#include "gif/record_json.h"

#include <cstddef>
#include <string>

#include "base/json_text.h"
#include "gif/sub_block_stretches.h"

namespace {

/// Gathers the JSON text and hands it to the sink in pieces of some tens of
/// KiB, so that a record of any length costs no more than that.
class JsonOut {
 public:
  explicit JsonOut(const JsonSink& sink) : sink_(sink) {}
  ~JsonOut() { flush(); }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  std::string& text() { return text_; }
  void flush_when_full() {
    if (text_.size() >= kPiece) flush();
  }
  void flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  const JsonSink& sink_;
  std::string text_;
};

void append_key(std::string& out, const char* key) {
  out += ",\"";
  out += key;
  out += "\":";
}

const char* json_bool(bool value) {
  return value ? "true" : "false";
}

/// The second look at the comments: each is read to choose its form, gone
/// back to, and read again into its value; or, with a character set, read
/// once and converted into a text value.
class CommentWriter : public WalkListener {
 public:
  CommentWriter(JsonOut& out, long count, std::optional<Charset> charset)
      : out_(out), count_(count), charset_(charset) {}

  bool comment(CommentLook& chain) override {
    if (charset_) return write_converted(chain);
    JsonTextForm form;
    const bool whole =
        chain.read([&](std::string_view part) { form.feed(part); });
    if (!chain.go_back()) return false;
    if (written_ > 0) out_.text() += ',';
    JsonTextWriter value(out_.text(), form.as_text());
    chain.read([&](std::string_view part) {
      value.feed(part);
      out_.flush_when_full();
    });
    value.finish();
    ++written_;
    return whole;
  }
  bool done() const override { return written_ == count_; }
  long written() const { return written_; }

 private:
  bool write_converted(CommentLook& chain) {
    CharsetDecoder decoder(*charset_, CharsetDecoder::InvalidUtf8::kReplaced);
    std::string scratch;
    if (written_ > 0) out_.text() += ',';
    JsonUtf8TextWriter value(out_.text());
    SubBlockStretches stretches;
    const auto write = [&](std::string_view stretch) {
      value.feed(decoder.decode(stretch, scratch));
      out_.flush_when_full();
    };
    const bool whole =
        chain.read([&](std::string_view part) { stretches.feed(part, write); });
    stretches.finish(write);
    value.feed(decoder.finish(scratch));
    value.finish();
    ++written_;
    return whole;
  }

  JsonOut& out_;
  long count_;
  std::optional<Charset> charset_;
  long written_ = 0;
};

/// The second look at the application extensions.
class ApplicationWriter : public WalkListener {
 public:
  ApplicationWriter(JsonOut& out, long count) : out_(out), count_(count) {}

  void application(std::string_view identifier) override {
    if (written_ > 0) out_.text() += ',';
    append_json_text(out_.text(), identifier);
    ++written_;
  }
  bool done() const override { return written_ == count_; }
  long written() const { return written_; }

 private:
  JsonOut& out_;
  long count_;
  long written_ = 0;
};

void append_head(std::string& out, const GifRecord& facts) {
  out += "{\"file\":";
  append_json_text(out, facts.file);
  append_key(out, "version");
  append_json_text(out, facts.version);
  append_key(out, "width");
  out += std::to_string(facts.width);
  append_key(out, "height");
  out += std::to_string(facts.height);
  append_key(out, "global_colors");
  out += facts.global_colors ? std::to_string(*facts.global_colors) : "null";
  append_key(out, "images");
  out += std::to_string(facts.images);
  append_key(out, "interlaced");
  out += json_bool(facts.interlaced);
}

void append_tail(std::string& out, const GifRecord& facts) {
  append_key(out, "truncated");
  out += json_bool(facts.truncated);
  append_key(out, "trailing_bytes");
  out += std::to_string(facts.trailing_bytes);
  out += "}\n";
}

constexpr std::string_view kChanged = "changed while it was read";

}  // namespace

void write_failed_record_json(std::string_view file, std::string_view reason,
                              const JsonSink& sink) {
  std::string out = "{\"file\":";
  append_json_text(out, file);
  append_key(out, "error");
  append_json_text(out, reason);
  out += "}\n";
  sink(out);
}

RecordOutcome write_record_json(Disk& disk, Handle source,
                                std::string_view file, RecordChoice& choice,
                                const JsonSink& sink,
                                std::optional<Charset> comments_as) {
  RecordOutcome outcome;
  outcome.facts = walk_gif_record(disk, source, file, &choice);
  const GifRecord& facts = outcome.facts;
  if (!facts.error.empty()) {
    write_failed_record_json(file, facts.error, sink);
    outcome.written = true;
    return outcome;
  }
  if (!choice.chosen(facts)) return outcome;
  outcome.written = true;
  JsonOut out(sink);
  append_head(out.text(), facts);
  append_key(out.text(), "comments");
  out.text() += '[';
  if (facts.comment_count > 0) {
    CommentWriter comments(out, facts.comment_count, comments_as);
    const bool read =
        walk_blocks_from(disk, source, facts.first_comment_at, comments);
    if (!read) {
      outcome.second_look_error = disk.last_error();
    } else if (comments.written() != facts.comment_count) {
      outcome.second_look_error = kChanged;
    }
  }
  out.text() += ']';
  append_key(out.text(), "applications");
  out.text() += '[';
  if (facts.application_count > 0) {
    ApplicationWriter applications(out, facts.application_count);
    const bool read = walk_blocks_from(disk, source, facts.first_application_at,
                                       applications);
    if (!read && outcome.second_look_error.empty()) {
      outcome.second_look_error = disk.last_error();
    } else if (applications.written() != facts.application_count &&
               outcome.second_look_error.empty()) {
      outcome.second_look_error = kChanged;
    }
  }
  out.text() += ']';
  append_tail(out.text(), facts);
  return outcome;
}
