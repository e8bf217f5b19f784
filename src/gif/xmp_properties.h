#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

/// Told of each property an XmpPropertyReader finds, in the packet's order:
/// its name, then its value in pieces (none for an empty value), then its
/// end. The pieces are UTF-8, as the XML parser hands text on.
class XmpPropertySink {
 public:
  virtual ~XmpPropertySink() = default;
  virtual void property_begins(std::string_view name) = 0;
  virtual void value_piece(std::string_view piece) = 0;
  virtual void property_ends() = 0;
};

/// Reads the properties of an XMP packet handed over in pieces of any size,
/// with a streaming XML parser (expat), so that a packet costs the same
/// memory whatever its length.
///
/// A property is named as the packet writes it, prefix and all
/// ("dc:creator"). Every value a property holds is one property told to the
/// sink: a simple property's text, or its rdf:resource; each rdf:li of an
/// rdf:Seq, rdf:Bag or rdf:Alt, under the name of the property that holds
/// the array; a simple property written as an attribute of rdf:Description.
/// The fields of a structure (rdf:parseType="Resource", a nested
/// rdf:Description, or fields written as attributes of the property) are
/// named by their path, "xmpMM:DerivedFrom/stRef:instanceID"; an rdf:value
/// adds no step to the path, so a qualified value keeps the property's name.
/// A value in a language other than "x-default" (xml:lang, as XML scopes
/// it) has it after its name: "dc:title[de]". Markup inside a value that
/// has begun is left out and its text kept.
///
/// Bounds, beyond which the packet is given up (finish says false): the
/// parser's memory, kParserMemory (so one tag with its attributes must fit
/// in somewhat less), a name path of kLongestName bytes, kDeepest open
/// elements. A value's text is handed on as it comes, however long.
class XmpPropertyReader {
 public:
  static constexpr std::size_t kParserMemory = std::size_t{1} << 20;
  static constexpr std::size_t kLongestName = 4096;
  static constexpr std::size_t kDeepest = 256;

  explicit XmpPropertyReader(XmpPropertySink& sink);
  ~XmpPropertyReader();
  XmpPropertyReader(const XmpPropertyReader&) = delete;
  XmpPropertyReader& operator=(const XmpPropertyReader&) = delete;

  /// The next piece of the packet's text.
  void feed(std::string_view piece);
  /// Ends the packet (ending a property still open for the sink): true when
  /// it was well-formed XML, namespaces included, read within the bounds.
  bool finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
