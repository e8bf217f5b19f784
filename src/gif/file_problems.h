#pragma once

#include <string_view>

/// How the parts below the run tell of a file the run had trouble with and
/// mark the run's outcome; the run's record implements it (FileWork).
class FileProblemReport {
 public:
  /// One line on the error output: "picnote: NAME: what happened".
  virtual void report_file_problem(std::string_view name,
                                   std::string_view what) = 0;
  /// The same line, written only where the error output is not on the
  /// screen, for a problem whose message the screen shows already.
  virtual void list_file_problem(std::string_view name,
                                 std::string_view what) = 0;
  /// The message, the name and the system's text for a failed open on the
  /// error output; marks the run failed.
  virtual void report_failed_open(const char* message,
                                  std::string_view name) = 0;
  /// Some file drew a warning: the run's exit status is 2.
  virtual void mark_warned() = 0;
  /// The run failed on some file: no "Done.", exit status 2.
  virtual void mark_failed() = 0;

 protected:
  FileProblemReport() = default;
  FileProblemReport(const FileProblemReport&) = default;
  FileProblemReport& operator=(const FileProblemReport&) = default;
  virtual ~FileProblemReport() = default;
};
