#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

/// Which file already under a destination name create_guarded may write
/// over; none at all by default. A device, FIFO or terminal is written as
/// it stands whatever the rule says.
struct ReplaceRule {
  bool any_file = false;      ///< any regular file (--overwrite, in place)
  bool gif_file = false;      ///< one that begins with "GIF" in any case
  bool ctrl_z_ended = false;  ///< one whose last byte is 0x1A
  /// A name free at the open must still be free when the file is put in
  /// place: a file another process put there meanwhile is kept.
  bool claim_new_name = false;
  /// The file under the name is replaced only while it is still the one
  /// looked at (in place: the copy is made of it): a file another process
  /// put there meanwhile is kept, even where any file may go.
  bool only_the_file_looked_at = false;
  /// The file under the name must be this open file (in place: the source
  /// read), or it is kept; -1 for any.
  Handle the_file_read = -1;
  /// Open files of the run that are never written over, whatever their
  /// name (the source, the text file); -1 for none.
  Handle inputs[2] = {-1, -1};
};

/// What a guarded create, or the close that was to put its file in place,
/// kept: the file found under the name, and why.
enum class KeptFile {
  kNone,     ///< nothing was kept
  kInput,    ///< one of the rule's inputs
  kGif,      ///< a GIF file the rule does not let be replaced
  kOther,    ///< any other file the rule does not let be replaced
  kChanged,  ///< a file another process put or switched under the name
  /// a symbolic link whose target is missing: no file is made at the far
  /// end of a link
  kLinkToNothing,
};

/// The disk's role for replacing a file, all or nothing: a file created for
/// a name takes its place only at a clean close, and until then the old
/// file (if any) stays as it was; a failed file is never left under the
/// name. Standard output is a destination written straight through.
class FileReplacer {
 public:
  /// Opens a file for writing that takes the place of name at the close. A
  /// replaced file keeps its permissions; a new one takes those of the open
  /// file mode_of (rw for all when mode_of is -1), less the umask. -1 on
  /// failure.
  virtual Handle create(std::string_view name, Handle mode_of) = 0;
  /// create, with the file already under the name (followed through
  /// symbolic links) looked at through what was opened, and kept unless
  /// rule lets it be replaced: -1 then, and last_kept() says why. The file
  /// the close replaces must be the one looked at, or it is kept too. The
  /// name is resolved once, and a link whose target is missing is kept: no
  /// file is made at the far end of a link.
  virtual Handle create_guarded(std::string_view name, Handle mode_of,
                                const ReplaceRule& rule) = 0;
  /// Why the last create_guarded, or the last close, kept a file; kNone
  /// after one that kept none (a failure then is an error).
  virtual KeptFile last_kept() const = 0;
  /// Standard output as a destination, written straight through. With
  /// last_part_only the bytes are held until the close, so that what
  /// empty_file drops never goes out. -1 on failure.
  virtual Handle create_standard_output(bool last_part_only) = 0;
  /// Writes count bytes; returns the bytes written, less than count (or -1)
  /// when the write failed.
  virtual long write(Handle handle, const void* buffer, std::size_t count) = 0;
  /// Closes a created file and puts it in place of its name; -1 when the
  /// close, or a write still pending in it, failed. The same call as
  /// FileReader::close, so that a disk of both roles has one close.
  virtual int close(Handle handle) = 0;
  /// Closes a created file as close does, except that when the file under
  /// its name holds these very bytes already it is left as it is, time
  /// stamps included, and the new one is dropped.
  virtual int close_unless_same(Handle handle) = 0;
  /// Closes a created file without putting it in place: the old file under
  /// its name, if any, stays as it was.
  virtual void abandon(Handle handle) = 0;
  /// Empties a created file, so that the next write starts it anew; a file
  /// that is no regular file (a device, a FIFO) only gets what was written
  /// so far handed on. 0 on success, -1 on failure.
  virtual int empty_file(Handle handle) = 0;
  /// The system's text for the last failure (FileReader::last_error).
  virtual std::string last_error() const = 0;
  /// The system's number for the last failure (errno); 0 when it had none.
  virtual int last_error_number() const = 0;

 protected:
  /// A replacer is owned as the disk it is a part of.
  ~FileReplacer() = default;
};
