// What only the POSIX file routines have to get right: errno translation, FIFOs and links,
// permission bits, descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileErrorOf.h"
#include "FileRoutines.h"
#include "MachineNeeds.h"
#include "PosixCopy.h"
#include "PosixErrors.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// At namespace scope, so the captureless lambdas given to CodeOf can use it.
TFileRoutines& files = PlatformFileRoutines();

TEST(PosixFileErrors, ErrnoMapsToTheGamePlatformsCodes) {
  // Several errno values share a code, so the code alone does not tell them apart: EACCES, EPERM,
  // EROFS, ETXTBSY and EISDIR all give 5. EPIPE shows the other form, where the errno value itself
  // is kept, joined with 0x20000000.
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},  {EMFILE, 4},
      {ENFILE, 4}, {EACCES, 5},   {EPERM, 5},        {EROFS, 5},  {ETXTBSY, 5},
      {EISDIR, 5}, {ENOSPC, 112}, {EDQUOT, 112},     {EIO, 1117}, {EPIPE, 0x20000000 | EPIPE}};
  for (const auto& [err, code] : cases) EXPECT_EQ(PlatformErrorCode(err), code) << err;
}

TEST(PosixFileErrors, TheHostsReasonStandsBesideACodeWithoutItsOwnText) {
  // Codes 112 and 1117 have only the numbered text, so the host's reason follows in brackets;
  // codes 5 and 2 have words of their own and stay as they are.
  const std::pair<int, const char*> cases[] = {{ENOSPC, "I/O error 112 (no space left on device)"},
                                               {EIO, "I/O error 1117 (input/output error)"},
                                               {EACCES, "File access denied"},
                                               {ENOENT, "File not found"}};
  for (const auto& [err, text] : cases) {
    const EFileSystemError error = ErrnoError(err);
    EXPECT_EQ(error.ErrorCode(), PlatformErrorCode(err));
    EXPECT_STREQ(error.what(), text);
  }
}

TEST(PosixFileExists, OnlyRegularFilesCountLinksFollowed) {
  TTempDir dir;
  WriteFile("file", {1});
  // A FIFO that could not be made would be a missing name, which is no file either, and the check
  // below would prove nothing.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_symlink("file", "link");
  fs::create_symlink("nowhere", "dangling");

  EXPECT_TRUE(files.FileExists("link"));
  for (const char* name : {"fifo", "dangling"}) EXPECT_FALSE(files.FileExists(name)) << name;
}

TEST(PosixOpenExistingShared, PathErrorsKeepTheirCodes) {
  TTempDir dir;
  WriteFile("plain", {1});
  // The first part of the path is missing, which is ENOENT and code 2; in the next line the first
  // part is there but is a plain file, which is ENOTDIR and code 3.
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("file/below/a/file"); }), 2);
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("plain/x"); }), 3);
}

