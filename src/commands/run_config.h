#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "base/fixed_text.h"
#include "comments/search.h"
#include "gif/metadata_strip.h"
#include "platform/name_split.h"

/// Appended to a source name typed without an extension.
constexpr std::string_view kDefaultExtension = ".GIF";

/// The command the run carries out, chosen by its switch (/c, /e, /d, /f,
/// /i); create when none is given.
enum class Command : std::uint8_t {
  kCreate = 0,
  kExtract = 1,
  kDisplay = 2,
  kFind = 3,
  kInfo = 4,
};

/// What the command line asks for; set while it is read, then fixed.
struct RunSettings {
  Command command = Command::kCreate;
  bool help = false;
  /// True after --help: the help text is followed by notes on names and on the
  /// long options.
  bool help_notes = false;
  /// What the source name as typed holds: wildcards in its final part, an
  /// extension.
  bool source_has_wildcards = false;
  bool source_has_extension = false;
  /// True after --overwrite: the create and extract commands may write over any
  /// existing file under a destination name.
  bool overwrite = false;
  /// True after --json: the info and find commands write one JSON record per
  /// file on standard output instead of their listing.
  bool json = false;
  /// True after -r or --recursive: the source pattern is matched in its
  /// directory and in every directory below it.
  bool recursive = false;
  /// True after -L or --follow: a pattern's matches and a walk down a tree
  /// take symbolic links for the files and directories they lead to (each
  /// file and directory then visited once); without it they leave links
  /// out, and only a name typed or listed is followed through a link.
  bool follow_links = false;
  /// True after --print0: the names a quiet run prints (found files, listed
  /// names) go out as their bytes, each ended by a zero byte, for xargs -0.
  bool print0 = false;
  /// True after --progress: a progress line on the error output while the
  /// files are walked (console/progress_line.h, run/run_progress.h).
  bool progress = false;
  /// Ways past named files. in_place: --in-place, each source replaced by its
  /// copy. comment_given: the comment is comment_text (from --comment, or
  /// from standard input named "-" as the text file), not a text file.
  /// stdin_source, stdout_dest: the source is standard input, the copy or
  /// extracted text goes to standard output (names "-").
  bool in_place = false;
  bool comment_given = false;
  std::string comment_text;
  bool stdin_source = false;
  bool stdout_dest = false;
  /// True after -q or --quiet: no banner, progress or closing messages; only
  /// the command's result on standard output, problems on the error output.
  bool quiet = false;
  /// After --files-from: the file that lists the sources ("-" for standard
  /// input), each name one file taken as it stands; the source slot of the
  /// command line stays free. list_null: after -0 or --null the names are
  /// ended by zero bytes instead of line ends.
  std::string files_from;
  bool list_null = false;
  /// True after --sync: every file written reaches the disk, data and name,
  /// before the run counts it done (WriteSettings::sync).
  bool sync = false;
  /// True after -p or --preserve: copies, replacements and text files keep the
  /// access and modification times of their source GIF.
  bool preserve = false;
  /// After --charset: how the display and find commands read comment bytes
  /// from 0x80 up (charset), and, since the option was given (charset_given),
  /// --json writes every comment as a UTF-8 string. charset_name is the name
  /// as typed, checked once the whole line is read.
  Charset charset = Charset::kAuto;
  bool charset_given = false;
  std::string charset_name;
  /// After --strip (kMetadata) or --strip=all (kAll): the create command's
  /// copy leaves out the application extensions that are no looping one
  /// (and, under kAll, the colour profile) besides the comments
  /// (gif/metadata_strip.h).
  MetadataStrip strip = MetadataStrip::kNone;
  /// After --search-in: where the find command looks (search_in), from the
  /// list as typed (search_in_list), checked once the whole line is read.
  SearchPlaces search_in;
  bool search_in_given = false;
  std::string search_in_list;
  /// True after --append: the create command's comment goes after the
  /// source's last comment (before the trailer when it has none), and the
  /// source's comments stay.
  bool append = false;
  /// True after -n or --dry-run: the create command writes nothing; each
  /// file gets a line on what its copy would be (commands/dry_run_report.h).
  bool dry_run = false;
  /// After --xmp: the XMP document named (xmp_file), and, once it is read,
  /// the packet that becomes each copy's one XMP packet (xmp_packet).
  std::string xmp_file;
  std::string xmp_packet;
  /// After -j or --jobs: how many files are visited at once (jobs_given;
  /// 0 asks for one a core); the driver then settles jobs for the run.
  int jobs = 1;
  bool jobs_given = false;
  /// After --set-from: the JSON Lines file ("-" for standard input) whose
  /// records name the files, each replaced in place with the parts its
  /// record sets (run/set_from_records.h).
  std::string set_from;
};

/// The names of the run and their parts. Typed on the command line; during
/// the file loop source_file, the s... parts and the names derived from it
/// (the destination under "*", the text files) are the current file's.
struct RunNames {
  PathText source_file;
  /// The destination as typed: the create command's copy (its name for the
  /// current file under "*"), or what the extract command's text file names
  /// are made from.
  PathText dest_file;
  /// The extract and display commands' text file for the current file.
  PathText extract_file;
  /// The find and info commands' search string, in capitals.
  PathText search_text;
  PathText text_file;
  DriveText sdrive, ddrive, tdrive;
  PathText sdir, ddir, tdir;
  NameText sfile, dfile, tfile;
  NameText sext, dext, text;

  /// The fields of the source's, the destination's and the text file's
  /// parts.
  NamePartFields source_parts() { return {sdrive, sdir, sfile, sext}; }
  NamePartFields dest_parts() { return {ddrive, ddir, dfile, dext}; }
  NamePartFields text_parts() { return {tdrive, tdir, tfile, text}; }
};

/// What the run is asked to do, fixed once the command line is read and the
/// driver has settled what follows from it (the jobs, the XMP packet, the
/// source's default extension, the search string in capitals): the settings
/// and the names as typed. Every worker's record starts from it. The file
/// loop takes the names it walks (the pattern's drive and directory, the
/// destination's) as the run starts and keeps its place in the walk itself,
/// never in the record the visits work in, whose names each visit changes.
struct RunConfig {
  RunSettings settings;
  RunNames names;
};
