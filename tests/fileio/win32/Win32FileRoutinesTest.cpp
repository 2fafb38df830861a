// What only the Windows file routines have to get right: sharing with other programs, the
// read-only attribute, names beyond ASCII, handles; and the game's folder as other users and
// odd disks leave it: links, devices, pipes, other programs' temporary files, a lock held by
// another process.
//
// Under Wine the links are made from the Linux side, as a player or another user would make
// them there: Wine shows a link by what it leads to (a file, a folder, a device), follows it
// even when asked not to, and makes none itself (CreateSymbolicLinkW does nothing, and junctions
// are refused); the routines tell it by the resolved name Wine gives the opened file. The cases
// check that nothing outside the game's folder changes either way.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FileErrorOf.h"
#include "FileRoutines.h"
#include "MachineNeeds.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

TFileRoutines& files = PlatformFileRoutines();

// What a copy of `from` over `to` raised, as the commands make it: from the file opened once.
struct TCopied {
  int ErrorCode = 0;
  std::string ErrorText;
  bool Refused = false;
};
TCopied Copy(const std::string& from, const std::string& to,
             TDestinationLink link = TDestinationLink::Replace) {
  try {
    files.OpenForReading(from)->CopyTo(to, link);
    return {};
  } catch (const ERefusedFile& e) {
    return {e.ErrorCode(), e.what(), true};
  } catch (const EFileSystemError& e) {
    return {e.ErrorCode(), e.what(), false};
  }
}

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

