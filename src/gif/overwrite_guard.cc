#include "gif/overwrite_guard.h"

#include <string>
#include <string_view>

#include "gif/gif_signature.h"
#include "run/run_state.h"

namespace {

bool has_wildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

/// The destination as typed names one file: no wildcard in its final
/// component (a directory destination has become "dir/*.*").
bool named_without_wildcard(const RunState& rs) {
  return !has_wildcards(rs.dfile.view()) && !has_wildcards(rs.dext.view());
}

/// What the error output says of a kept file, after its name.
std::string_view kept_file_text(const RunState& rs, KeptFile kept) {
  switch (kept) {
    case KeptFile::kGif:
      // Most often a source the shell expanded from an unquoted pattern.
      return "is a GIF file and was kept; --overwrite replaces it, and "
             "wildcard patterns must be quoted ('*.gif') so that the shell "
             "does not expand them";
    case KeptFile::kChanged:
      return "was put or switched there by someone else while this run "
             "wrote it, and was kept; --overwrite replaces it";
    default:
      return rs.command == Command::kCreate
                 ? "is no GIF file and was kept; --overwrite replaces it"
                 : "does not end in Ctrl-Z as the text files this command "
                   "writes do, and was kept; --overwrite replaces it";
  }
}

}  // namespace

ReplaceRule output_replace_rule(RunState& rs, Handle text_handle) {
  ReplaceRule rule;
  rule.any_file = rs.overwrite || rs.in_place;
  rule.gif_file = rs.command == Command::kCreate && !named_without_wildcard(rs);
  rule.ctrl_z_ended = rs.command == Command::kExtract;
  rule.claim_new_name = !rs.overwrite;
  // In place the source is the file to replace, by intent.
  rule.inputs[0] = rs.in_place ? -1 : rs.shandle;
  rule.inputs[1] = text_handle;
  return rule;
}

void warn_cannot_overwrite(RunState& rs) {
  rs.con.printf(" \nWARNING - Cannot overwrite %s", rs.output_name().c_str());
  rs.store_cursor();
  rs.some_file_warned = true;
}

void warn_kept_file(RunState& rs, KeptFile kept) {
  warn_cannot_overwrite(rs);
  if (kept == KeptFile::kInput) {
    rs.list_file_problem(rs.output_name().name(), kInputNotWrittenOver);
    return;
  }
  // On a line of its own, and kept on the screen: the next placed message
  // starts after it rather than on top of it.
  rs.con.print_error("\n");
  rs.report_file_problem(rs.output_name().name(), kept_file_text(rs, kept));
  rs.store_cursor();
}

bool begins_as_gif(RunState& rs, Handle handle) {
  return begins_with_gif_signature(rs.disk, handle);
}

void refuse_gif_text_file(RunState& rs, std::string_view name) {
  rs.report_file_problem(
      name,
      "is a GIF file, not a text file; a wildcard pattern may have been "
      "expanded by the shell (quote it: '*.gif')");
  rs.some_file_warned = true;
}

bool claim_output_name(RunState& rs) {
  if (rs.stdout_dest || rs.output_name().empty()) return true;
  const std::string_view name = rs.output_name().name();
  const std::string_view source = rs.source_file.name();
  const std::string* first = rs.written.source_of(rs.disk, name);
  if (!first) {
    rs.written.claim(rs.disk, name, source);
    return true;
  }
  warn_cannot_overwrite(rs);
  std::string what = "written from ";
  what.append(*first).append(" earlier in this run; ");
  what.append(source).append(" is not written over it");
  // On a line of its own: the warning leaves the cursor behind its text.
  rs.con.print_error("\n");
  rs.report_file_problem(name, what);
  rs.store_cursor();
  return false;
}
