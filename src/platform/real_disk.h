#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/durable_batch.h"
#include "platform/file_attributes.h"
#include "platform/local_file_systems.h"
#include "platform/stale_temporaries.h"
#include "platform/waiting_replacement.h"
#include "platform/write_leave.h"

/// The Disk on the POSIX file system: buffered file descriptors behind small
/// handle numbers, and the directory search over regular files. A created
/// regular file is written into a hidden temporary file beside it
/// (".NAME.picnote-XXXXXX") and renamed onto its name at a clean close; a
/// device, FIFO or /proc link named as the destination is written straight
/// through. Its parts are in files by job: real_disk.cc, buffered_reads.cc,
/// buffered_writes.cc, standard_streams.cc, file_replacement.cc,
/// replacement_close.cc, case_index.cc and directory_listing.cc.
class RealDisk : public Disk {
 public:
  /// Files that may be open at once.
  static constexpr std::size_t kSlots = 8;
  /// Size of each read slot's buffer, allocated once and reused: the widest
  /// read-ahead, large enough that writes from it go out in pieces the page
  /// cache takes at full speed (a 1 GiB copy in 1 MiB writes takes 0.93 of
  /// the time it takes in 256 KiB ones).
  static constexpr std::size_t kReadBufferSize = 1024 * 1024;
  /// The read-ahead of a file not asked to read ahead widely: many times
  /// kMaxPeek, so that a peek seldom has to move the bytes it keeps, and
  /// small enough that the bytes a scan looks at are still in the
  /// processor's cache (a scan of 48 MB takes a fifth longer with 1 MiB). The
  /// pages of the buffer behind it stay untouched.
  static constexpr std::size_t kReadAhead = 256 * 1024;
  /// Size of each write slot's buffer; the file is written in multiples of it.
  static constexpr std::size_t kWriteBufferSize = 64 * 1024;
  /// Writes of at least this size are not copied into the buffer.
  static constexpr std::size_t kLargeWrite = 8 * 1024;

  RealDisk();
  /// A disk of one thread of a run whose disks share the record of the
  /// directories swept of dead runs' temporary files.
  explicit RealDisk(std::shared_ptr<StaleTemporarySweep> sweep);
  ~RealDisk() override;
  RealDisk(const RealDisk&) = delete;
  RealDisk& operator=(const RealDisk&) = delete;

  // Reading a file (FileReader).
  Handle open_read(std::string_view name) override;
  Handle open_standard_input() override;
  Handle open_standard_input_to_reread() override;
  long read(Handle handle, void* buffer, std::size_t count) override;
  long peek(Handle handle, const std::uint8_t*& data,
            std::size_t want = 1) override;
  void read_ahead_widely(Handle handle) override;
  long skip(Handle handle, std::size_t count) override;
  int seek(Handle handle, std::uint64_t offset) override;
  long length(Handle handle) override;
  /// Closes a file read or created: the one close of both roles.
  int close(Handle handle) override;
  /// The last failure of any role.
  std::string last_error() const override;
  int last_error_number() const override { return last_errno_; }

  // Replacing a file (FileReplacer).
  Handle create(std::string_view name, Handle mode_of) override;
  Handle create_guarded(std::string_view name, Handle mode_of,
                        const ReplaceRule& rule) override;
  KeptFile last_kept() const override { return kept_; }
  Handle create_standard_output(bool last_part_only) override;
  long write(Handle handle, const void* buffer, std::size_t count) override;
  int close_unless_same(Handle handle) override;
  void abandon(Handle handle) override;
  int empty_file(Handle handle) override;

  // Looking at names and directories (Directories).
  EntryKind entry_kind(std::string_view name) override;
  bool same_file(std::string_view a, std::string_view b) override;
  bool identify(std::string_view name, FileIdentity& identity) override;
  bool identify_open(Handle handle, FileIdentity& identity) override;
  bool identify_to_read(std::string_view name, FileIdentity& identity) override;
  void let_go_of_opened_ahead() override;
  std::string resolve_case(std::string_view name) override;

  std::vector<std::string> matching_files(std::string_view pattern,
                                          Links links) override;
  int subdirectories(std::string_view directory,
                     std::vector<std::string>& names, Links links) override;
  int make_directory(std::string_view name) override;

  // The run's writes (RunWrites).
  void set_put_in_place_turn(PutInPlaceTurn* turn) override { turn_ = turn; }
  void keep_open_files_to_this_thread() override;
  void set_write_settings(const WriteSettings& settings) override;
  void finish_writes() override;
  bool take_problem(DiskProblem& problem) override;

  /// Makes the file being written through handle fail as a failed write with
  /// error does: it is given up at once, and later writes and the close fail.
  /// Lets test doubles inject faults that behave like real ones.
  void fail_writes(Handle handle, int error);