// Wine's own export, which names a file as Linux does; absent on Windows.
using TUnixNameFunction = char*(CDECL*)(LPCWSTR);
TUnixNameFunction WineUnixName() {
  return reinterpret_cast<TUnixNameFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

bool UnderWine() {
  return WineUnixName() != nullptr;
}

std::string UnixPath(const fs::path& path) {
  char* name = WineUnixName()(fs::absolute(path).c_str());
  if (!name) return {};
  std::string unix(name);
  HeapFree(GetProcessHeap(), 0, name);
  return unix;
}

// Runs a shell script on the Linux side of Wine, with `args` as $0, $1, ...; true once it has
// succeeded. Wine gives no handle to wait on for a Linux program, so the script leaves a mark
// (outside the game's folder) when done.
bool RunOnLinux(const std::string& script, std::vector<std::string> args) {
  static int runs = 0;
  const fs::path mark =
      fs::temp_directory_path() /
      ("dornvex-linux-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs));
  args.push_back(UnixPath(mark));
  std::string command =
      "/bin/sh -c \"" + script + " && : > \\\"$" + std::to_string(args.size() - 1) + "\\\"\"";
  for (const std::string& arg : args) command += " \"" + arg + "\"";
  std::wstring wide(command.begin(), command.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int wait = 0; wait < 500 && !fs::exists(mark); ++wait) Sleep(20);
  std::error_code ignored;
  return fs::remove(mark, ignored);
}

// A symbolic link, made as the player would make it: from Linux under Wine (`target` a Linux
// path there, else a Windows one), with CreateSymbolicLinkW on Windows (which needs the
// developer mode or the privilege to make links).
bool MakeLink(const fs::path& link, const std::string& target, bool toFolder = false) {
  if (UnderWine()) return RunOnLinux("ln -s -- \\\"$0\\\" \\\"$1\\\"", {target, UnixPath(link)});
  const std::wstring wideTarget(target.begin(), target.end());
  return CreateSymbolicLinkW(
      link.c_str(), wideTarget.c_str(),
      (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

// Removes from Linux, before the test's folder goes, what a case made there under these names
// in the current folder: Wine takes a link to a folder for the folder itself, and the removal of
// the test's folder would not finish.
class TMadeOnLinux {
 public:
  explicit TMadeOnLinux(std::initializer_list<const char*> names) {
    if (!UnderWine()) return;
    for (const char* name : names) FNames.push_back(UnixPath(name));
  }
  ~TMadeOnLinux() {
    for (const std::string& name : FNames) RunOnLinux("rm -f -- \\\"$0\\\"", {name});
  }
  TMadeOnLinux(const TMadeOnLinux&) = delete;
  TMadeOnLinux& operator=(const TMadeOnLinux&) = delete;

 private:
  std::vector<std::string> FNames;
};

// Where a link made by MakeLink leads to `path`.
std::string LinkTarget(const fs::path& path) {
  return UnderWine() ? UnixPath(path) : fs::absolute(path).string();
}

// A second instance holding the game's patch lock in the current folder, in a process of its
// own (LockHolder.cpp): it lets go when ended or killed.
class TOtherInstance {
 public:
  TOtherInstance() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command =
        L"\"" + (fs::path(self).parent_path() / L"fileio_lock_holder.exe").wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &FInput, &inherit, 0) ||
        !CreatePipe(&FOutput, &childOutput, &inherit, 0)) {
      ADD_FAILURE() << "CreatePipe: " << GetLastError();
      return;
    }
    SetHandleInformation(FInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(FOutput, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) {
      ADD_FAILURE() << "CreateProcess: " << GetLastError();
      return;
    }
    CloseHandle(process.hThread);
    FProcess = process.hProcess;
    // "held", or the end of its output if it could not take the lock.
    char said[5] = {};
    DWORD read = 0, total = 0;
    while (total < 4 && ReadFile(FOutput, said + total, 4 - total, &read, nullptr) && read > 0) {
      total += read;
    }
    FHeld = std::string(said) == "held";
    EXPECT_TRUE(FHeld) << "the other instance did not get the lock";
  }
  ~TOtherInstance() {
    if (FProcess) TerminateProcess(FProcess, 1);
    End();
  }
  TOtherInstance(const TOtherInstance&) = delete;
  TOtherInstance& operator=(const TOtherInstance&) = delete;

  // Lets the instance end by itself, giving the lock back.
  void End() {
    if (FInput) CloseHandle(std::exchange(FInput, nullptr));
    Wait();
  }
  // Kills it, as a user ending it in the task manager would: it gives back nothing itself.
  void Kill() {
    TerminateProcess(FProcess, 1);
    Wait();
  }

 private:
  void Wait() {
    if (!FProcess) return;
    WaitForSingleObject(FProcess, 10000);
    CloseHandle(std::exchange(FProcess, nullptr));
    if (FOutput) CloseHandle(std::exchange(FOutput, nullptr));
  }

  HANDLE FProcess = nullptr;
  HANDLE FInput = nullptr;
  HANDLE FOutput = nullptr;
  bool FHeld = false;
};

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
  EXPECT_EQ(Copy("kvz.exe", "copy").ErrorCode, 0);
  SetReadOnly(L"kvz.bak");
  EXPECT_EQ(Copy("copy", "kvz.bak").ErrorCode, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFile("kvz.bak"), TBytes{4});
  EXPECT_EQ(EntriesIn("."), 3u);
}

TEST(Win32CopyTo, AFailedReplaceLeavesNoTemporaryFile) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  WriteFile("kvz.bak", {4});
  {
    // Open without delete sharing: nothing may be moved over it meanwhile.
    THeldFile reader(L"kvz.bak", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(Copy("kvz.exe", "kvz.bak").ErrorCode, 0);
  }
  EXPECT_EQ(ReadFile("kvz.bak"), TBytes{4});
  EXPECT_EQ(Copy("kvz.exe", "no such folder/kvz.bak").ErrorCode, ERROR_PATH_NOT_FOUND);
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
  EXPECT_EQ(Copy(game, game + ".bak").ErrorCode, 0);
  EXPECT_EQ(ReadFile(wideGame + L".bak"), (TBytes{1, 9, 3}));

  const std::string notUtf8 = "kvz\xFF.exe";
  EXPECT_FALSE(files.FileExists(notUtf8));
  EXPECT_EQ(ErrorOf([&] { files.OpenExistingShared(notUtf8); }).ErrorCode(), ERROR_INVALID_NAME);
  EXPECT_EQ(Copy(game, notUtf8).ErrorCode, ERROR_INVALID_NAME);
  EXPECT_EQ(EntriesIn("."), 2u);
}

TEST(Win32CopyTo, TheBackupKeepsTheTimeStamp) {
  TTempDir dir;
  WriteFile("kvz.exe", RandomBytes(100));
  const auto stamp = fs::file_time_type(fs::last_write_time("kvz.exe") - std::chrono::hours(240));
  fs::last_write_time("kvz.exe", stamp);
  EXPECT_EQ(Copy("kvz.exe", "kvz.bak").ErrorCode, 0);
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
  EXPECT_EQ(Copy("target", "copy").ErrorCode, 0);
  EXPECT_EQ(Copy("target", "readonly").ErrorCode, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Copy("missing", "copy").ErrorCode, ERROR_FILE_NOT_FOUND);
  { auto dropped = files.OpenExistingShared("target"); }  // closed quietly by its destructor
  EXPECT_EQ(handles(), before);
}

// The backup is readable by nobody who could not read the game: it is made with the game's
// access list, protected from what the folder would hand down. Under Wine the list stands for
// the permission bits, which Wine maps back only in part: the owner's entry gives the group the
// owner's bits too, so only what others may do is the game's.
TEST(Win32CopyTo, TheCopyIsNoMoreReadableThanTheSource) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  WriteFile("kvz.bak", {4});
  if (UnderWine()) {
    ASSERT_TRUE(RunOnLinux("chmod 0600 -- \\\"$0\\\"", {UnixPath("kvz.exe")}));
    EXPECT_EQ(Copy("kvz.exe", "kvz.bak").ErrorCode, 0);
    EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{1, 2, 3}));
    EXPECT_TRUE(RunOnLinux("[ -z \\\"$(find \\\"$0\\\" -perm /007)\\\" ]", {UnixPath("kvz.bak")}))
        << "others may read the backup of a game only its owner may read";
    return;
  }
  const auto dacl = [](const wchar_t* name) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &acl, nullptr, &descriptor),
              DWORD{ERROR_SUCCESS});
    wchar_t* text = nullptr;
    EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring wide = text ? text : L"";
    LocalFree(text);
    LocalFree(descriptor);
    return std::string(wide.begin(), wide.end());
  };
  // Only the owner, nothing handed down.
  EXPLICIT_ACCESSW owner{};
  BuildExplicitAccessWithNameW(&owner, const_cast<wchar_t*>(L"CURRENT_USER"), GENERIC_ALL,
                               SET_ACCESS, NO_INHERITANCE);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &owner, nullptr, &acl), DWORD{ERROR_SUCCESS});
  ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(L"kvz.exe"), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr),
            DWORD{ERROR_SUCCESS});
  LocalFree(acl);
  EXPECT_EQ(Copy("kvz.exe", "kvz.bak").ErrorCode, 0);
  EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{1, 2, 3}));
  EXPECT_EQ(dacl(L"kvz.bak"), dacl(L"kvz.exe"));
  EXPECT_EQ(dacl(L"kvz.bak").find(";WD)"), std::string::npos) << dacl(L"kvz.bak");
}