// The destination does not exist yet, so it takes the source's bits, here 0604. A destination that
// is already there keeps its own, as a later case checks.
TEST(PosixCopyWholeFile, CopiesPermissionBits) {
  TTempDir dir;
  WriteFile("source", {1, 2, 3});
  fs::permissions("source",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(files.CopyWholeFile("source", "copy").ErrorCode, 0);
  EXPECT_EQ(fs::status("copy").permissions(), fs::status("source").permissions());
}

// A leftover is a regular file named with a dot, the destination's name, ".dornvex-" and exactly
// six letters or digits. Ab12C is too short, Ab12Cd7 too long, and Ab_2Cd holds a character that
// does not belong.
TEST(PosixCopyWholeFile, RemovesOnlyItsOwnLeftoversInItsOwnFolder) {
  TTempDir dir;
  WriteFile("source", {1, 2, 3});
  const char* leftovers[] = {".copy.dornvex-Ab12Cd", ".copy.dornvex-XXXXXX",
                             ".copy.dornvex-000000"};
  for (const char* name : leftovers) WriteFile(name, {9});
  // Other programs' temporary names (rsync's, mkstemp's) and near misses stay.
  const char* others[] = {".copy.Ab12Cd",
                          ".copy.keep99",
                          ".copy.dornvex-Ab12C",
                          ".copy.dornvex-Ab12Cd7",
                          ".copy.dornvex-Ab_2Cd",
                          "copy.dornvex-Ab12Cd",
                          ".other.dornvex-Ab12Cd",
                          ".copy.dornvex-Ab12Cd~",
                          "copy",
                          "source"};
  for (const char* name : others) {
    // The source is already there and must keep its bytes 1, 2, 3 for the final comparison; copy
    // is made here with an 8, so the routine replaces an existing file.
    if (!fs::exists(name)) WriteFile(name, {8});
  }
  // Folder, Link01 and Fifo01 are six characters each, so these names fit the pattern and only the
  // kind of entry spares them.
  fs::create_directory(".copy.dornvex-Folder");
  fs::create_symlink("source", ".copy.dornvex-Link01");
  ASSERT_EQ(::mkfifo(".copy.dornvex-Fifo01", 0600), 0);
  fs::create_directory("sub");
  WriteFile("sub/.copy.dornvex-Ab12Cd", {9});

  EXPECT_EQ(files.CopyWholeFile("source", "copy").ErrorCode, 0);
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : others) EXPECT_TRUE(fs::exists(name)) << name;
  for (const char* name : {".copy.dornvex-Folder", ".copy.dornvex-Link01", ".copy.dornvex-Fifo01",
                           "sub/.copy.dornvex-Ab12Cd"}) {
    // Looks at the entry itself, where fs::exists on the name alone would follow the link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
  }
  EXPECT_EQ(ReadFile("copy"), (TBytes{1, 2, 3}));
  EXPECT_EQ(ReadFile("source"), (TBytes{1, 2, 3}));
}

TEST(PosixCopyWholeFile, RemovesTheLeftoversOfCopiesToEitherName) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  // A killed restore's copy of the game, a killed patch's backup, under either spelling.
  for (const char* name :
       {".kvz.exe.dornvex-Ab12Cd", ".kvz.bak.dornvex-Ab12Cd", ".KVZ.EXE.dornvex-Xy34Zw"}) {
    WriteFile(name, {9});
  }
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  // Only kvz.exe and kvz.bak remain: leftovers named after the source went as well as those named
  // after the destination, whatever their case.
  EXPECT_EQ(EntriesIn("."), 2u);
  // The same name now belongs to the source's side, as the next copy runs the other way.
  WriteFile(".kvz.bak.dornvex-Ab12Cd", {9});
  EXPECT_EQ(files.CopyWholeFile("kvz.bak", "kvz.exe").ErrorCode, 0);
  EXPECT_EQ(EntriesIn("."), 2u);
}

TEST(PosixCopyWholeFile, AReplacedFileKeepsItsPermissions) {
  TTempDir dir;
  WriteFile("kvz.bak", {1, 2, 3});
  WriteFile("kvz.exe", {4});
  ::chmod("kvz.bak", 0644);
  ::chmod("kvz.exe", 0750);
  EXPECT_EQ(files.CopyWholeFile("kvz.bak", "kvz.exe").ErrorCode, 0);
  struct stat st;
  ASSERT_EQ(::stat("kvz.exe", &st), 0);
  // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
  // The result is the 0750 of the replaced file, not the 0644 of the source.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{1, 2, 3}));
}

// As after "sudo dornvex-cli restore": root replaces the player's (here: nobody's) file, which
// stays the player's.
TEST(PosixCopyWholeFile, AFileReplacedByRootKeepsItsOwner) {
  DORNVEX_NEED(::geteuid() == 0, "root, to give a file to another user");
  TTempDir dir;
  WriteFile("kvz.bak", {1, 2, 3});
  WriteFile("kvz.exe", {4});
  ::chmod("kvz.exe", 0750);
  constexpr uid_t Nobody = 65534;
  ASSERT_EQ(::chown("kvz.exe", Nobody, Nobody), 0);
  EXPECT_EQ(files.CopyWholeFile("kvz.bak", "kvz.exe").ErrorCode, 0);
  struct stat st;
  ASSERT_EQ(::stat("kvz.exe", &st), 0);
  // Both IDs are compared, since a new file put in place by root would otherwise belong to root.
  EXPECT_EQ(std::pair(st.st_uid, st.st_gid), std::pair(Nobody, gid_t{Nobody}));
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{1, 2, 3}));
}