 protected:
  /// Sets one extended attribute on a replacement being written; a test
  /// double refuses some, as a file system without them would.
  virtual int set_attribute(int fd, const char* name, const void* value,
                            std::size_t size);
  /// Whether a close of the written file open at fd, on device, may report
  /// a write error of its own (NFS, FUSE and SMB send the writes then):
  /// such a file is closed before it is put in place, the others after. A
  /// test double says which.
  virtual bool close_may_report_write_errors(int fd, dev_t device);

 private:
  /// The name as a zero-ended text for the system, in name_buffer_.
  const char* system_name(std::string_view name);

  /// A buffer that starts on a page boundary: the kernel copies between it
  /// and the page cache several times faster than from an odd address.
  struct PageBuffer {
    std::unique_ptr<char[]> storage;
    char* bytes = nullptr;
    void allocate(std::size_t size);
    char* get() const { return bytes; }
    explicit operator bool() const { return bytes != nullptr; }
  };

  /// What the one look at a file opened for reading told: what it is
  /// (type, permission bits, owner, group, size, times, device and inode)
  /// and its identity with its birth time.
  struct OpenLook {
    struct stat st {};
    FileIdentity identity;
    InodeFlags flags;
  };

  struct Slot {
    int fd = -1;
    /// Set once a replacement pins the file read through fd: the share
    /// holds fd from then on, and the close of the slot only lets go of it
    /// (the last of the two closes it).
    SharedDescriptor fd_share;
    /// A file opened by name for reading, as it was looked at once opened;
    /// none for another file.
    std::optional<OpenLook> opened_as;
    /// The name a file read was opened by, and whether its final part was a
    /// symbolic link then (the file read is then not the one under the name
    /// itself).
    std::string opened_name;
    bool opened_through_link = false;
    bool writing = false;
    std::string temp_path;   ///< The temporary file written, if any.
    std::string final_path;  ///< The name it is renamed onto at the close.
    PageBuffer read_buffer;
    PageBuffer write_buffer;
    std::size_t begin = 0;  ///< Next unread byte, or first unwritten one.
    std::size_t end = 0;    ///< End of the buffered bytes.
    std::size_t read_ahead = kReadAhead;  ///< The part of the buffer used.
    /// Where in the file the byte after the buffered ones lies, once known
    /// (-1 before: standard input until its first seek).
    off_t end_at = -1;
    /// A read fell short at the size the open's look saw: the file ended
    /// there, and the reads ask the system for nothing more until a seek
    /// moves the position.
    bool at_known_end = false;
    /// The first buffered byte still as read: the bytes from here to end
    /// are the file's just before end_at, whether delivered yet or not, so
    /// that a seek among them needs the file for nothing.
    std::size_t kept_from = 0;
    int pending_error = 0;  ///< A read or write failure not yet reported.
    /// Where in the file reading began: seek counts from here.
    off_t origin = 0;
    /// Standard output, for a file held until the close: fd is then an
    /// unnamed scratch file, copied here at the close.
    int copy_to = -1;
    /// Access and modification times: a read file's when it was opened, or
    /// those a written one takes at the close (UTIME_OMIT: left as they
    /// come).
    std::array<timespec, 2> times{};
    /// The name was free at the open and is to be taken only while it
    /// still is.
    bool claim_new = false;
    /// The directory that holds final_path, open since the destination was
    /// resolved (O_PATH), and the final name in it; none for none.
    SharedDescriptor directory;
    std::string final_name;
    /// The file under final_path that was looked at and may be replaced;
    /// the rename goes ahead only onto that very file, held open by
    /// old_file_open (in place: the descriptor it is read through).
    bool replaces_old = false;
    SharedDescriptor old_file_open;
    /// A file was under the name when it was opened: old_file.
    bool had_old = false;
    FileIdentity old_file;
    /// The size of that file when it was looked at; -1 when none was.
    off_t old_size = -1;
    /// The owner, group and permission bits the file takes at the close,
    /// after its last write: a write by a process without the privilege
    /// clears the set-id bits, and every write drops file capabilities.
    bool keeps_identity = false;
    uid_t old_uid = 0;
    gid_t old_gid = 0;
    mode_t old_mode = 0;
    /// The file written, looked at once after its last write (its size,
    /// owner, group and identity), for every step of the close that asks;
    /// none until then, and none again after a write.
    std::optional<OpenLook> written_as;
    /// The file capabilities (security.capability) of the file replaced.
    std::optional<std::string> capability;
    /// The temporary file has its name; a file handed over to wait for its
    /// turn is given temp_path only when put in place.
    bool named = true;
  };

