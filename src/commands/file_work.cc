#include "commands/file_work.h"

#include <string>
#include <string_view>

void FileWork::reset_current_file() {
  interlaced = false;
  source_ended = false;
  comment_flag = false;
  found_in_file = false;
  text_file_kept = false;
  if (comment) comment[0] = '\0';
  if (folded_search_text) folded_search_text[0] = '\0';
  extract_file.clear();
}

void FileWork::take_job(const FileJob& job) {
  source_file.assign(job.name());
  source_file.pad_to(job.shown_name.size());
  sdrive.assign(job.sdrive);
  sdir.assign(job.sdir);
  sfile.assign(job.sfile);
  sext.assign(job.sext);
  ddir.assign(job.ddir);
  display_width = job.display_width;
  set_comments = job.set_comments ? &*job.set_comments : nullptr;
  set_xmp_packet = job.set_xmp_packet ? &*job.set_xmp_packet : nullptr;
  set_removes_xmp = job.set_removes_xmp;
  looked_at = job.looked_at ? &*job.looked_at : nullptr;
}

void FileWork::let_go_of_job() {
  set_comments = nullptr;
  set_xmp_packet = nullptr;
  set_removes_xmp = false;
  looked_at = nullptr;
}

void FileWork::report_failed_open(const char* message, std::string_view name) {
  const std::string reason = disk.last_error();
  if (name.empty()) {
    con.eprintf("%s: %s\n", message, reason.c_str());
  } else {
    con.eprintf("%s %.*s: %s\n", message, static_cast<int>(name.size()),
                name.data(), reason.c_str());
    // The message above is the screen's; this line is the one a script
    // collecting the error output reads.
    list_file_problem(name, reason);
  }
  mark_failed();
}

void FileWork::refuse_long_name(std::string_view name) {
  con.eprintf("Name too long: %.*s\n", static_cast<int>(name.size()),
              name.data());
}

void FileWork::report_file_problem(std::string_view name,
                                   std::string_view what) {
  std::string line = "picnote: ";
  line.append(name).append(": ").append(what).append("\n");
  con.print_error(line);
}

void FileWork::list_file_problem(std::string_view name, std::string_view what) {
  if (!con.errors_on_screen()) report_file_problem(name, what);
}

TransferParts FileWork::transfer_parts() {
  return {disk, *this, transfer_buffer, placed(), progress_line};
}

OverwriteSettings FileWork::overwrite_settings() const {
  OverwriteSettings settings;
  settings.output = command == Command::kCreate ? OutputKind::kGifCopy
                                                : OutputKind::kTextFile;
  settings.overwrite = overwrite;
  settings.in_place = in_place;
  settings.to_standard_output = stdout_dest;
  settings.dest_has_wildcards =
      holds_wildcards(dfile.view()) || holds_wildcards(dext.view());
  return settings;
}

OutputGuard FileWork::output_guard() {
  return {overwrite_settings(), placed(), *this, disk, written,
          output_name(),        looked_at};
}

CommentSource FileWork::comment_source() {
  return {transfer_parts(), comment, comment_length, charset};
}

SearchString FileWork::search_string() {
  return {search_text.view(), charset, folded_search_text};
}

FoundFiles FileWork::found_files() {
  return {placed(), source_file, found_in_file, file_found};
}

InfoEntry FileWork::info_entry() {
  return {placed(),   search_text.view(), source_file, *this,
          interlaced, comment_flag,       file_found};
}

CommentShowing FileWork::comment_showing() {
  return {comment_source(), placed(), results(), sfile, sext, pager_stop};
}

CommentExtraction FileWork::comment_extraction() {
  return {comment_source(), output_guard(), thandle, text_file_kept};
}

CommentInsertion FileWork::comment_insertion() {
  return {transfer_parts(),
          disk,
          *this,
          command == Command::kCreate,
          text_file,
          text_parts(),
          source_parts(),
          thandle,
          comment_text,
          comment_given,
          set_comments};
}