// The player's own link is followed where the copy is to replace the game's file; where it is to
// replace the backup, the link itself gives way and what it led to stays as it was.
TEST(PosixCopyWholeFile, ALinkIsFollowedOrReplacedAsAsked) {
  TTempDir dir;
  fs::create_directory("elsewhere");
  WriteFile("elsewhere/game.exe", {1, 2, 3});
  fs::create_symlink("elsewhere/game.exe", "kvz.exe");
  WriteFile("kvz.bak", {4, 5});
  EXPECT_EQ(files.CopyWholeFile("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted).ErrorCode,
            0);
  EXPECT_TRUE(fs::is_symlink("kvz.exe"));
  EXPECT_EQ(ReadFile("elsewhere/game.exe"), (TBytes{4, 5}));
  // Only game.exe is there: the copy that went through the link left no temporary file beside the
  // real file.
  EXPECT_EQ(EntriesIn("elsewhere"), 1u);
  EXPECT_EQ(EntriesIn("."), 3u);

  WriteFile("elsewhere/other", {6});
  fs::remove("kvz.bak");
  fs::create_symlink("elsewhere/other", "kvz.bak");
  // The source is itself a link by now and is read through it, which gives the 4, 5 restored
  // above.
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak", TDestinationLink::Replace).ErrorCode, 0);
  EXPECT_FALSE(fs::is_symlink("kvz.bak"));
  EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{4, 5}));
  EXPECT_EQ(ReadFile("elsewhere/other"), (TBytes{6}));
}

// The game's platform makes one file of kvz.exe and KVZ.EXE: a folder copied from its disc may
// hold either.
TEST(PosixNames, ACaseVariantStandsForAMissingName) {
  // Needs a folder that tells names apart by case; elsewhere the variants written below would
  // overwrite each other.
  TTempDir dir;
  WriteFile("KVZ.EXE", {1, 2, 3});
  WriteFile("Kvz.Bak", {9});
  EXPECT_TRUE(files.FileExists("kvz.exe"));
  EXPECT_EQ(files.Examine("kvz.exe").Size, 3u);
  auto file = files.OpenExistingShared("kvz.exe");
  file->Seek(1);
  EXPECT_EQ(file->WriteByte(7), 1u);
  file->Close();
  EXPECT_EQ(files.OpenForReading("kvz.exe")->Size(), 3u);
  // The existing backup is replaced under its own name, not joined by a second one.
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  EXPECT_EQ(ReadFile("Kvz.Bak"), (TBytes{1, 7, 3}));
  EXPECT_EQ(EntriesIn("."), 2u);

  // Two variants and no exact name: which one is meant cannot be told.
  WriteFile("kvz.EXE", {5});
  EXPECT_FALSE(files.FileExists("kvz.exe"));
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("kvz.exe"); }), 2);
  // The exact name, when there, is the one.
  WriteFile("kvz.exe", {6});
  EXPECT_EQ(ReadFile("kvz.exe"), TBytes{6});
  EXPECT_EQ(files.OpenForReading("kvz.exe")->Size(), 1u);
  EXPECT_FALSE(files.FileExists("other.exe"));
}