  /// False when the file written has another size than the file it is to
  /// replace had (true when that is not known).
  bool same_size_as_old(Slot& slot);
  /// The file of slot as it stands after its last write (Slot::written_as),
  /// looked at on the first call only; null when it cannot be looked at.
  const OpenLook* look_after_writes(Slot& slot);
  Slot* slot_of(Handle handle);
  /// False (and EMFILE) when every slot is taken, checked before a file is
  /// opened or truncated.
  bool has_free_slot();
  Handle take_slot(int fd, bool writing);
  /// Opens a temporary file that takes the place of the destination at the
  /// close, in the directory held open by directory (taken over); old
  /// describes the file there now, or is null when there is none.
  Handle create_replacement(SharedDescriptor directory,
                            const std::string& final_path,
                            const struct stat* old, Handle mode_of);
  /// The slot of the file read that rule says is to be replaced, while it
  /// is open; null for none.
  Slot* file_read_of(const ReplaceRule& rule);
  /// The look at the file read when it was opened, when name held that very
  /// file then (opened by name, its final part no link); null otherwise.
  static const struct stat* look_at_name_read(const Slot& read,
                                              const std::string& name);
  /// The directory named by text (as it opens from the current directory),
  /// held open for the files read and replaced in it one after another:
  /// opened again only when the text changes, or once a file of it was
  /// found switched (the directory may have been); none when it cannot be
  /// opened.
  SharedDescriptor directory_of_files_read(const std::string& text);
  /// Closes the descriptor of a slot, or lets go of its share of it.
  static void close_descriptor(Slot& slot);
  /// Gives the file of a slot, written in full, the owner, permission bits
  /// and file capabilities of the file it replaces; a change that cannot be
  /// made is told as a problem.
  void finish_identity(Slot& slot);
  /// Opens a device, FIFO or socket (or, with open_file, the open file a
  /// /proc link names) in the directory for the bytes to go straight
  /// through.
  Handle open_straight_through(int directory_fd, const std::string& name,
                               bool open_file);
  /// Gives the file of slot the owner and group of the file it replaces, as
  /// far as the process may; with tell, one that cannot be kept is told as a
  /// problem.
  void take_over_owner(Slot& slot, bool tell);
  /// What rule says of the regular file st describes, found under the
  /// name; look reads it (-1 when it cannot be read).
  KeptFile judge(int look, const struct stat& st, const ReplaceRule& rule);
  /// True when handle is an open file of this disk and st describes it.
  bool is_open_file(Handle handle, const struct stat& st);
  /// The permission bits of an open file, or rw for all when there is none.
  mode_t mode_of_handle(Handle handle);
  /// Removes the temporary file of a failed write: the old file stays.
  void discard(Slot& slot);
  /// The identity identify answers for name from what this disk itself
  /// has put or is putting under it, without a look; false when it has
  /// none.
  bool identify_without_looking(std::string_view name, FileIdentity& identity);
  /// A link to the file being replaced stands for the file replacing it.
  void take_for_its_replacement(FileIdentity& identity) const;
  /// Opens name for reading without waiting on a FIFO or device. A final
  /// link is followed only once an open that does not follow it fails for
  /// it (through_link says so): what that open gives is the file the name
  /// itself held. -1 and errno on failure.
  int open_to_read(std::string_view name, bool& through_link);
  /// The slot for fd, a regular file opened by name (through a final link
  /// or not) for reading, as the look at it (st, identity) found it; -1
  /// when no slot is free.
  Handle keep_opened(int fd, const struct stat& st,
                     const FileIdentity& identity, InodeFlags flags,
                     std::string_view name, bool through_link);
  /// Closes an opened descriptor that is no regular file (or could not be
  /// examined) and says why.
  void refuse_open(int fd, int stat_error, mode_t mode);
  bool flush(Slot& slot);
  /// Hands a scratch file's bytes to its copy_to descriptor and closes that.
  bool copy_out(Slot& slot);
  /// What putting the file of slot in place needs.
  static WaitingReplacement replacement_of(const Slot& slot);
  /// Hands the written file of slot to turn_, to be put in place in its
  /// turn, and frees the slot.
  void hand_over(Slot& slot);
  /// Renames a written temporary file onto its final name; false and errno
  /// on failure.
  bool put_in_place(const Slot& slot);
  /// The same for a file of the --sync batch.
  bool put_in_place(WaitingReplacement& file);
  /// Whether the file of slot, written, is to be closed before it is put
  /// in place (close_may_report_write_errors).
  bool closes_with_write_errors(const Slot& slot);
  /// Frees a slot after its descriptors were closed.
  void release(Slot& slot);
  long read_into(Slot& slot, char* out, std::size_t count);
  /// One read of the slot's file at its position, end_at moved on; 0
  /// without a read once the file is known to end there.
  static ssize_t read_from_file(Slot& slot, char* out, std::size_t count);
  /// The slot of a handle open for reading, or null (and EBADF).
  Slot* reading_slot(Handle handle);
  /// Reads more of the file behind the buffered bytes, moving them to the
  /// front first when the room behind them is short of want; false at the
  /// end of the file or on a failure (kept pending).
  bool fill_behind(Slot& slot, std::size_t want);
  /// Moves begin back or on to the byte at to (counted from the file's
  /// start) when it lies among the bytes kept in the buffer, as a seek
  /// there would leave the reads; false when it does not.
  bool seek_in_buffer(Slot& slot, off_t to);
  /// Steps over count bytes past the buffer with lseek; -1 when the file
  /// cannot seek (a pipe), which then is read instead.
  long seek_past(Slot& slot, std::size_t count);
  /// Reports and clears a pending read failure; -1.
  long report_pending(Slot& slot);
  long write_small(Slot& slot, const char* data, std::size_t count);
  long write_large(Slot& slot, const char* data, std::size_t count);
  /// Tells the signal cleanup which temporary file to remove.
  void register_partial_file();
  /// Gives a replacement the extended attributes and access ACL of the file
  /// it replaces; false (and the reason kept) when the ACL cannot be kept.
  bool take_over_attributes(Slot& slot);
  /// Hands a written temporary file to the batch instead of renaming it.
  void wait_in_batch(Slot& slot);
  /// Puts the batch in place now, keeping its failures as problems.
  void put_batch_in_place();
  /// Puts the batch in place before a look at path, when a waiting file may
  /// be the one path names: later files see each earlier one in place.
  void settle_waiting(std::string_view path);
  /// Remembers errno (or, when code is 0, text) as the last failure.
  void fail(int code, const char* text = nullptr);