// Under the backup's name, whatever is there: a link is replaced by the backup itself and what
// it leads to stays as it was; what cannot be replaced by a file is refused, nothing changed.
TEST(Win32GameFolder, TheBackupNeverGoesThroughWhatHasItsName) {
  struct TCase {
    const char* What;
    bool WineOnly;  // made with Linux's own tools
    bool (*Make)(const fs::path& outside);
    int Code;        // of the copy to kvz.bak
    int CodeOnWine;  // where Wine replaces no link to anything but a file, nor removes one
  };
  const TCase cases[] = {
      {"a link to a file elsewhere", false,
       [](const fs::path& outside) { return MakeLink("kvz.bak", LinkTarget(outside / "secret")); },
       0, 0},
      {"a link to a file yet to be made elsewhere", false,
       [](const fs::path& outside) {
         return MakeLink("kvz.bak", LinkTarget(outside / "authorized_keys"));
       },
       0, 0},
      {"a link to a folder elsewhere", false,
       [](const fs::path& outside) { return MakeLink("kvz.bak", LinkTarget(outside), true); }, 0,
       ERROR_ACCESS_DENIED},
      {"a link to a device", true, [](const fs::path&) { return MakeLink("kvz.bak", "/dev/zero"); },
       0, ERROR_ACCESS_DENIED},
      {"a FIFO", true,
       [](const fs::path&) { return RunOnLinux("mkfifo -- \\\"$0\\\"", {UnixPath("kvz.bak")}); }, 0,
       ERROR_ACCESS_DENIED},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.WineOnly && !UnderWine()) continue;
    TTempDir dir;
    const TMadeOnLinux cleanUp{"kvz.bak"};
    const TBytes game = RandomBytes(1000);
    WriteFile("kvz.exe", game);
    fs::create_directory("outside");
    WriteFile("outside/secret", {1, 2, 3});
    fs::create_directory("outside/folder");
    const fs::path outside = fs::absolute("outside");
    const auto before = Snapshot(outside);
    if (!c.Make(outside)) {
      DORNVEX_NEED(false, SymbolicLinks);
    }

    const TCopied copy = Copy("kvz.exe", "kvz.bak");
    const int expected = UnderWine() ? c.CodeOnWine : c.Code;
    EXPECT_EQ(copy.ErrorCode, expected) << copy.ErrorText;
    if (expected == 0) {
      EXPECT_EQ(files.Examine("kvz.bak").Kind, TFileInfo::TKind::File);
      EXPECT_EQ(ReadFile("kvz.bak"), game);
    } else {
      EXPECT_NE(files.Examine("kvz.bak").Kind, TFileInfo::TKind::File);
      EXPECT_TRUE(copy.Refused);
      EXPECT_TRUE(copy.ErrorText.starts_with("kvz.bak in ")) << copy.ErrorText;
    }
    EXPECT_EQ(Snapshot(outside), before);
    EXPECT_EQ(ReadFile("kvz.exe"), game);
    EXPECT_EQ(EntriesIn("."), 3u) << "no temporary file may be left behind";
  }
}

