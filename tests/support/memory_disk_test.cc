#include "support/memory_disk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/real_disk.h"
#include "support/temp_dir.h"

namespace {

/// The same files on the real disk (in a temporary directory) and in memory,
/// so that every operation can be asked of both and the answers compared.
class MemoryDiskTest : public testing::Test {
 protected:
  // Each file holds its own name after the signature, so a mix-up of two files shows in the bytes.
  // "dup.gif" and "DUP.gif" can stand side by side only where the file system tells case apart.
  MemoryDiskTest() {
    for (const char* name :
         {"b.gif", "A.GIF", "c.txt", ".hidden.gif", "noext", "sub/x.gif",
          "sub/Y.Gif", "dup.gif", "DUP.gif", "long.gif"}) {
      const std::string bytes = std::string("GIF89a ") + name;
      dir.write(name, bytes);
      memory.write(name, bytes);
    }
    // A directory named like a picture, to show that a search for "*.gif" returns files only.
    dir.mkdir("d.gif");
    memory.mkdir("d.gif");
  }

  /// The name on the real disk: below the temporary directory.
  std::string real_name(const std::string& name) const {
    // Plain joining, so the directory's path must end in a separator.
    return dir.path() + name;
  }

  // Declared first and so destroyed last, after both disks.
  TempDir dir;
  RealDisk real;
  MemoryDisk memory;
};

TEST_F(MemoryDiskTest, SearchFindsWhatTheRealDiskFinds) {
  const struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.gif", {"A.GIF", "DUP.gif", "b.gif", "dup.gif", "long.gif"}},
      {"*.*",
       {"A.GIF", "DUP.gif", "b.gif", "c.txt", "dup.gif", "long.gif", "noext"}},
      {"*",
       {"A.GIF", "DUP.gif", "b.gif", "c.txt", "dup.gif", "long.gif", "noext"}},
      {"?.GIF", {"A.GIF", "b.gif"}},
      {"noext.*", {"noext"}},
      {"sub/*.gif", {"Y.Gif", "x.gif"}},
      // A backslash is a byte of a name: no directory "sub\\" is there.
      {"sub\\*.GIF", {}},
      {"nodir/*.gif", {}},
      {"b.gif", {"b.gif"}},
      {"d.gif", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(memory.matching_files(c.pattern, Links::kLeftOut), c.names);
    EXPECT_EQ(real.matching_files(real_name(c.pattern), Links::kLeftOut),
              c.names);
  }
}

TEST_F(MemoryDiskTest, ResolvesCaseAsTheRealDiskDoes) {
  const struct {
    const char* name;
    const char* resolved;
  } cases[] = {
      {"b.gif", "b.gif"},
      {"B.GIF", "b.gif"},
      {"a.gif", "A.GIF"},
      {"sub/y.gif", "sub/Y.Gif"},
      {"sub\\X.GIF", "sub\\X.GIF"},
      {"SUB/x.gif", "SUB/x.gif"},
      {"Dup.gif", "Dup.gif"},
      {"missing.gif", "missing.gif"},
      {"SUB", "sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memory.resolve_case(c.name), c.resolved);
    EXPECT_EQ(real.resolve_case(real_name(c.name)), real_name(c.resolved));
  }
  EXPECT_EQ(memory.resolve_case(""), "");
}

TEST_F(MemoryDiskTest, WritesAndReadsBytesInPieces) {
  // The length is given because the bytes contain a zero, at which a plain literal would end: 6
  // for the signature, 3 single bytes and 5 for " tail" make 14.
  const std::string bytes("GIF89a\0\x1a\xff tail", 14);
  Handle out = memory.create("sub/new.gif", -1);
  ASSERT_NE(out, -1);
  EXPECT_EQ(memory.write(out, bytes.data(), 6), 6);
  // The second write carries the other 8 bytes and must continue where the first ended.
  EXPECT_EQ(memory.write(out, bytes.data() + 6, bytes.size() - 6),
            static_cast<long>(bytes.size() - 6));
  EXPECT_EQ(memory.length(out), static_cast<long>(bytes.size()));
  EXPECT_EQ(memory.close(out), 0);
  EXPECT_EQ(memory.read("sub/new.gif"), bytes);

  // Reopened under a longer spelling that normalises to the same path.
  Handle in = memory.open_read("./sub/../sub/new.gif");
  ASSERT_NE(in, -1);
  char piece[10];
  EXPECT_EQ(memory.read(in, piece, sizeof piece), 10);
  EXPECT_EQ(std::string(piece, 10), bytes.substr(0, 10));
  // Only 4 of the 14 bytes are left after the first 10, so the read comes up short; the next one
  // returns 0 for the end, not an error.
  EXPECT_EQ(memory.read(in, piece, sizeof piece), 4);
  EXPECT_EQ(std::string(piece, 4), bytes.substr(10));
  EXPECT_EQ(memory.read(in, piece, sizeof piece), 0);
  EXPECT_EQ(memory.close(in), 0);
  EXPECT_EQ(memory.open_files(), 0u);
}

TEST_F(MemoryDiskTest, CreateGivesTheNameANewFileAndKeepsItsOtherNames) {
  ASSERT_TRUE(memory.link("b.gif", "sub/second.gif"));
  ASSERT_EQ(
      ::link(real_name("b.gif").c_str(), real_name("sub/second.gif").c_str()),
      0);
  // The casts give the two disks one pointer type, which the braced list needs.
  for (Disk* disk : {static_cast<Disk*>(&memory), static_cast<Disk*>(&real)}) {
    const std::string base = disk == &memory ? "" : dir.path();
    Handle handle = disk->create(base + "sub/second.gif", -1);
    ASSERT_NE(handle, -1);
    disk->write(handle, "new", 3);
    // Until the close, the name holds the old file.
    EXPECT_TRUE(disk->same_file(base + "b.gif", base + "sub/second.gif"));
    disk->close(handle);
    // The close moves only this name to the new file, so the two names part, and "b.gif" must
    // still hold its old bytes below.
    EXPECT_FALSE(disk->same_file(base + "b.gif", base + "sub/second.gif"));
  }
  EXPECT_EQ(memory.read("sub/second.gif"), "new");
  EXPECT_EQ(dir.read("sub/second.gif"), "new");
  EXPECT_EQ(memory.read("b.gif"), "GIF89a b.gif");
  EXPECT_EQ(dir.read("b.gif"), "GIF89a b.gif");
  EXPECT_FALSE(memory.link("missing.gif", "other.gif"));
  // A refused link must not leave the second name behind.
  EXPECT_FALSE(memory.exists("other.gif"));
}

TEST_F(MemoryDiskTest, SameFileAsTheRealDisk) {
  memory.link("b.gif", "sub/second.gif");
  ASSERT_EQ(
      ::link(real_name("b.gif").c_str(), real_name("sub/second.gif").c_str()),
      0);
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"b.gif", "b.gif", true},
      {"b.gif", "./sub/../b.gif", true},
      {"b.gif", "sub/second.gif", true},
      {"sub\\second.gif", "b.gif", false},
      {"b.gif", "c.txt", false},
      {"b.gif", "B.GIF", false},
      {"missing.gif", "missing.gif", false},
      {"sub", "sub/", true},
      {"sub", "b.gif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
    EXPECT_EQ(memory.same_file(c.a, c.b), c.same);
    EXPECT_EQ(real.same_file(real_name(c.a), real_name(c.b)), c.same);
  }
}

/// A failing operation's result and the error text right after it.
struct Failure {
  long result;
  std::string error;
};
// The operation is called as an argument, so it has finished before the body asks for the error
// text. Callers take the Failure before they close handles, so the clean-up cannot change the
// text.
Failure failure(Disk& disk, long result) {
  return {result, disk.last_error()};
}

// The cases share the fixture's disks and run in order, so each one must close the handles it
// opens; a handle left open would use up a slot in the cases after it.
TEST_F(MemoryDiskTest, FailsAsTheRealDiskFails) {
  using Operation = Failure (*)(Disk & disk, const std::string& base);
  const struct {
    const char* what;
    Operation operation;
    const char* error;
  } cases[] = {
      {"open a missing file",
       [](Disk& d, const std::string& base) {
         return failure(d, d.open_read(base + "missing.gif"));
       },
       "No such file or directory"},
      {"open a directory",
       [](Disk& d, const std::string& base) {
         return failure(d, d.open_read(base + "sub"));
       },
       "Is a directory"},
      {"create in a missing directory",
       [](Disk& d, const std::string& base) {
         // The pair with the next case: a parent that does not exist gives one error, a parent
         // that is a file gives another.
         return failure(d, d.create(base + "nodir/x.gif", -1));
       },
       "No such file or directory"},
      {"create below a file",
       [](Disk& d, const std::string& base) {
         return failure(d, d.create(base + "b.gif/x.gif", -1));
       },
       "Not a directory"},
      {"create a directory's name",
       [](Disk& d, const std::string& base) {
         return failure(d, d.create(base + "sub", -1));
       },
       "Is a directory"},
      {"close a handle never opened",
       [](Disk& d, const std::string&) { return failure(d, d.close(99)); },
       "Bad file descriptor"},
      {"read from a created file",
       [](Disk& d, const std::string& base) {
         Handle handle = d.create(base + "out.gif", -1);
         char byte;
         Failure read = failure(d, d.read(handle, &byte, 1));
         d.close(handle);
         return read;
       },
       "Bad file descriptor"},
      {"write to a file opened for reading",
       [](Disk& d, const std::string& base) {
         Handle handle = d.open_read(base + "b.gif");
         Failure write = failure(d, d.write(handle, "x", 1));
         d.close(handle);
         return write;
       },
       "Bad file descriptor"},
      {"open more files than there are slots",
       [](Disk& d, const std::string& base) {
         std::vector<Handle> handles;
         // Uses the real disk's limit for both, so the case also fails on the memory disk if its
         // own limit is higher.
         for (std::size_t i = 0; i < RealDisk::kSlots; ++i) {
           handles.push_back(d.open_read(base + "b.gif"));
         }
         // "c.txt" exists, so the failure can come only from the number of open files.
         Failure open = failure(d, d.open_read(base + "c.txt"));
         for (Handle handle : handles) d.close(handle);
         return open;
       },
       "Too many open files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Failure in_memory = c.operation(memory, "");
    EXPECT_EQ(in_memory.result, -1);
    EXPECT_EQ(in_memory.error, c.error);
    const Failure on_disk = c.operation(real, dir.path());
    EXPECT_EQ(on_disk.result, -1);
    EXPECT_EQ(on_disk.error, c.error);
  }
  EXPECT_EQ(memory.open_files(), 0u);
}

TEST(MemoryDisk, SearchWithADriveLeavesItOutOfTheNames) {
  MemoryDisk memory;
  memory.write("C:x1.gif", "a");
  memory.write("x2.gif", "bb");
  memory.write("/abs/y.gif", "ccc");
  EXPECT_EQ(memory.matching_files("C:x*.gif", Links::kLeftOut),
            std::vector<std::string>{"x1.gif"});
  EXPECT_EQ(memory.matching_files("c:x*.gif", Links::kLeftOut),
            std::vector<std::string>{});
  EXPECT_EQ(memory.matching_files("/abs/*.gif", Links::kLeftOut),
            std::vector<std::string>{"y.gif"});
  EXPECT_EQ(memory.matching_files("x?.gif", Links::kLeftOut),
            std::vector<std::string>{"x2.gif"});
}

TEST(MemoryDisk, NormalisesPaths) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"a.gif", "a.gif"},
      {"./a.gif", "a.gif"},
      {"dir\\a.gif", "dir\\a.gif"},
      {"dir//a.gif", "dir/a.gif"},
      {"dir/../a.gif", "a.gif"},
      {"../a.gif", "../a.gif"},
      {"/x/./y/", "/x/y"},
      {"/", "/"},
      {".", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_path(c.name), c.path) << c.name;
  }
}

}  // namespace

