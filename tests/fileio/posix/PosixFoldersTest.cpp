// Folders and small files among what only POSIX lays out: FIFOs, sockets and devices, which are
// named for what they are and never waited on. A FIFO opened the ordinary way waits for a writer
// for good, so a regression here shows as a case that never ends (ctest's time limit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "Folders.h"
#include "MachineNeeds.h"
#include "TempDir.h"
#include "UniqueFd.h"

namespace fs = std::filesystem;

namespace {

using TKind = TFolderEntry::TKind;

// A listening socket bound to name, closed with the object (the name stays).
class TBoundSocket {
 public:
  explicit TBoundSocket(const char* name) : FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    FBound = FFd.Valid() &&
             ::bind(FFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool Bound() const { return FBound; }

 private:
  TUniqueFd FFd;
  bool FBound = false;
};

TEST(FoldersTest, FifosSocketsAndDevicesAreNamedNotOpened) {
  const TTempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const TBoundSocket socket("socket");
  ASSERT_TRUE(socket.Bound());
  DORNVEX_NEED(fs::is_character_file("/dev/null"), "/dev/null as the character device it is");
  fs::create_symlink("/dev/null", "device");
  fs::create_symlink("fifo", "to fifo");
  WriteFile("file", {'o', 'k'});

  const auto listing = ListFolder(".");
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->Entries.size(), 5u);
  for (const TFolderEntry& entry : listing->Entries) {
    EXPECT_EQ(entry.Kind, entry.Name == "file" ? TKind::File : TKind::Other) << entry.Name;
    EXPECT_FALSE(entry.Identity) << entry.Name;
  }
  for (const char* name : {"fifo", "socket", "device", "to fifo"}) {
    EXPECT_FALSE(ListFolder(name)) << name;
    EXPECT_EQ(ResolvedFolder(name), "") << name;
    EXPECT_EQ(ReadSmallFile(name, 1 << 20), std::nullopt) << name;
  }
  EXPECT_EQ(ReadSmallFile("file", 2), "ok");
}

TEST(FoldersTest, AFifoWithAWriterIsNotReadEither) {
  const TTempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // A reader first, so the writer's open does not wait; the writer then fills the pipe.
  const TUniqueFd reader(::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const TUniqueFd writer(::open("fifo", O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.Valid() && writer.Valid());
  ASSERT_EQ(::write(writer.Get(), "\"libraryfolders\" {}", 19), 19);
  EXPECT_EQ(ReadSmallFile("fifo", 1 << 20), std::nullopt);
}

}  // namespace
