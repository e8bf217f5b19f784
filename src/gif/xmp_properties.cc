#include "gif/xmp_properties.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii_case.h"

namespace {

/// Between the namespace, the local name and the prefix of a name as the
/// parser hands it on: a byte no XML 1.0 name or namespace can hold.
constexpr char kNameSeparator = '\x01';

constexpr std::string_view kRdfNamespace =
    "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";
/// The language of a value that names none in particular.
constexpr std::string_view kDefaultLanguage = "x-default";
/// Blanks held before a property's text shows whether it is a value or
/// the space around its elements; beyond it the text is taken for a value.
constexpr std::size_t kMostHeldBlanks = 4096;

/// A name with its namespace, as written: prefix "dc", local "creator".
struct XmlName {
  std::string_view space;
  std::string_view local;
  std::string_view prefix;

  bool is_rdf(std::string_view name) const {
    return space == kRdfNamespace && local == name;
  }
};

XmlName split_name(const XML_Char* raw) {
  const std::string_view name(raw);
  const std::size_t first = name.find(kNameSeparator);
  if (first == std::string_view::npos) return {{}, name, {}};
  const std::size_t last = name.rfind(kNameSeparator);
  if (last == first) return {name.substr(0, first), name.substr(first + 1), {}};
  return {name.substr(0, first), name.substr(first + 1, last - first - 1),
          name.substr(last + 1)};
}

void append_as_written(std::string& out, const XmlName& name) {
  if (!name.prefix.empty()) {
    out.append(name.prefix);
    out += ':';
  }
  out.append(name.local);
}

bool is_xml_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool all_blank(std::string_view text) {
  for (const char c : text) {
    if (!is_xml_blank(c)) return false;
  }
  return true;
}

/// What the parser of one packet has allocated. Expat's memory functions
/// take no context, so the budget of the parser at work on this thread is
/// reached through budget_in_use, set for each call into the parser.
struct MemoryBudget {
  std::size_t used = 0;
};

thread_local MemoryBudget* budget_in_use = nullptr;

/// Before each block, its size, in a header that keeps the block aligned.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);
static_assert(kBlockHeader >= sizeof(std::size_t));

std::size_t block_size(unsigned char* block) {
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  return size;
}

void* budget_malloc(std::size_t size) {
  MemoryBudget* budget = budget_in_use;
  if (budget == nullptr ||
      size > XmpPropertyReader::kParserMemory - budget->used) {
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kBlockHeader;
}

void budget_free(void* pointer) {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  if (budget_in_use != nullptr) budget_in_use->used -= block_size(block);
  std::free(block);
}

void* budget_realloc(void* pointer, std::size_t size) {
  if (pointer == nullptr) return budget_malloc(size);
  MemoryBudget* budget = budget_in_use;
  unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  const std::size_t old_size = block_size(block);
  if (budget == nullptr ||
      (size > old_size &&
       size - old_size > XmpPropertyReader::kParserMemory - budget->used)) {
    return nullptr;
  }
  auto* moved =
      static_cast<unsigned char*>(std::realloc(block, kBlockHeader + size));
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, &size, sizeof size);
  budget->used = budget->used - old_size + size;
  return moved + kBlockHeader;
}

constexpr XML_Memory_Handling_Suite kBudgetedMemory = {
    budget_malloc, budget_realloc, budget_free};

/// Sets the budget the parser's allocations count against for one call.
class BudgetInUse {
 public:
  explicit BudgetInUse(MemoryBudget& budget) : before_(budget_in_use) {
    budget_in_use = &budget;
  }
  ~BudgetInUse() { budget_in_use = before_; }
  BudgetInUse(const BudgetInUse&) = delete;
  BudgetInUse& operator=(const BudgetInUse&) = delete;

