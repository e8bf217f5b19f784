#pragma once

#include <cstdint>
#include <string_view>

#include "console/placed_console.h"
#include "gif/file_problems.h"
#include "platform/disk.h"
#include "platform/name_split.h"
#include "platform/written_files.h"

/// What the command writes for each source: the create command a GIF copy,
/// the extract command a text file.
enum class OutputKind : std::uint8_t { kGifCopy, kTextFile };

/// The settings of the run that the guard on the output name follows.
struct OverwriteSettings {
  OutputKind output = OutputKind::kGifCopy;
  /// --overwrite: any existing file under the output name may be written
  /// over.
  bool overwrite = false;
  /// --in-place: each source is replaced by its copy.
  bool in_place = false;
  /// The output is standard output ("-"), which no one else writes.
  bool to_standard_output = false;
  /// The destination as typed has a wildcard in its final component (a
  /// directory destination has become "dir/*.*"), so it names no one file.
  bool dest_has_wildcards = false;
};

/// The parts of the run the guard on the output name works with.
struct OutputGuard {
  OverwriteSettings settings;
  /// The console the warnings are placed on.
  PlacedConsole screen;
  FileProblemReport& problems;
  /// The whole disk: the written files are known by identity (the
  /// directory role), and the extraction writes its text file through the
  /// guard (the replacing role).
  Disk& disk;
  /// The files the run has written, and the sources they came from.
  WrittenFiles& written;
  /// The file the command writes for the current source (FileWork's
  /// output_name).
  const PathText& output_name;
  /// The run's look at a name a moment ago (null for none): of the output
  /// name, what the file under it was then.
  const NameLook* looked_at = nullptr;

  /// The identity the look found under the output name; null when the
  /// look was not of that name.
  const std::optional<FileIdentity>* looked_at_output() const {
    return looked_at && looked_at->name == output_name.name()
               ? &looked_at->identity
               : nullptr;
  }
};

/// Which file under the output name the command may write over: with
/// --overwrite or in place any, otherwise only one that holds what the
/// command writes. The create command replaces a GIF file reached through a
/// wildcard or directory destination (a re-run into "out/*.*"), the extract
/// command a text file ending in Ctrl-Z as every one it writes does. A name
/// free at the open must still be free at the close. The source and
/// text_handle (-1 for none), open, are never written over.
ReplaceRule output_replace_rule(const OverwriteSettings& settings,
                                Handle source, Handle text_handle);

/// In place, once the source is open: when the file opened is not the one
/// claim_output_name's look found under the name (another came between),
/// the claim is made again on the file opened; false (after the warning)
/// when that file is one the run wrote, which is not read as a source.
bool confirm_claim_on_open(const OutputGuard& guard, Handle opened,
                           std::string_view source);

/// What the error output says, after its name, of an output name that is
/// one of the run's inputs (the source, or the text file of the create
/// command), which is never written over.
inline constexpr std::string_view kInputNotWrittenOver =
    "is an input of this run; not written over";

/// " \nWARNING - Cannot overwrite %s" with the output name where the cursor
/// stands, the cursor stored after it; the run ends with status 2.
void warn_cannot_overwrite(const OutputGuard& guard);

/// The warning for a file the disk kept (as Disk::last_kept tells), and one
/// line on the error output that names it and says how to replace it; the
/// cursor is stored after that line.
void warn_kept_file(const OutputGuard& guard, KeptFile kept);

/// The line on the error output for a text file that is a GIF file, as a
/// pattern the shell expanded makes of a source; the run ends with status 2.
void refuse_gif_text_file(FileProblemReport& problems, std::string_view name);

/// Claims the output name for the current source (named source), to be
/// recorded as written once the file loop has visited it. False, after the
/// overwrite warning and a line on the error output naming both sources,
/// when an earlier source of the run wrote that file already (x.gif and
/// x.GIF both copied to out/x.gif): the first source's file stays whole.
bool claim_output_name(const OutputGuard& guard, std::string_view source);
