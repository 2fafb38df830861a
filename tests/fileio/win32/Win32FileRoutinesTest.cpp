// What only the Windows file routines have to get right: sharing with other programs, the
// read-only attribute, names beyond ASCII, handles.
#include <gtest/gtest.h>
#include <windows.h>

#include "FileErrorOf.h"
#include "FileRoutines.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TFileRoutines& files = PlatformFileRoutines();

// Another program's handle on a file, closed with the object.
class THeldFile {
 public:
  THeldFile(const wchar_t* name, DWORD access, DWORD sharing)
      : FHandle(CreateFileW(name, access, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(FHandle, INVALID_HANDLE_VALUE) << GetLastError();
  }
  ~THeldFile() { CloseHandle(FHandle); }
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;

 private:
  HANDLE FHandle;
};

void SetReadOnly(const wchar_t* name) {
  ASSERT_TRUE(SetFileAttributesW(name, FILE_ATTRIBUTE_READONLY)) << GetLastError();
}

TEST(Win32OpenExistingShared, TheGameRunningHoldsItWithoutWriteSharing) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    THeldFile game(L"kvz.exe", access, FILE_SHARE_READ);
    const EFileSystemError error = ErrorOf([] { files.OpenExistingShared("kvz.exe"); });
    EXPECT_EQ(error.ErrorCode(), ERROR_SHARING_VIOLATION);
    EXPECT_STREQ(error.what(), "I/O error 32");
  }
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{1, 2, 3}));
}

TEST(Win32FileRoutines, TheReadOnlyAttributeRefusesWritingAndReplacing) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  WriteFile("kvz.bak", {4});
  SetReadOnly(L"kvz.exe");
  const EFileSystemError error = ErrorOf([] { files.OpenExistingShared("kvz.exe"); });
  EXPECT_EQ(error.ErrorCode(), ERROR_ACCESS_DENIED);

  // Copying from a read-only file is fine; copying over one is not.
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "copy").ErrorCode, 0);
  SetReadOnly(L"kvz.bak");
  EXPECT_EQ(files.CopyWholeFile("copy", "kvz.bak").ErrorCode, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFile("kvz.bak"), TBytes{4});
  EXPECT_EQ(EntriesIn("."), 3u);
}

TEST(Win32CopyWholeFile, AFailedReplaceLeavesNoTemporaryFile) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  WriteFile("kvz.bak", {4});
  {
    // Open without delete sharing: nothing may be moved over it meanwhile.
    THeldFile reader(L"kvz.bak", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  }
  EXPECT_EQ(ReadFile("kvz.bak"), TBytes{4});
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "no such folder/kvz.bak").ErrorCode,
            ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(EntriesIn("."), 2u);
}

TEST(Win32FileRoutines, NamesTravelAsUtf8) {
  TTempDir dir;
  const std::string game = "Spiel \xC3\xBC\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC.exe";  // ü € 日本
  const std::wstring wideGame = L"Spiel \u00FC\u20AC \u65E5\u672C.exe";
  WriteFile(wideGame, {1, 2, 3});

  EXPECT_TRUE(files.FileExists(game));
  auto file = files.OpenExistingShared(game);
  file->Seek(1);
  EXPECT_EQ(file->WriteByte(9), 1u);
  file->Close();
  EXPECT_EQ(files.CopyWholeFile(game, game + ".bak").ErrorCode, 0);
  EXPECT_EQ(ReadFile(wideGame + L".bak"), (TBytes{1, 9, 3}));

  const std::string notUtf8 = "kvz\xFF.exe";
  EXPECT_FALSE(files.FileExists(notUtf8));
  EXPECT_EQ(ErrorOf([&] { files.OpenExistingShared(notUtf8); }).ErrorCode(), ERROR_INVALID_NAME);
  EXPECT_EQ(files.CopyWholeFile(game, notUtf8).ErrorCode, ERROR_INVALID_NAME);
  EXPECT_EQ(EntriesIn("."), 2u);
}

TEST(Win32CopyWholeFile, RemovesOnlyItsOwnLeftovers) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  // What a killed copy to either name leaves (a backup, a restore's copy of the game), and
  // names that only look like it.
  const char* leftovers[] = {"kvz.bak.0123abcd.tmp", "kvz.exe.89abcdef.tmp"};
  for (const char* leftover : leftovers) WriteFile(leftover, {9});
  for (const char* other :
       {"kvz.bak.0123abc.tmp", "kvz.bak.0123abcdx.tmp", "kvz.exe.0123ABCD.tmp", "kvz.bak.tmp"}) {
    WriteFile(other, {8});
  }
  fs::create_directory("kvz.bak.89abcdef.tmp");

  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  for (const char* leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  EXPECT_TRUE(fs::is_directory("kvz.bak.89abcdef.tmp"));
  EXPECT_EQ(EntriesIn("."), 2u + 4u + 1u);
}

TEST(Win32CopyWholeFile, TheBackupKeepsTheTimeStamp) {
  TTempDir dir;
  WriteFile("kvz.exe", RandomBytes(100));
  const auto stamp = fs::file_time_type(fs::last_write_time("kvz.exe") - std::chrono::hours(240));
  fs::last_write_time("kvz.exe", stamp);
  EXPECT_EQ(files.CopyWholeFile("kvz.exe", "kvz.bak").ErrorCode, 0);
  EXPECT_EQ(fs::last_write_time("kvz.bak"), stamp);
}

TEST(Win32FileRoutines, NoHandleOutlivesACall) {
  TTempDir dir;
  WriteFile("target", {1, 2, 3});
  WriteFile("readonly", {1});
  SetReadOnly(L"readonly");
  const auto handles = [] {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
  };
  files.OpenExistingShared("target")->Close();  // any handles the first call keeps for good
  const DWORD before = handles();

  files.OpenExistingShared("target")->Close();
  ErrorOf([] { files.OpenExistingShared("readonly"); });
  EXPECT_EQ(files.CopyWholeFile("target", "copy").ErrorCode, 0);
  EXPECT_EQ(files.CopyWholeFile("target", "readonly").ErrorCode, ERROR_ACCESS_DENIED);
  EXPECT_EQ(files.CopyWholeFile("missing", "copy").ErrorCode, ERROR_FILE_NOT_FOUND);
  { auto dropped = files.OpenExistingShared("target"); }  // closed quietly by its destructor
  EXPECT_EQ(handles(), before);
}

}  // namespace
