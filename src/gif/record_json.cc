#include "gif/record_json.h"

#include <cstddef>
#include <string>

#include "base/json_text.h"
#include "gif/sub_block_stretches.h"
#include "gif/xmp_packet.h"
#include "gif/xmp_properties_json.h"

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

/// The second look that writes the count values of one JSON array, a comma
/// between two, and is done once it has written them all.
class ArrayWriter : public WalkListener {
 public:
  ArrayWriter(JsonOut& out, long count) : out_(out), count_(count) {}
  bool done() const override { return written_ == count_; }
  long written() const { return written_; }

 protected:
  /// The text the next value goes into, after the comma where one is due.
  std::string& next_value() {
    if (written_++ > 0) out_.text() += ',';
    return out_.text();
  }

  JsonOut& out_;

 private:
  long count_;
  long written_ = 0;
};

/// The texts a CommentWriter writes: the comments, or the plain texts.
enum class TextsOf { kComments, kPlainTexts };

/// The second look at the comments (or the plain texts): each is read to
/// choose its form, gone back to, and read again into its value; or, with a
/// character set, read once and converted into a text value.
class CommentWriter : public ArrayWriter {
 public:
  CommentWriter(JsonOut& out, long count, std::optional<Charset> charset,
                TextsOf texts = TextsOf::kComments)
      : ArrayWriter(out, count), charset_(charset), texts_(texts) {}

  bool comment(CommentLook& chain) override {
    if (texts_ != TextsOf::kComments) return chain.read(nullptr);
    return write_text(chain);
  }
  bool plain_text(CommentLook& chain) override {
    if (texts_ != TextsOf::kPlainTexts) return chain.read(nullptr);
    return write_text(chain);
  }

 private:
  bool write_text(CommentLook& chain) {
    if (charset_) return write_converted(chain);
    JsonTextForm form;
    const bool whole =
        chain.read([&](std::string_view part) { form.feed(part); });
    if (!chain.go_back()) return false;
    JsonTextWriter value(next_value(), form.as_text());
    chain.read([&](std::string_view part) {
      value.feed(part);
      out_.flush_when_full();
    });
    value.finish();
    return whole;
  }

  bool write_converted(CommentLook& chain) {
    CharsetDecoder decoder(*charset_, CharsetDecoder::InvalidUtf8::kReplaced);
    std::string scratch;
    JsonUtf8TextWriter value(next_value());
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
    return whole;
  }

  std::optional<Charset> charset_;
  TextsOf texts_;
};

/// The second look at the first XMP packet: read to choose its form, gone
/// back to, and read again into its value, its magic trailer left out.
class XmpWriter : public WalkListener {
 public:
  explicit XmpWriter(JsonOut& out) : out_(out) {}

  bool xmp(CommentLook& chain) override {
    if (written_) return chain.read(nullptr);
    JsonTextForm form;
    XmpPacketText first;
    const auto to_form = [&](std::string_view part) { form.feed(part); };
    const bool whole = chain.read_with_sizes(
        [&](std::string_view part) { first.feed(part, to_form); });
    first.finish(to_form);
    if (!chain.go_back()) return false;
    JsonTextWriter value(out_.text(), form.as_text());
    XmpPacketText second;
    const auto to_value = [&](std::string_view part) {
      value.feed(part);
      out_.flush_when_full();
    };
    chain.read_with_sizes(
        [&](std::string_view part) { second.feed(part, to_value); });
    second.finish(to_value);
    value.finish();
    written_ = true;
    return whole;
  }
  bool done() const override { return written_; }
  bool written() const { return written_; }

 private:
  JsonOut& out_;
  bool written_ = false;
};

/// The second look at the application extensions.
class ApplicationWriter : public ArrayWriter {
 public:
  using ArrayWriter::ArrayWriter;

  void application(std::string_view identifier) override {
    append_json_text(next_value(), identifier);
  }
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
}

template <typename Number>
void append_number_or_null(std::string& out,
                           const std::optional<Number>& number) {
  out += number ? std::to_string(*number) : "null";
}