 private:
  MemoryBudget* before_;
};

/// What an open element is to the properties.
enum class Role : std::uint8_t {
  kOutside,      ///< Outside rdf:RDF.
  kRdf,          ///< rdf:RDF.
  kNode,         ///< rdf:Description, a structure: its children are fields.
  kProperty,     ///< A property, an array item or a field.
  kArray,        ///< rdf:Seq, rdf:Bag, rdf:Alt.
  kValueMarkup,  ///< An element inside a value that has begun.
};

struct Frame {
  Role role;
  /// Bytes of the path that names this element's properties.
  std::size_t path_size;
  bool sets_language = false;
  /// A property's: an element began inside it.
  bool has_children = false;
  /// A property's: a value was told from its attributes.
  bool told = false;
};

/// The role a child takes under an element of role parent.
Role child_role(Role parent, const XmlName& name) {
  switch (parent) {
    case Role::kOutside:
      return name.is_rdf("RDF") ? Role::kRdf : Role::kOutside;
    case Role::kRdf:
      return Role::kNode;
    case Role::kNode:
    case Role::kArray:
      return Role::kProperty;
    case Role::kProperty:
      return name.is_rdf("Seq") || name.is_rdf("Bag") || name.is_rdf("Alt")
                 ? Role::kArray
                 : Role::kNode;
    case Role::kValueMarkup:
      break;
  }
  return Role::kValueMarkup;
}

/// An attribute that is a value: in a namespace, neither RDF's nor XML's.
bool is_value_attribute(const XmlName& name) {
  return !name.space.empty() && name.space != kRdfNamespace &&
         name.space != kXmlNamespace;
}

}  // namespace

struct XmpPropertyReader::State {
  explicit State(XmpPropertySink& to) : sink(to) {}

  void start(const XML_Char* raw_name, const XML_Char** attributes) {
    if (gave_up) return;
    if (frames.size() >= kDeepest) return give_up();
    held_blanks.clear();
    const XmlName name = split_name(raw_name);
    const Role parent = frames.empty() ? Role::kOutside : frames.back().role;
    if (parent == Role::kProperty) frames.back().has_children = true;
    Role role = value_open ? Role::kValueMarkup : child_role(parent, name);
    if (role == Role::kProperty && parent == Role::kNode &&
        !name.is_rdf("value")) {
      if (!path.empty()) path += '/';
      append_as_written(path, name);
    }
    Frame frame{role, path.size()};
    if (role != Role::kValueMarkup) {
      frame.sets_language = take_language(attributes);
      if (role == Role::kProperty && parses_as_resource(attributes)) {
        frame.role = Role::kNode;
      }
    }
    if (path.size() + language_bytes > kLongestName) return give_up();
    frames.push_back(frame);
    if (frame.role == Role::kNode || frame.role == Role::kProperty) {
      frames.back().told = tell_attributes(attributes, frame.role);
    }
  }

  void text(std::string_view piece) {
    if (gave_up || frames.empty()) return;
    if (value_open) return sink.value_piece(piece);
    const Frame& frame = frames.back();
    if (frame.role != Role::kProperty || frame.has_children) return;
    if (all_blank(piece) &&
        held_blanks.size() + piece.size() <= kMostHeldBlanks) {
      held_blanks.append(piece);
      return;
    }
    begin_value();
    sink.value_piece(piece);
  }

  void end() {
    if (gave_up || frames.empty()) return;
    const Frame frame = frames.back();
    if (frame.role == Role::kProperty) {
      if (value_open && value_frame == frames.size() - 1) {
        end_value();
      } else if (!value_open && !frame.has_children && !frame.told) {
        begin_value();
        end_value();
      }
      held_blanks.clear();
    }
    if (frame.sets_language) {
      language_bytes -= languages.back().size();
      languages.pop_back();
    }
    frames.pop_back();
    path.resize(frames.empty() ? 0 : frames.back().path_size);
  }

  void give_up() {
    gave_up = true;
    XML_StopParser(parser, XML_FALSE);
  }

  static void XMLCALL on_start(void* user, const XML_Char* name,
                               const XML_Char** attributes) {
    static_cast<State*>(user)->start(name, attributes);
  }
  static void XMLCALL on_end(void* user, const XML_Char* /*name*/) {
    static_cast<State*>(user)->end();
  }
  static void XMLCALL on_text(void* user, const XML_Char* text, int length) {
    static_cast<State*>(user)->text({text, static_cast<std::size_t>(length)});
  }

  /// Ends a value still open when the packet stops.
  void close_open_value() {
    if (value_open) end_value();
  }

