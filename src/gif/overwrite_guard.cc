#include "gif/overwrite_guard.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

/// What the error output says of a kept file, after its name.
std::string_view kept_file_text(OutputKind output, KeptFile kept) {
  switch (kept) {
    case KeptFile::kGif:
      // Most often a source the shell expanded from an unquoted pattern.
      return "is a GIF file and was kept; --overwrite replaces it, and "
             "wildcard patterns must be quoted ('*.gif') so that the shell "
             "does not expand them";
    case KeptFile::kLinkToNothing:
      return "is a symbolic link to a file that does not exist, and was "
             "kept: no file is made at the far end of a link";
    case KeptFile::kChanged:
      return "was put or switched there by someone else while this run "
             "wrote it, and was kept; --overwrite replaces it";
    default:
      return output == OutputKind::kGifCopy
                 ? "is no GIF file and was kept; --overwrite replaces it"
                 : "does not end in Ctrl-Z as the text files this command "
                   "writes do, and was kept; --overwrite replaces it";
  }
}

}  // namespace

ReplaceRule output_replace_rule(const OverwriteSettings& settings,
                                Handle source, Handle text_handle) {
  ReplaceRule rule;
  rule.any_file = settings.overwrite || settings.in_place;
  rule.gif_file =
      settings.output == OutputKind::kGifCopy && settings.dest_has_wildcards;
  rule.ctrl_z_ended = settings.output == OutputKind::kTextFile;
  rule.claim_new_name = !settings.overwrite;
  rule.only_the_file_looked_at = settings.in_place;
  rule.the_file_read = settings.in_place ? source : -1;
  // In place the source is the file to replace, by intent.
  rule.inputs[0] = settings.in_place ? -1 : source;
  rule.inputs[1] = text_handle;
  return rule;
}

void warn_cannot_overwrite(const OutputGuard& guard) {
  guard.screen.con.printf(" \nWARNING - Cannot overwrite %s",
                          guard.output_name.c_str());
  guard.screen.store_cursor();
  guard.problems.mark_warned();
}

void warn_kept_file(const OutputGuard& guard, KeptFile kept) {
  warn_cannot_overwrite(guard);
  const std::string_view name = guard.output_name.name();
  if (kept == KeptFile::kInput) {
    guard.problems.list_file_problem(name, kInputNotWrittenOver);
    return;
  }
  // On a line of its own, and kept on the screen: the next placed message
  // starts after it rather than on top of it.
  guard.screen.con.print_error("\n");
  guard.problems.report_file_problem(
      name, kept_file_text(guard.settings.output, kept));
  guard.screen.store_cursor();
}

void refuse_gif_text_file(FileProblemReport& problems, std::string_view name) {
  problems.report_file_problem(
      name,
      "is a GIF file, not a text file; a wildcard pattern may have been "
      "expanded by the shell (quote it: '*.gif')");
  problems.mark_warned();
}

namespace {

/// Refuses to write the output name over the copy of first, an earlier
/// source of the run.
void refuse_written_from(const OutputGuard& guard, std::string_view first,
                         std::string_view source) {
  warn_cannot_overwrite(guard);
  std::string what = "written from ";
  what.append(first).append(" earlier in this run; ");
  what.append(source).append(" is not written over it");
  // On a line of its own: the warning leaves the cursor behind its text.
  guard.screen.con.print_error("\n");
  guard.problems.report_file_problem(guard.output_name.name(), what);
  guard.screen.store_cursor();
}

}  // namespace

bool claim_output_name(const OutputGuard& guard, std::string_view source) {
  if (guard.settings.to_standard_output || guard.output_name.empty()) {
    return true;
  }
  const std::string_view name = guard.output_name.name();
  // The name looked at a moment ago is not looked at again.
  const std::optional<FileIdentity>* looked_at = guard.looked_at_output();
  const std::optional<std::string_view> first =
      looked_at ? guard.written.source_of(name, *looked_at)
                : guard.written.source_of(guard.disk, name);
  if (!first) {
    if (looked_at) {
      guard.written.claim(name, source, *looked_at);
    } else {
      guard.written.claim(guard.disk, name, source);
    }
    return true;
  }
  refuse_written_from(guard, *first, source);
  return false;
}

bool confirm_claim_on_open(const OutputGuard& guard, Handle opened,
                           std::string_view source) {
  const std::optional<FileIdentity>* looked_at = guard.looked_at_output();
  FileIdentity identity;
  if (!guard.settings.in_place || looked_at == nullptr ||
      !guard.disk.identify_open(opened, identity) ||
      *looked_at == identity) {
    return true;
  }
  // Another file came under the name between the look and the open: the
  // file opened is the one judged, and claimed.
  const std::string_view name = guard.output_name.name();
  const std::optional<std::string_view> first =
      guard.written.source_of(name, identity);
  if (!first) {
    guard.written.claim(name, source, identity);
    return true;
  }
  refuse_written_from(guard, *first, source);
  return false;
}