void append_frame(std::string& out, const GifFrame& frame) {
  out += "{\"left\":";
  out += std::to_string(frame.left);
  append_key(out, "top");
  out += std::to_string(frame.top);
  append_key(out, "width");
  out += std::to_string(frame.width);
  append_key(out, "height");
  out += std::to_string(frame.height);
  append_key(out, "interlaced");
  out += json_bool(frame.interlaced);
  append_key(out, "local_colors");
  append_number_or_null(out, frame.local_colors);
  append_key(out, "delay_cs");
  out += std::to_string(frame.delay_cs);
  append_key(out, "disposal");
  out += std::to_string(frame.disposal);
  append_key(out, "transparent_index");
  append_number_or_null(out, frame.transparent_index);
  append_key(out, "user_input");
  out += json_bool(frame.user_input);
  out += '}';
}

/// The second look at the images, from the first image or graphic control
/// on: each frame written as the walk meets it, none held.
class FrameWriter : public ArrayWriter {
 public:
  using ArrayWriter::ArrayWriter;

  void frame(const GifFrame& frame) override {
    append_frame(next_value(), frame);
    out_.flush_when_full();
  }
};

/// The fields between the frames and the XMP packet.
void append_animation_and_screen(std::string& out, const GifRecord& facts) {
  append_key(out, "loop_count");
  append_number_or_null(out, facts.loop_count);
  append_key(out, "duration_cs");
  out += std::to_string(facts.duration_cs);
  append_key(out, "background_index");
  out += std::to_string(facts.background_index);
  append_key(out, "aspect");
  out += std::to_string(facts.aspect);
}

/// Keeps the first trouble of a second look: a read that failed, or fewer
/// texts than the first walk met.
void note_second_look(RecordOutcome& outcome, bool read, bool all_found,
                      FileReader& disk) {
  if (outcome.second_look.failed()) return;
  const std::string_view file = outcome.facts.file;
  if (!read) {
    outcome.second_look = disk.failure_of(file);
  } else if (!all_found) {
    outcome.second_look = failure_of_kind(FailureKind::kChangedWhileRead, file);
  }
}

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

RecordOutcome write_record_json(FileReader& disk, Handle source,
                                std::string_view file, RecordChoice& choice,
                                const JsonSink& sink,
                                std::optional<Charset> comments_as) {
  RecordOutcome outcome;
  outcome.facts = walk_gif_record(disk, source, file, &choice);
  const GifRecord& facts = outcome.facts;
  if (facts.failure.failed()) {
    write_failed_record_json(file, facts.failure.reason(), sink);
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
    note_second_look(outcome, read, comments.written() == facts.comment_count,
                     disk);
  }
  out.text() += ']';
  append_key(out.text(), "applications");
  out.text() += '[';
  if (facts.application_count > 0) {
    ApplicationWriter applications(out, facts.application_count);
    const bool read = walk_blocks_from(disk, source, facts.first_application_at,
                                       applications);
    note_second_look(outcome, read,
                     applications.written() == facts.application_count, disk);
  }
  out.text() += ']';
  append_tail(out.text(), facts);
  append_key(out.text(), "frames");
  out.text() += '[';
  if (facts.images > 0) {
    FrameWriter frames(out, facts.images);
    const bool read =
        walk_blocks_from(disk, source, facts.first_frame_at, frames);
    note_second_look(outcome, read, frames.written() == facts.images, disk);
  }
  out.text() += ']';
  append_animation_and_screen(out.text(), facts);
  append_key(out.text(), "xmp");
  if (facts.first_xmp_at == 0) {
    out.text() += "null";
  } else {
    XmpWriter xmp(out);
    const bool read = walk_blocks_from(disk, source, facts.first_xmp_at, xmp);
    if (!xmp.written()) out.text() += "null";
    note_second_look(outcome, read, xmp.written(), disk);
  }
  append_key(out.text(), "xmp_properties");
  if (facts.first_xmp_at == 0) {
    out.text() += "[]";
  } else {
    const XmpPropertiesLook look =
        append_xmp_properties_json(disk, source, facts.first_xmp_at, out.text(),
                                   [&] { out.flush_when_full(); });
    note_second_look(outcome, look.read, look.found, disk);
  }
  append_key(out.text(), "icc_profile");
  append_number_or_null(out.text(), facts.icc_profile_size);
  append_key(out.text(), "plain_text");
  out.text() += '[';
  if (facts.plain_text_count > 0) {
    CommentWriter texts(out, facts.plain_text_count, comments_as,
                        TextsOf::kPlainTexts);
    const bool read =
        walk_blocks_from(disk, source, facts.first_plain_text_at, texts);
    note_second_look(outcome, read, texts.written() == facts.plain_text_count,
                     disk);
  }
  out.text() += "]}\n";
  return outcome;
}