  XmpPropertySink& sink;
  MemoryBudget budget;
  XML_Parser parser = nullptr;
  std::vector<Frame> frames;
  /// The names of the open properties and fields, "/" between two.
  std::string path;
  /// The xml:lang values in scope, the nearest last.
  std::vector<std::string> languages;
  std::size_t language_bytes = 0;
  std::string held_blanks;
  std::string name;
  bool value_open = false;
  std::size_t value_frame = 0;
  bool gave_up = false;
  bool failed = false;

 private:
  /// Takes the element's xml:lang into scope; true when it had one.
  bool take_language(const XML_Char** attributes) {
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
      const XmlName attribute = split_name(at[0]);
      if (attribute.space != kXmlNamespace || attribute.local != "lang") {
        continue;
      }
      languages.emplace_back(at[1]);
      language_bytes += languages.back().size();
      return true;
    }
    return false;
  }

  static bool parses_as_resource(const XML_Char** attributes) {
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
      if (split_name(at[0]).is_rdf("parseType") &&
          std::string_view(at[1]) == "Resource") {
        return true;
      }
    }
    return false;
  }

  /// Tells the values an element's attributes hold: a property's
  /// rdf:resource, and the simple properties or fields written as
  /// attributes. True when it told any.
  bool tell_attributes(const XML_Char** attributes, Role role) {
    bool told = false;
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
      const XmlName attribute = split_name(at[0]);
      const bool resource =
          role == Role::kProperty && attribute.is_rdf("resource");
      if (!resource && !is_value_attribute(attribute)) continue;
      name = path;
      if (!resource) {
        if (!name.empty()) name += '/';
        append_as_written(name, attribute);
      }
      tell(name, at[1]);
      told = true;
    }
    return told;
  }

  void tell(std::string& property, std::string_view value) {
    add_language(property);
    sink.property_begins(property);
    if (!value.empty()) sink.value_piece(value);
    sink.property_ends();
  }

  void add_language(std::string& property) const {
    if (languages.empty() || languages.back().empty() ||
        equal_ignoring_case(languages.back(), kDefaultLanguage)) {
      return;
    }
    property += '[';
    property += languages.back();
    property += ']';
  }

  void begin_value() {
    name = path;
    add_language(name);
    sink.property_begins(name);
    value_open = true;
    value_frame = frames.size() - 1;
    if (!held_blanks.empty()) sink.value_piece(held_blanks);
    held_blanks.clear();
  }

  void end_value() {
    value_open = false;
    sink.property_ends();
  }
};

XmpPropertyReader::XmpPropertyReader(XmpPropertySink& sink)
    : state_(std::make_unique<State>(sink)) {
  State& state = *state_;
  const BudgetInUse budget(state.budget);
  const XML_Char separator[] = {kNameSeparator, '\0'};
  state.parser = XML_ParserCreate_MM(nullptr, &kBudgetedMemory, separator);
  if (state.parser == nullptr) {
    state.failed = true;
    return;
  }
  XML_SetReturnNSTriplet(state.parser, XML_TRUE);
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, State::on_start, State::on_end);
  XML_SetCharacterDataHandler(state.parser, State::on_text);
}

XmpPropertyReader::~XmpPropertyReader() {
  if (state_->parser == nullptr) return;
  const BudgetInUse budget(state_->budget);
  XML_ParserFree(state_->parser);
}

void XmpPropertyReader::feed(std::string_view piece) {
  State& state = *state_;
  const BudgetInUse budget(state.budget);
  while (!state.failed && !piece.empty()) {
    const std::size_t part = std::min<std::size_t>(piece.size(), INT_MAX);
    if (XML_Parse(state.parser, piece.data(), static_cast<int>(part),
                  XML_FALSE) != XML_STATUS_OK) {
      state.failed = true;
    }
    piece.remove_prefix(part);
  }
}

bool XmpPropertyReader::finish() {
  State& state = *state_;
  if (!state.failed) {
    const BudgetInUse budget(state.budget);
    if (XML_Parse(state.parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK) {
      state.failed = true;
    }
  }
  state.close_open_value();
  return !state.failed && !state.gave_up;
}
