#include "gif/set_record.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "gif/xmp_document.h"

namespace {

using Json = nlohmann::json;

/// Reads a JSON string value by the --json rule into bytes; empty text, or
/// why it is none (what names the value in the reason).
std::string read_text_value(const Json& value, const std::string& what,
                            std::string& bytes) {
  if (!value.is_string()) return what + " is not a string";
  if (!read_json_text(value.get_ref<const std::string&>(), bytes)) {
    return what + " is not base64 after \"base64:\"";
  }
  return {};
}

std::string read_comments(const Json& value,
                          std::vector<std::string>& comments) {
  if (!value.is_array()) return "\"comments\" is not a list of strings";
  std::size_t number = 0;
  for (const Json& item : value) {
    ++number;
    std::string bytes;
    std::string why = read_text_value(
        item, "comment " + std::to_string(number) + " of \"comments\"", bytes);
    if (!why.empty()) return why;
    comments.push_back(std::move(bytes));
  }
  return {};
}

std::string read_file_name(const Json& value, std::string& file) {
  std::string why = read_text_value(value, "\"file\"", file);
  if (!why.empty()) return why;
  if (file.empty()) return "\"file\" is empty";
  if (file.find('\0') != std::string::npos) return "\"file\" holds a zero byte";
  return {};
}

/// "xmp": a packet by the --json rule for texts, well-formed XML, or null.
std::string read_xmp(const Json& value, SetRecord& record) {
  if (value.is_null()) {
    record.removes_xmp = true;
    return {};
  }
  if (!value.is_string()) return "\"xmp\" is not a string or null";
  std::string document;
  std::string why = read_text_value(value, "\"xmp\"", document);
  if (!why.empty()) return why;
  XmlFault fault;
  if (!is_well_formed_xml(document, fault)) {
    return "\"xmp\" is not well-formed XML (" + fault.what + " at its line " +
           std::to_string(fault.line) + ")";
  }
  record.xmp_packet = xmp_packet_of(document);
  return {};
}

}  // namespace

std::string read_set_record(std::string_view line, SetRecord& record) {
  record = SetRecord{};
  // No exceptions: a line that is no JSON gives a discarded value.
  const Json document = Json::parse(line, nullptr, false);
  if (document.is_discarded()) return "not JSON";
  if (!document.is_object()) return "not a JSON object";
  const auto file = document.find("file");
  if (file == document.end()) return "no \"file\"";
  std::string why = read_file_name(*file, record.file);
  if (!why.empty()) return why;
  if (const auto comments = document.find("comments");
      comments != document.end()) {
    record.comments.emplace();
    why = read_comments(*comments, *record.comments);
    if (!why.empty()) return why;
  }
  if (const auto xmp = document.find("xmp"); xmp != document.end()) {
    why = read_xmp(*xmp, record);
  }
  return why;
}
