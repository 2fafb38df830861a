// What only the POSIX file routines have to get right: errno translation, FIFOs and links,
// permission bits, descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Accounts.h"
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

// Read from the account files themselves: root is in every /etc/passwd, and a number no account
// has is told as a number, with no groups.
TEST(PosixAccounts, NamesAndGroupsComeFromTheAccountFiles) {
  EXPECT_EQ(UserName(0), "root");
  const std::vector<gid_t> groups = GroupsOf(0);
  EXPECT_NE(std::find(groups.begin(), groups.end(), gid_t{0}), groups.end());
  constexpr uid_t Unknown = 4'000'000'123u;
  EXPECT_EQ(UserName(Unknown), std::nullopt);
  EXPECT_EQ(UserShown(Unknown), "user 4000000123");
  EXPECT_TRUE(GroupsOf(Unknown).empty());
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

void Copy(const char* from, const char* to, TDestinationLink link = TDestinationLink::Replace) {
  files.OpenForReading(from)->CopyTo(to, link);
}

struct stat StatOf(const char* name) {
  struct stat st {};
  EXPECT_EQ(::lstat(name, &st), 0) << name;
  return st;
}

TEST(PosixCopyTo, CopiesPermissionBitsButNoSetIdBits) {
  TTempDir dir;
  WriteFile("source", {1, 2, 3});
  ::chmod("source", 0604);
  Copy("source", "copy");
  EXPECT_EQ(StatOf("copy").st_mode & 07777, 0604u);
  ::chmod("source", 06755);
  Copy("source", "copy");
  EXPECT_EQ(StatOf("copy").st_mode & 07777, 0755u);
}

// The fixed temporary names are found without listing the folder; other programs' names, near
// misses and anything but regular files stay, and so does every other folder.
TEST(PosixCopyTo, RemovesOnlyItsOwnLeftoversInItsOwnFolder) {
  TTempDir dir;
  WriteFile("source", {1, 2, 3});
  WriteFile(".copy.dornvex-000000", {9});
  const char* others[] = {".copy.Ab12Cd",          ".copy.keep99",          ".copy.dornvex-Ab12C",
                          ".copy.dornvex-Ab12Cd7", ".copy.dornvex-Ab_2Cd",  "copy.dornvex-Ab12Cd",
                          ".other.dornvex-000000", ".copy.dornvex-Ab12Cd~", "source"};
  for (const char* name : others) {
    if (!fs::exists(name)) WriteFile(name, {8});
  }
  fs::create_directory("sub");
  WriteFile("sub/.copy.dornvex-000000", {9});

  Copy("source", "copy");
  EXPECT_FALSE(fs::exists(".copy.dornvex-000000"));
  for (const char* name : others) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_TRUE(fs::exists("sub/.copy.dornvex-000000"));
  EXPECT_EQ(ReadFile("copy"), (TBytes{1, 2, 3}));

  // Under the fixed name a link, a folder or a FIFO stays, and the copy goes by another name.
  for (const char* kind : {"link", "folder", "fifo"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(".copy.dornvex-000000");
    const std::string what = kind;
    if (what == "link") fs::create_symlink("source", ".copy.dornvex-000000");
    if (what == "folder") fs::create_directory(".copy.dornvex-000000");
    if (what == "fifo") {
      ASSERT_EQ(::mkfifo(".copy.dornvex-000000", 0600), 0);
    }
    Copy("source", "copy");
    EXPECT_TRUE(fs::exists(fs::symlink_status(".copy.dornvex-000000")));
    EXPECT_EQ(EntriesIn("."), std::size(others) + 3u);
  }
}

TEST(PosixCopyTo, RemovesTheLeftoversOfCopiesToEitherName) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  // A killed restore's copy of the game, a killed patch's backup.
  for (const char* name : {".kvz.exe.dornvex-000000", ".kvz.bak.dornvex-000000"}) {
    WriteFile(name, {9});
  }
  Copy("kvz.exe", "kvz.bak");
  EXPECT_EQ(EntriesIn("."), 2u);
  WriteFile(".kvz.bak.dornvex-000000", {9});
  Copy("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted);
  EXPECT_EQ(EntriesIn("."), 2u);
}

TEST(PosixCopyTo, ARestoredGameKeepsItsPermissionsABackupTakesItsSources) {
  TTempDir dir;
  WriteFile("kvz.bak", {1, 2, 3});
  WriteFile("kvz.exe", {4});
  ::chmod("kvz.bak", 0644);
  ::chmod("kvz.exe", 0750);
  Copy("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted);
  EXPECT_EQ(StatOf("kvz.exe").st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{1, 2, 3}));
  Copy("kvz.exe", "kvz.bak");
  EXPECT_EQ(StatOf("kvz.bak").st_mode & 07777, 0750u);
}

// As after "sudo dornvex-cli restore": root replaces the player's (here: nobody's) file, which
// stays the player's; and root's backup of it is the player's too, not root's nor that of
// whoever owned the old backup.
TEST(PosixCopyTo, RootsCopiesKeepTheirOwners) {
  DORNVEX_NEED(::geteuid() == 0, "root, to give a file to another user");
  TTempDir dir;
  constexpr uid_t Nobody = 65534;
  WriteFile("kvz.bak", {1, 2, 3});
  WriteFile("kvz.exe", {4});
  ::chmod("kvz.exe", 0750);
  ASSERT_EQ(::chown("kvz.exe", Nobody, Nobody), 0);
  Copy("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted);
  const struct stat game = StatOf("kvz.exe");
  EXPECT_EQ(std::pair(game.st_uid, game.st_gid), std::pair(Nobody, gid_t{Nobody}));
  EXPECT_EQ(game.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{1, 2, 3}));

  ::chmod("kvz.exe", 0600);
  ASSERT_EQ(::chown("kvz.bak", 1, 1), 0);
  Copy("kvz.exe", "kvz.bak");
  const struct stat backup = StatOf("kvz.bak");
  EXPECT_EQ(std::pair(backup.st_uid, backup.st_gid), std::pair(Nobody, gid_t{Nobody}));
  EXPECT_EQ(backup.st_mode & 07777, 0600u);
}

// A folder's default ACL would give a new file entries its source never had: the copy carries
// exactly its source's ACL, or none.
TEST(PosixCopyTo, ACopyHasItsSourcesAclAndNoOther) {
  TTempDir dir;
  fs::create_directory("game");
  WriteFile("game/kvz.exe", {1, 2, 3});
  ::chmod("game/kvz.exe", 0640);
  const bool acls = std::system("setfacl -d -m u:65534:rw game 2>/dev/null") == 0;
  DORNVEX_NEED(acls, "setfacl and a temporary folder that keeps ACLs");
  const auto named = [](const char* name) {
    const std::string command = std::string("getfacl -cp ") + name + " | grep -q '^user:[^:]'";
    return std::system(command.c_str()) == 0;
  };
  Copy("game/kvz.exe", "game/kvz.bak");
  EXPECT_FALSE(named("game/kvz.bak"));
  EXPECT_EQ(StatOf("game/kvz.bak").st_mode & 0777, 0640u);
  // A source's own entries go with it.
  ASSERT_EQ(std::system("setfacl -m u:65534:--- game/kvz.exe"), 0);
  Copy("game/kvz.exe", "game/kvz.bak");
  EXPECT_TRUE(named("game/kvz.bak"));
}

// The player's own link is followed where the copy is to replace the game's file; where it is to
// replace the backup, the link itself gives way and what it led to stays as it was. A chain is
// followed hop by hop, through links in the folders on the way too.
TEST(PosixCopyTo, ALinkIsFollowedOrReplacedAsAsked) {
  TTempDir dir;
  fs::create_directories("elsewhere/deep");
  fs::create_directory_symlink("deep", "elsewhere/shortcut");
  WriteFile("elsewhere/deep/game.exe", {1, 2, 3});
  fs::create_symlink("shortcut/game.exe", "elsewhere/hop");
  fs::create_symlink("elsewhere/hop", "kvz.exe");
  WriteFile("kvz.bak", {4, 5});
  Copy("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted);
  EXPECT_TRUE(fs::is_symlink("kvz.exe"));
  EXPECT_TRUE(fs::is_symlink("elsewhere/hop"));
  EXPECT_EQ(ReadFile("elsewhere/deep/game.exe"), (TBytes{4, 5}));
  EXPECT_EQ(EntriesIn("elsewhere/deep"), 1u);
  EXPECT_EQ(EntriesIn("."), 3u);

  WriteFile("elsewhere/other", {6});
  fs::remove("kvz.bak");
  fs::create_symlink("elsewhere/other", "kvz.bak");
  Copy("kvz.exe", "kvz.bak");
  EXPECT_FALSE(fs::is_symlink("kvz.bak"));
  EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{4, 5}));
  EXPECT_EQ(ReadFile("elsewhere/other"), (TBytes{6}));
}

// Where the file system keeps case (as here), KVZ.EXE is another file than kvz.exe, and a
// KVZ.BAK beside the game is not its backup.
TEST(PosixNames, CaseVariantsAreOtherFilesWhereCaseIsKept) {
  TTempDir dir;
  WriteFile("KVZ.EXE", {1, 2, 3});
  EXPECT_FALSE(files.FileExists("kvz.exe"));
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("kvz.exe"); }), 2);
  WriteFile("kvz.exe", {6});
  WriteFile("KVZ.BAK", {9});
  Copy("kvz.exe", "kvz.bak");
  EXPECT_EQ(ReadFile("kvz.bak"), TBytes{6});
  EXPECT_EQ(ReadFile("KVZ.BAK"), TBytes{9});
  EXPECT_EQ(ReadFile("KVZ.EXE"), (TBytes{1, 2, 3}));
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

