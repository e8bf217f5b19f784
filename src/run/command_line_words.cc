#include "run/command_line_words.h"

#include <algorithm>
#include <string_view>

namespace {

bool is_long_option(std::string_view arg) {
  return arg.size() > 2 && arg.starts_with("--");
}

/// Reads the long option at argv[i], moving i past a value taken from the
/// next argument.
LongWord read_long_option(int argc, const char* const* argv, int& i) {
  std::string_view arg = argv[i];
  const std::size_t equals = arg.find('=');
  LongWord word{arg, option_named(arg.substr(0, equals)), {}, false};
  if (equals != std::string_view::npos) {
    word.value = arg.substr(equals + 1);
    word.has_value = true;
  } else if (word.option && word.option->value == OptionValue::kRequired &&
             i + 1 < argc) {
    word.value = argv[++i];
    word.has_value = true;
  }
  return word;
}

/// Reads the short option at argv[i] as its row's long form, moving i past
/// a value taken from the next argument.
LongWord read_short_option(const OptionRow& row, int argc,
                           const char* const* argv, int& i) {
  std::string_view arg = argv[i];
  LongWord word{arg, &row, {}, false};
  if (row.value != OptionValue::kRequired) return word;
  if (arg.size() > row.short_name.size()) {
    word.value = arg.substr(row.short_name.size());
    word.has_value = true;
  } else if (i + 1 < argc) {
    word.value = argv[++i];
    word.has_value = true;
  }
  return word;
}

/// A word that begins with "-" and is none of the switches, options and
/// names above: refused as an unknown option, so that a mistyped option
/// (-v) is not taken for a file. "-" alone is a name.
bool is_unknown_dash_word(std::string_view arg) {
  return arg.size() > 1 && arg.starts_with('-');
}

}  // namespace

bool CommandLine::holds(std::string_view long_name) const {
  return std::ranges::any_of(options, [&](const LongWord& word) {
    return word.option && word.option->long_name == long_name &&
           !word.has_value;
  });
}

CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine words;
  words.bare = argc <= 1;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_ended) {
      if (!arg.empty() || words.names.empty()) words.names.push_back(arg);
    } else if (arg == kEndOfOptions) {
      options_ended = true;
    } else if (is_long_option(arg)) {
      words.options.push_back(read_long_option(argc, argv, i));
    } else if (const OptionRow* row = short_option_of(arg)) {
      words.options.push_back(read_short_option(*row, argc, argv, i));
    } else if (const Switch* sw = switch_of(arg)) {
      words.switches.push_back(sw);
    } else if (is_unknown_dash_word(arg)) {
      words.options.push_back({arg, nullptr, {}, false});
    } else if (!arg.empty() || words.names.empty()) {
      // An empty name after the source leaves its slot free for the next.
      words.names.push_back(arg);
    }
  }
  return words;
}