  /// The names of the last directory looked through without regard to
  /// case, as hashes of their capitals: kept while the directory stays as it
  /// was, so that a name missing beside each of thousands of sources is not
  /// looked for by reading their directory once per source.
  struct CaseIndex {
    std::string directory;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    std::vector<std::uint64_t> hashes;  ///< sorted
  };
  /// False when directory surely holds no name equal to wanted without
  /// regard to case; true when it may.
  bool may_match_ignoring_case(const std::string& directory,
                               std::string_view wanted);
  /// True when the case index holds the names of the directory of path as
  /// they are now.
  bool case_index_current(const std::string& path);
  /// Keeps the case index true after this disk itself put a name in the
  /// directory of path (or took one away), when it was current before.
  void case_index_follow(const std::string& path, bool was_current);

  std::array<Slot, kSlots> slots_;
  CaseIndex case_index_;
  LocalFileSystems local_file_systems_;
  DefaultAclLook default_acls_;
  WriteSettings settings_;
  PutInPlaceTurn* turn_ = nullptr;
  /// The file handed to turn_ last, until the next create: identify answers
  /// for its name, and for any name of the file it replaces (a link to it),
  /// with the file the name will hold, as for a waiting file.
  struct HandedOver {
    std::string final_path;
    /// A file was under the name: old_file.
    bool had_old = false;
    FileIdentity old_file;
    FileIdentity new_file;
  };
  std::optional<HandedOver> handed_over_;
  /// The file this disk put in place last, by its own rename, and the name
  /// it put it under, until the next open or create: identify answers for
  /// that name with the file renamed onto it (the run's look at what it
  /// has just written), without looking again.
  struct PutLast {
    std::string final_path;
    FileIdentity file;
  };
  std::optional<PutLast> put_last_;
  /// The file identify_to_read opened, for the next open_read of its name.
  struct OpenedAhead {
    std::string name;
    Handle handle = -1;
  };
  std::optional<OpenedAhead> opened_ahead_;
  DurableBatch batch_;
  /// What the rename of each file waiting in batch_ needs (its directory,
  /// a new name still free, the old file still the one looked at), by
  /// temporary name; its descriptors but the file's own are held here.
  std::map<std::string, WaitingReplacement> waiting_checks_;
  std::shared_ptr<StaleTemporarySweep> sweep_;
  /// The directory swept or found swept last, as named: most files of a
  /// run go into the one before.
  std::optional<std::string> last_swept_;
  std::vector<DiskProblem> problems_;
  std::size_t problems_taken_ = 0;
  KeptFile kept_ = KeptFile::kNone;
  /// The old file looked at, open, while its replacement is made.
  int old_looked_at_ = -1;
  /// The directory of the files read and replaced last, by the text that
  /// named it (see directory_of_files_read).
  std::string held_directory_text_;
  SharedDescriptor held_directory_;
  int last_errno_ = 0;
  std::string last_text_;
  /// Holds names on their way to the file system; kept for the run, so that
  /// visiting a file allocates nothing.
  std::string name_buffer_;
};