// A device or FIFO under the game's name is never opened for its data, written or replaced,
// not even by a forced restore. Wine alone makes these (from Linux): Windows keeps no device or
// FIFO among a folder's files.
TEST(Win32GameFolder, NoDeviceOrFifoIsTakenForTheGame) {
  if (!UnderWine()) GTEST_SKIP() << "Windows keeps no devices or FIFOs among files";
  const std::pair<const char*, const char*> cases[] = {
      {"a link to a device", "ln -s /dev/zero -- \\\"$0\\\""},
      {"a FIFO", "mkfifo -- \\\"$0\\\""},
  };
  for (const auto& [what, script] : cases) {
    SCOPED_TRACE(what);
    TTempDir dir;
    const TMadeOnLinux cleanUp{"kvz.exe"};
    WriteFile("kvz.bak", {4, 5, 6});
    ASSERT_TRUE(RunOnLinux(script, {UnixPath("kvz.exe")}));

    EXPECT_FALSE(files.FileExists("kvz.exe"));
    EXPECT_EQ(files.Examine("kvz.exe").Kind, TFileInfo::TKind::NotAFile);
    EXPECT_EQ(CodeOf([] { files.OpenExistingShared("kvz.exe"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CodeOf([] { files.OpenForReading("kvz.exe"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Copy("kvz.exe", "kvz.bak").ErrorCode, ERROR_ACCESS_DENIED);
    const TCopied restore = Copy("kvz.bak", "kvz.exe");
    EXPECT_EQ(restore.ErrorCode, ERROR_ACCESS_DENIED);
    EXPECT_NE(restore.ErrorText.find("is not a file"), std::string::npos) << restore.ErrorText;
    EXPECT_EQ(files.Examine("kvz.exe").Kind, TFileInfo::TKind::NotAFile);
    EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{4, 5, 6}));
    EXPECT_EQ(EntriesIn("."), 2u);
  }
}

// A game installed elsewhere and linked into the folder by the player is patched where it is.
// Under Wine nobody can tell who made a Unix link, so none is followed: the link is refused by
// name, and nothing it leads to is read or written.
TEST(Win32GameFolder, APlayersOwnLinkToTheGameIsFollowedWhereItsMakerIsKnown) {
  TTempDir dir;
  const TMadeOnLinux cleanUp{"kvz.exe"};
  fs::create_directory("install");
  WriteFile("install/game.exe", {1, 2, 3, 4});
  if (!MakeLink("kvz.exe", LinkTarget("install/game.exe"))) {
    DORNVEX_NEED(false, SymbolicLinks);
  }
  EXPECT_TRUE(files.FileExists("kvz.exe"));
  if (UnderWine()) {
    EXPECT_EQ(files.Examine("kvz.exe").Link, TFileInfo::TLink::Refused);
    const EFileSystemError error = ErrorOf([] { files.OpenExistingShared("kvz.exe"); });
    EXPECT_EQ(error.ErrorCode(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::string(error.what()).starts_with("kvz.exe in ")) << error.what();
    EXPECT_NE(std::string(error.what()).find("is a link"), std::string::npos) << error.what();
    EXPECT_EQ(CodeOf([] { files.OpenForReading("kvz.exe"); }), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile("install/game.exe"), (TBytes{1, 2, 3, 4}));
    EXPECT_EQ(EntriesIn("install"), 1u);
    EXPECT_EQ(EntriesIn("."), 2u);
    return;
  }
  EXPECT_EQ(files.Examine("kvz.exe").Link, TFileInfo::TLink::Followed);
  auto game = files.OpenExistingShared("kvz.exe");
  game->CopyTo("kvz.bak", TDestinationLink::Replace);
  game->Seek(1);
  EXPECT_EQ(game->WriteByte(9), 1u);
  game->Close();
  EXPECT_EQ(ReadFile("install/game.exe"), (TBytes{1, 9, 3, 4}));
  EXPECT_EQ(ReadFile("kvz.bak"), (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(EntriesIn("install"), 1u);
}

// Lets everyone add and remove the folder's entries: 0777 from Linux under Wine (which shows the
// mode as an access list), an entry for Everyone in the access list on Windows.
bool LetOthersWrite(const fs::path& folder) {
  if (UnderWine()) return RunOnLinux("chmod 0777 -- \\\"$0\\\"", {UnixPath(folder)});
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring name = fs::absolute(folder).wstring();
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &current, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  EXPLICIT_ACCESSW change{};
  BuildExplicitAccessWithNameW(&change, const_cast<wchar_t*>(L"EVERYONE"),
                               FILE_ADD_FILE | FILE_DELETE_CHILD, GRANT_ACCESS, NO_INHERITANCE);
  PACL changed = nullptr;
  const bool done = SetEntriesInAclW(1, &change, current, &changed) == ERROR_SUCCESS &&
                    SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, changed,
                                          nullptr) == ERROR_SUCCESS;
  LocalFree(changed);
  LocalFree(descriptor);
  return done;
}

// A game file with another name elsewhere (a hard link) is the player's own where nobody else
// may change the folder; in a folder others may change it may be another user's second name for
// a private file of the player's, and is refused by name, nothing read or written.
TEST(Win32GameFolder, AHardLinkedGameIsOpenedOnlyWhereNobodyElseWrites) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "others may write the folder" : "nobody else may write the folder");
    TTempDir dir;
    fs::create_directory("game");
    fs::create_directory("private");
    WriteFile("private/secret", {1, 2, 3});
    ASSERT_TRUE(CreateHardLinkW(L"game\\kvz.exe", L"private\\secret", nullptr)) << GetLastError();
    if (shared) {
      ASSERT_TRUE(LetOthersWrite("game"));
    }
    const auto before = Snapshot("private");

    const TCopied backup = Copy("game/kvz.exe", "game/kvz.bak");
    if (!shared) {
      EXPECT_EQ(backup.ErrorCode, 0);
      EXPECT_EQ(ReadFile("game/kvz.bak"), (TBytes{1, 2, 3}));
      files.OpenExistingShared("game/kvz.exe")->Close();
      continue;
    }
    EXPECT_EQ(backup.ErrorCode, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(backup.Refused);
    EXPECT_TRUE(backup.ErrorText.starts_with("kvz.exe in ")) << backup.ErrorText;
    EXPECT_NE(backup.ErrorText.find("has other names (hard links)"), std::string::npos);
    const EFileSystemError error = ErrorOf([] { files.OpenExistingShared("game/kvz.exe"); });
    EXPECT_EQ(error.ErrorCode(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.what(), backup.ErrorText);
    EXPECT_EQ(Snapshot("private"), before);
    EXPECT_EQ(EntriesIn("game"), 1u);
  }
}

// The game's file reached through a link into another folder: that folder's temporary files,
// ours by their shape or not, are not the game folder's to clean up.
TEST(Win32CopyTo, SweepsNoFolderALinkLeadsTo) {
  TTempDir dir;
  const TMadeOnLinux cleanUp{"kvz.exe"};
  fs::create_directory("data");
  WriteFile("data/data.bin", {1, 2, 3});
  for (const char* name : {".data.bin.Ab12Cd", ".data.bin.keep99", ".data.bin.dornvex-a1B2c3",
                           ".kvz.exe.dornvex-a1B2c3"}) {
    WriteFile(fs::path("data") / name, {8});
  }
  if (!MakeLink("kvz.exe", LinkTarget("data/data.bin"))) {
    DORNVEX_NEED(false, SymbolicLinks);
  }
  const auto data = Snapshot("data");
  // Under Wine the link is not followed at all (see above).
  const int expected = UnderWine() ? ERROR_ACCESS_DENIED : 0;
  EXPECT_EQ(Copy("kvz.exe", "kvz.bak").ErrorCode, expected);
  if (!UnderWine()) {
    EXPECT_EQ(Copy("kvz.bak", "kvz.exe", TDestinationLink::FollowTrusted).ErrorCode, 0);
  }
  EXPECT_EQ(Snapshot("data"), data);
}

// The lock lies in the game's file itself, far beyond its end: nothing is made in the folder,
// and other programs read and write the whole file while it is held.
TEST(Win32PatchLock, MakesNoFileAndKeepsNobodyElseFromTheGame) {
  TTempDir dir;
  WriteFile("kvz.exe", {1, 2, 3});
  {
    const TPatchTarget game = files.OpenForPatching("kvz.exe", std::chrono::milliseconds(0));
    ASSERT_TRUE(game.File);
    EXPECT_EQ(EntriesIn("."), 1u);
    HANDLE other =
        CreateFileW(L"kvz.exe", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD done = 0;
    const char byte = 9;
    EXPECT_TRUE(::WriteFile(other, &byte, 1, &done, nullptr)) << GetLastError();
    char back[3] = {};
    EXPECT_NE(SetFilePointer(other, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(::ReadFile(other, back, 3, &done, nullptr)) << GetLastError();
    EXPECT_EQ(done, 3u);
    CloseHandle(other);
    game.File->Close();
  }
  EXPECT_EQ(ReadFile("kvz.exe"), (TBytes{9, 2, 3}));
  EXPECT_EQ(EntriesIn("."), 1u);
}

// Another process holding the lock (another instance, in this logon session or another) keeps
// this one waiting until the wait runs out, and lets it in once it ends, killed or not; it leaves
// no lock file behind either way.
TEST(Win32PatchLock, AnotherProcessHoldsItUntilItEnds) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    TTempDir dir;
    WriteFile("kvz.exe", {1});
    TOtherInstance other;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(files.OpenForPatching("kvz.exe", std::chrono::milliseconds(200)).File);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    if (killed) {
      other.Kill();
    } else {
      other.End();
    }
    EXPECT_EQ(EntriesIn("."), 1u);
    EXPECT_TRUE(files.OpenForPatching("kvz.exe", std::chrono::milliseconds(0)).File);
  }
}

// A folder this user may not add files to: made so from Linux under Wine, where Wine keeps no
// access lists and root may write anything else (the immutable attribute stops root too), and
// with an access list on Windows. Undone when destroyed.
class TUnwritableFolder {
 public:
  explicit TUnwritableFolder(const fs::path& folder) : FFolder(fs::absolute(folder)) {
    if (UnderWine()) {
      FMade = RunOnLinux("chattr +i -- \\\"$0\\\"", {UnixPath(FFolder)});
    } else {
      // Read and pass through, nothing more, for everyone.
      EXPLICIT_ACCESSW read{};
      BuildExplicitAccessWithNameW(&read, const_cast<wchar_t*>(L"EVERYONE"),
                                   FILE_GENERIC_READ | FILE_TRAVERSE, SET_ACCESS, NO_INHERITANCE);
      PACL acl = nullptr;
      FMade = SetEntriesInAclW(1, &read, nullptr, &acl) == ERROR_SUCCESS &&
              SetNamedSecurityInfoW(const_cast<wchar_t*>(FFolder.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
      LocalFree(acl);
    }
    // Made, and denying this user too.
    const fs::path probe = FFolder / "probe";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      FMade = false;
    }
  }
  ~TUnwritableFolder() {
    if (UnderWine()) {
      RunOnLinux("chattr -i -- \\\"$0\\\"", {UnixPath(FFolder)});
    } else {
      SetNamedSecurityInfoW(const_cast<wchar_t*>(FFolder.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr);
    }
  }
  TUnwritableFolder(const TUnwritableFolder&) = delete;
  TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;
  bool Made() const { return FMade; }

 private:
  fs::path FFolder;
  bool FMade = false;
};

// A user who may not add files to the game's folder may still take the lock of a game it may
// write, and the backup then says why it cannot be made; nothing is made for the lock.
TEST(Win32PatchLock, AFolderThatTakesNoNewFilesMakesTheBackupFail) {
  TTempDir dir;
  fs::create_directory("game");
  WriteFile("game/kvz.exe", {1});
  const TUnwritableFolder readOnly("game");
  DORNVEX_NEED(readOnly.Made(), UnderWine() ? "chattr +i (CAP_LINUX_IMMUTABLE, ext4)"
                                            : "an access list this user is held to");
  const TPatchTarget game = files.OpenForPatching("game/kvz.exe", std::chrono::seconds(5));
  ASSERT_TRUE(game.File);
  EXPECT_EQ(EntriesIn("game"), 1u);
  EXPECT_EQ(CodeOf([&] { game.File->CopyTo("game/kvz.bak", TDestinationLink::Replace); }),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(EntriesIn("game"), 1u);
}

// What Wine 8 shows of a Unix link to a file, which the routines rely on to tell one: no reparse
// attribute, whatever the flags; the final name of the opened file is the resolved one; and its
// removal removes what it leads to. A Wine that shows more fails here, and the routines may then
// learn a link's maker.
TEST(Win32WineLinks, WineShowsAUnixLinkAsWhatItLeadsTo) {
  if (!UnderWine()) GTEST_SKIP() << "Unix links are made from Linux, under Wine";
  TTempDir dir;
  const TMadeOnLinux cleanUp{"link"};
  WriteFile("file", {1, 2, 3});
  ASSERT_TRUE(MakeLink("link", UnixPath("file")));
  EXPECT_EQ(GetFileAttributesW(L"link"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
  HANDLE link = CreateFileW(L"link", FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(link, INVALID_HANDLE_VALUE) << GetLastError();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  EXPECT_TRUE(GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof tag));
  EXPECT_EQ(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  wchar_t final[MAX_PATH] = {};
  ASSERT_NE(GetFinalPathNameByHandleW(link, final, MAX_PATH, FILE_NAME_NORMALIZED), 0u);
  CloseHandle(link);
  EXPECT_TRUE(std::wstring(final).ends_with(L"\\file")) << final;
  EXPECT_TRUE(DeleteFileW(L"link")) << GetLastError();
  EXPECT_FALSE(fs::exists("file")) << "Wine removed the link itself";
  EXPECT_EQ(files.Examine("link").Kind, TFileInfo::TKind::Missing);
}

// dornvex-cli.exe run in the current folder: its exit status and what it wrote.
struct TCliRun {
  DWORD Status = 0xFFFFFFFF;
  std::string Output;  // standard output and error, in that order of arrival
};
TCliRun RunCli(const std::string& arguments) {
  TCliRun run;
  std::string cli = DORNVEX_CLI;
  for (char& c : cli) c = c == '/' ? '\\' : c;
  std::wstring command = L"\"" + std::wstring(cli.begin(), cli.end()) + L"\" " +
                         std::wstring(arguments.begin(), arguments.end());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return run;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    ADD_FAILURE() << "CreateProcess: " << GetLastError();
    return run;
  }
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    run.Output.append(buffer, got);
  }
  CloseHandle(read);
  WaitForSingleObject(process.hProcess, 60000);
  GetExitCodeProcess(process.hProcess, &run.Status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

// A Unix link that another user may have put in the game's folder, met by dornvex-cli.exe under
// Wine: set and restore never write through it, and the backup's name is replaced itself. Wine
// alone makes these links (from Linux).
TEST(Win32WineLinks, TheCommandsNeverWriteThroughAUnixLink) {
  if (!UnderWine()) GTEST_SKIP() << "Unix links are made from Linux, under Wine";
  struct TCase {
    const char* What;
    const char* Link;  // leads to outside/secret, a file as long as the game
    const char* Arguments;
    DWORD Status;
    const char* Says;
  };
  const TCase cases[] = {
      {"set through a link kvz.exe", "kvz.exe", "set 1920x1080", 4, "is a link that another user"},
      {"restore --force through a link kvz.exe", "kvz.exe", "restore --force", 4,
       "is a link that another user"},
      {"restore from a link kvz.bak", "kvz.bak", "restore --force", 4,
       "is a link that another user"},
      {"set with a link kvz.bak", "kvz.bak", "set 1920x1080", 0, "Resolution Set To: 1920x1080"},
      // Shaped as a leftover of a killed copy, which the next copy removes: Wine would remove
      // what the link leads to, so it stays, and the copy takes another name.
      {"set with a link under the backup's first temporary name", ".kvz.bak.dornvex-000000",
       "set 1920x1080", 0, "Resolution Set To: 1920x1080"},
  };
  const TBytes game = RandomBytes(0x562000, 7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    fs::create_directory("outside");
    WriteFile("outside/secret", RandomBytes(0x562000, 8));
    fs::create_directory("game");
    const TMadeOnLinux cleanUp{"game/kvz.exe", "game/kvz.bak", "game/.kvz.bak.dornvex-000000"};
    const bool linkIsGame = std::string(c.Link) == "kvz.exe";
    WriteFile(linkIsGame ? "game/kvz.bak" : "game/kvz.exe", game);
    ASSERT_TRUE(MakeLink(fs::path("game") / c.Link, UnixPath("outside/secret")));
    const auto outside = Snapshot("outside");

    fs::current_path("game");
    const TCliRun run = RunCli(c.Arguments);
    fs::current_path("..");
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
    const std::size_t entries = std::string(c.Link).starts_with(".") ? 3u : 2u;
    EXPECT_EQ(EntriesIn("game"), entries) << "nothing more than was there and the backup";
    if (c.Status != 0) {
      EXPECT_NE(run.Output.find(std::string(c.Link) + " in "), std::string::npos) << run.Output;
    } else {
      // A link under the backup's name gave way to the backup: a file of the folder, what the
      // game was.
      EXPECT_EQ(files.Examine("game/kvz.bak").Link, TFileInfo::TLink::None);
      EXPECT_EQ(ReadFile("game/kvz.bak"), game);
      EXPECT_NE(ReadFile("game/kvz.exe"), game);
    }
    EXPECT_EQ(Snapshot("outside"), outside);
  }
}

// Wine finds a name whatever its case, where Linux's file system keeps case: there "KVZ.BAK"
// beside "kvz.exe" is another file, which Wine would replace in kvz.bak's place, and "KVZ.EXE"
// is no kvz.exe. Neither is touched.
TEST(Win32WineLinks, ANameSpeltOtherwiseIsAnotherFile) {
  if (!UnderWine()) GTEST_SKIP() << "Windows keeps one file of both spellings";
  struct TCase {
    const char* What;
    const char* Other;  // the other spelling, beside kvz.exe unless it is the game's
    DWORD Status;
    const char* Says;
  };
  const TCase cases[] = {
      {"KVZ.BAK beside kvz.exe", "KVZ.BAK", 4, "in other letter case is there"},
      {"KVZ.EXE alone", "KVZ.EXE", 3, "no kvz.exe in "},
  };
  const TBytes game = RandomBytes(0x562000, 9);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    fs::create_directory("game");
    const bool gameSpeltOtherwise = std::string(c.Other) == "KVZ.EXE";
    if (!gameSpeltOtherwise) WriteFile("game/kvz.exe", game);
    WriteFile(fs::path("game") / c.Other, {4, 5, 6});
    // Where the file system folds case itself, both spellings are one file and nothing is told.
    if (!gameSpeltOtherwise && ReadFile("game/kvz.exe") != game) GTEST_SKIP() << "case folded";
    const auto before = Snapshot("game");

    fs::current_path("game");
    const TCliRun run = RunCli("set 1920x1080");
    fs::current_path("..");
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
    EXPECT_EQ(Snapshot("game"), before);
    EXPECT_EQ(EntriesIn("game"), gameSpeltOtherwise ? 1u : 2u);
  }
}

}  // namespace