TEST(PosixCopyTo, HolesStayHoles) {
  TTempDir dir;
  constexpr std::size_t MiB = 1 << 20;
  const TBytes contents = MakeSparse(
      "sparse", 24 * MiB, {{0, 64 << 10}, {10 * MiB + 123, 300 << 10}, {24 * MiB - 5, 5}});
  DORNVEX_NEED(BytesOnDisk("sparse") <= 4 * MiB, "a temporary folder that keeps holes in files");

  Copy("sparse", "copy");
  EXPECT_EQ(ReadFile("copy"), contents);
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
  const auto openDescriptors = [] { return EntriesIn("/proc/self/fd"); };
  WriteFile("target", {1, 2, 3});
  WriteFile("readonly", {1});
  MakeReadOnly("readonly");
  const std::size_t before = openDescriptors();

  {
    const TPatchTarget game = files.OpenForPatching("target", std::chrono::milliseconds(0));
    game.File->CopyTo("copy", TDestinationLink::Replace);
    game.File->Close();
    files.OpenForReading("target")->Close();
  }
  EXPECT_EQ(CodeOf([] { files.OpenExistingShared("readonly"); }), 5);
  EXPECT_EQ(CodeOf([] { Copy("target", "readonly"); }), 5);
  { auto dropped = files.OpenExistingShared("target"); }  // closed quietly by its destructor
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