namespace {

/// Bytes that differ from one position to the next, so that a lost or
/// repeated piece shows.
std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

/// A look, a step or a read of so many bytes.
struct Move {
  enum Kind { kPeek, kSkip, kRead } kind;
  std::size_t count;
};

/// Makes the moves on a file of these bytes, checking each against the bytes
/// where it stands: a peek shows at least the wanted bytes (all that are
/// left near the end) without consuming them, a skip and a read pass what is
/// there.
void make_moves(Disk& disk, Handle h, const std::string& bytes,
                const std::vector<Move>& moves) {
  // Where the disk should stand by now. Skips and reads move it by the bytes due, a peek leaves
  // it, so a peek that consumed bytes shows up in a later move.
  std::size_t at = 0;
  std::vector<char> piece;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Move& move = moves[i];
    const std::size_t left = bytes.size() - at;
    const std::size_t due = std::min(move.count, left);
    if (move.kind == Move::kPeek) {
      const std::uint8_t* data = nullptr;
      const long got = disk.peek(h, data, move.count);
      // A disk may show more than was wanted but never more than is left. The lower bound is the
      // smallest of the wish, the peek limit and the rest.
      const std::size_t least = std::min({move.count, Disk::kMaxPeek, left});
      // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
      ASSERT_GE(got, static_cast<long>(least)) << "move " << i;
      ASSERT_LE(got, static_cast<long>(left)) << "move " << i;
      const std::string seen(reinterpret_cast<const char*>(data),
                             static_cast<std::size_t>(got));
      // Compared inside EXPECT_TRUE, so a mismatch reports the move and not thousands of bytes.
      EXPECT_TRUE(seen == bytes.substr(at, seen.size())) << "move " << i;
    } else if (move.kind == Move::kSkip) {
      ASSERT_EQ(disk.skip(h, move.count), static_cast<long>(due)) << i;
      at += due;
    } else {
      piece.resize(move.count);
      // Asks for the full count even near the end, where only the bytes due may come back.
      ASSERT_EQ(disk.read(h, piece.data(), move.count), static_cast<long>(due))
          << "move " << i;
      EXPECT_TRUE(std::string(piece.data(), due) == bytes.substr(at, due))
          << "move " << i;
      at += due;
    }
  }
}