// A file of `size` bytes holding `pieces` of data at the given offsets and holes elsewhere.
TBytes MakeSparse(const char* name, std::size_t size,
                  std::initializer_list<std::pair<std::size_t, std::size_t>> pieces) {
  // Starts as zeros, which is also what holes read as, so only the pieces need filling in to match
  // the file.
  TBytes contents(size);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  // Sets the full size without writing data, so whatever the pieces do not cover can stay a hole.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  unsigned seed = 1;
  for (const auto& [offset, length] : pieces) {
    // A new seed for each piece gives it different bytes, so data copied to another piece's place
    // would be noticed.
    const TBytes piece = RandomBytes(length, seed++);
    std::copy(piece.begin(), piece.end(), contents.begin() + static_cast<std::ptrdiff_t>(offset));
    EXPECT_EQ(::pwrite(fd, piece.data(), length, static_cast<off_t>(offset)),
              static_cast<ssize_t>(length));
  }
  ::close(fd);
  return contents;
}

std::uint64_t BytesOnDisk(const char* name) {
  struct stat st;
  EXPECT_EQ(::stat(name, &st), 0);
  // On Linux st_blocks counts units of 512 bytes, whatever block size the file system uses.
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

TEST(PosixCopyWholeFile, HolesStayHoles) {
  TTempDir dir;
  constexpr std::size_t MiB = 1 << 20;
  // Data at the very start, at an offset off any block boundary, and in the last five bytes, about
  // 364 KiB of the 24 MiB.
  const TBytes contents = MakeSparse(
      "sparse", 24 * MiB, {{0, 64 << 10}, {10 * MiB + 123, 300 << 10}, {24 * MiB - 5, 5}});
  DORNVEX_NEED(BytesOnDisk("sparse") <= 4 * MiB, "a temporary folder that keeps holes in files");

  EXPECT_EQ(files.CopyWholeFile("sparse", "copy").ErrorCode, 0);
  EXPECT_EQ(ReadFile("copy"), contents);
  // The spare MiB allows for blocks being laid out differently; a copy with its holes filled would
  // take about 24 MiB.
  EXPECT_LE(BytesOnDisk("copy"), BytesOnDisk("sparse") + MiB);
}

// Chunks far smaller than the data, with boundaries that fall anywhere in a data range: every
// byte is copied once, in its place, holes or not.
TEST(PosixCopyContents, ChunksCoverEveryDataRange) {
  TTempDir dir;
  const TBytes contents =
      MakeSparse("source", 5 << 20, {{1, 700 << 10}, {2 << 20, 1 << 20}, {(5 << 20) - 1, 1}});
  WriteFile("dense", RandomBytes(3 << 20, 7));
  for (const char* name : {"source", "dense"}) {
    SCOPED_TRACE(name);
    const int from = ::open(name, O_RDONLY | O_CLOEXEC);
    const int to = ::open("copy", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // 100,003 is no multiple of a block size, so chunk ends drift across block boundaries; the 3
    // MiB of dense need at least 32 chunks, the last one partial.
    EXPECT_EQ(CopyContents(from, to, 100'003), 0);
    ::close(from);
    ::close(to);
    EXPECT_EQ(ReadFile("copy"), ReadFile(name));
  }
  EXPECT_EQ(ReadFile("source"), contents);
}

TEST(TPosixFileRoutines, NoDescriptorOutlivesACall) {
  TTempDir dir;
  // Listing the folder may open a descriptor of its own, but it does so in both counts and cancels
  // out.
  const auto openDescriptors = [] { return EntriesIn("/proc/self/fd"); };
  WriteFile("target", {1, 2, 3});
  WriteFile("readonly", {1});
  MakeReadOnly("readonly");
  const std::size_t before = openDescriptors();

  {
    // Nobody else holds the lock, so no wait is needed; it is held until the end of this block,
    // while the file is opened both ways.
    const auto lock = files.LockForPatching("target", std::chrono::milliseconds(0));
    auto file = files.OpenExistingShared("target");
    file->Close();
    files.OpenForReading("target")->Close();
  }
  // Refused calls count too: a descriptor opened before the refusal has to be closed on the way
  // out.
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("readonly"); }), 5);
  EXPECT_EQ(files.CopyWholeFile("target", "copy").ErrorCode, 0);
  EXPECT_EQ(files.CopyWholeFile("target", "readonly").ErrorCode, 5);
  { auto dropped = files.OpenExistingShared("target"); }  // closed quietly by its destructor
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