TEST_F(MemoryDiskTest, PeeksAndSkipsAsTheRealDisk) {
  // Around the ends of the real disk's read-ahead, as a scan and as the
  // create command have it.
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide read-ahead" : "read-ahead");
    const std::size_t buffer =
        wide ? RealDisk::kReadBufferSize : RealDisk::kReadAhead;
    // Three buffers and a rest, so that the moves below cross a buffer's end and still have bytes
    // behind it.
    const std::string bytes = pattern_bytes(3 * buffer + 4321);
    dir.write("walk", bytes);
    memory.write("walk", bytes);
    using M = Move;
    // The first skips and the read reach 256, and the skip of buffer - 356 stops 100 bytes before
    // the buffer's end. After the read of 5 the position is 2 * buffer + 692, which leaves buffer
    // + 3629 bytes. The skip of 2 * buffer must cover those for the last moves to stand at the
    // end, so buffer has to be at least 3629.
    const std::vector<Move> moves = {
        {M::kPeek, 1},          {M::kPeek, 300},     {M::kSkip, 255},
        {M::kRead, 1},          {M::kSkip, 0},       {M::kPeek, 1},
        // to just before the end of the buffer; a peek across it keeps the
        // bytes seen and brings those behind
        {M::kSkip, buffer - 356},
        {M::kPeek, Disk::kMaxPeek},
        {M::kRead, 10},
        // wanting more than a peek can show gets what it can
        {M::kPeek, 2 * Disk::kMaxPeek},
        // far past the buffer, then a read where the skip ended
        {M::kSkip, buffer + 777},
        {M::kRead, 5},          {M::kPeek, 2},
        // past the end: only what is there, then nothing
        {M::kSkip, 2 * buffer}, {M::kPeek, 1},       {M::kSkip, 9},
        {M::kRead, 3},
    };
    for (Disk* disk :
         {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
      SCOPED_TRACE(disk == &real ? "real disk" : "memory disk");
      const Handle h =
          disk->open_read(disk == &real ? real_name("walk") : "walk");
      ASSERT_NE(h, -1);
      // Asked for right after the open, before the first move. MemoryDisk does not override this
      // call and takes the one from Disk.
      if (wide) disk->read_ahead_widely(h);
      make_moves(*disk, h, bytes, moves);
      const std::uint8_t* data = nullptr;
      // At the end a peek gives 0 and not -1, so the end can be told from a failure.
      EXPECT_EQ(disk->peek(h, data), 0) << "at the end";
      EXPECT_EQ(disk->close(h), 0);
    }
  }
}

TEST_F(MemoryDiskTest, PeekAndSkipRefuseAFileBeingWritten) {
  for (Disk* disk : {static_cast<Disk*>(&real), static_cast<Disk*>(&memory)}) {
    SCOPED_TRACE(disk == &real ? "real disk" : "memory disk");
    const Handle h =
        disk->create(disk == &real ? real_name("out") : "out", -1);
    ASSERT_NE(h, -1);
    const std::uint8_t* data = nullptr;
    // Fails although the handle is open, because it was opened for writing.
    EXPECT_EQ(disk->peek(h, data), -1);
    EXPECT_EQ(disk->last_error(), "Bad file descriptor");
    EXPECT_EQ(disk->skip(h, 1), -1);
    // A handle that was never given out is refused too.
    EXPECT_EQ(disk->skip(99, 1), -1);
    // The refusals leave the created file usable, so its close still succeeds.
    EXPECT_EQ(disk->close(h), 0);
  }
}

}  // namespace
