// The Patch command on real files in a temporary game folder, through this platform's file
// routines.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "FileErrorOf.h"
#include "PatchCommand.h"
#include "ResolutionTable.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using TKind = TPatchOutcome::TKind;

// Puts a game executable of `size` bytes in place and returns its contents.
TBytes MakeTarget(std::size_t size, unsigned seed = 1) {
  // The same size and seed are meant to give the same bytes, so a test that needs the new contents
  // to differ from an earlier target passes another seed.
  TBytes bytes = RandomBytes(size, seed);
  WriteFile(TargetFileName, bytes);
  return bytes;
}

// Takes the contents by value, so the caller's copy stays as the original to compare with later.
// The low byte goes first: 1920 is 0x0780 and becomes 0x80, 0x07.
TBytes Patched(TBytes bytes, std::uint16_t width, std::uint16_t height) {
  const auto w = EncodeLittleEndian16(width), h = EncodeLittleEndian16(height);
  bytes[WidthOffset] = w[0];
  bytes[WidthOffset + 1] = w[1];
  bytes[HeightOffset] = h[0];
  bytes[HeightOffset + 1] = h[1];
  return bytes;
}

// Leaves the lock wait at its default. Tests that need another wait, faulty routines or the raised
// error call PatchCaption themselves.
TPatchOutcome Patch(const std::string& caption) {
  return PatchCaption(caption, PlatformFileRoutines());
}

void ExpectOutcome(const TPatchOutcome& outcome, TKind kind, const std::string& message) {
  EXPECT_EQ(outcome.Kind, kind);
  EXPECT_EQ(outcome.Message, message);
}

// GoogleTest builds a new fixture object for each test, so no test sees the target or backup
// another one left. Within one test the files do stay from step to step.
class PatchCommandTest : public ::testing::Test {
 protected:
  TTempDir FDir;
};

TEST_F(PatchCommandTest, WritesTheFourBytesAndKeepsABackup) {
  const TBytes original = MakeTarget(6 << 20);
  ExpectOutcome(Patch("2560x1600"), TKind::Patched, "Resolution Set To: 2560x1600");

  const TBytes patched = ReadFile(TargetFileName);
  EXPECT_EQ(patched.size(), original.size());
  EXPECT_EQ(patched, Patched(original, 2560, 1600));
  // These bytes are written out because Patched relies on EncodeLittleEndian16, and a wrong byte
  // order there could otherwise go unnoticed. 2560 is 0x0A00 and 1600 is 0x0640, each stored low
  // byte first.
  EXPECT_EQ(patched[WidthOffset], 0x00);
  EXPECT_EQ(patched[WidthOffset + 1], 0x0A);
  EXPECT_EQ(patched[HeightOffset], 0x40);
  EXPECT_EQ(patched[HeightOffset + 1], 0x06);
  EXPECT_EQ(ReadFile(BackupFileName), original);
}

// Only one generation is kept: the three-byte backup gives way to the original, and that in turn
// to the 960x600 file. After two patches the original contents are in neither file.
TEST_F(PatchCommandTest, SecondPatchBacksUpTheFirstAndReplacesTheOldBackupUnasked) {
  WriteFile(BackupFileName, {1, 2, 3});
  const TBytes original = MakeTarget(SiteEnd + 100);
  ExpectOutcome(Patch("960x600"), TKind::Patched, "Resolution Set To: 960x600");
  ExpectOutcome(Patch("3840x1024"), TKind::Patched, "Resolution Set To: 3840x1024");

  EXPECT_EQ(ReadFile(BackupFileName), Patched(original, 960, 600));
  EXPECT_EQ(ReadFile(TargetFileName), Patched(original, 3840, 1024));
}

TEST_F(PatchCommandTest, MissingTargetIsToldAndNothingIsMade) {
  // The trailing blanks are part of the message, which is compared exactly.
  const std::string fileNotFound = "File Not Found !              ";

  ExpectOutcome(Patch("1920x1080"), TKind::TargetMissing, fileNotFound);  // nothing there
  // A folder bearing the target's name counts as a missing target, not as an error. The single
  // entry counted below is this folder, so neither call left a backup or a temporary file.
  fs::create_directory(TargetFileName);
  ExpectOutcome(Patch("1920x1080"), TKind::TargetMissing, fileNotFound);
  EXPECT_EQ(EntriesIn("."), 1u);
}

// A caption must match the table exactly: a capital X, a blank at either end or a height one off
// is each an unknown choice. The target is just long enough to be patched, so its size cannot be
// the reason for refusing.
TEST_F(PatchCommandTest, NoChoiceOrAnUnknownOneChangesNothing) {
  const TBytes original = MakeTarget(SiteEnd);
  ExpectOutcome(Patch(""), TKind::NoChoice, "Please Select A Resolution..");
  for (const char* caption : {"1920X1080", " 1920x1080", "1920x1080 ", "1920x1081"}) {
    ExpectOutcome(Patch(caption), TKind::UnknownChoice, "");
  }
  EXPECT_EQ(ReadFile(TargetFileName), original);
  EXPECT_FALSE(fs::exists(BackupFileName));
}

// What the table's captions go through, for values the window does not offer.
TEST_F(PatchCommandTest, AnyPairIsPatchedAsTheTablesAre) {
  // Goes in below the caption lookup, so a pair that is in no table still reaches the file checks
  // and the writing.
  const auto patch = [](TResolution resolution) {
    return PatchResolution(resolution, PlatformFileRoutines());
  };
  ExpectOutcome(patch({2560, 1440}), TKind::TargetMissing, "File Not Found !              ");
  const TBytes original = MakeTarget(SiteEnd);
  ExpectOutcome(patch({2560, 1440}), TKind::Patched, "Resolution Set To: 2560x1440");
  EXPECT_EQ(ReadFile(TargetFileName), Patched(original, 2560, 1440));
  EXPECT_EQ(ReadFile(BackupFileName), original);

  // Overwrites the patched target with one a byte too short. 65535 is the largest value a 16-bit
  // field holds, so the refusal must come from the file's size, which the outcome also reports.
  const TBytes tooSmall = MakeTarget(SiteEnd - 1);
  const TPatchOutcome refused = patch({65535, 1});
  EXPECT_EQ(refused.Kind, TKind::TargetTooSmall);
  EXPECT_EQ(refused.Size, SiteEnd - 1);
  EXPECT_EQ(ReadFile(TargetFileName), tooSmall);
}

// The empty caption would give NoChoice on a writable target. Getting error 5 instead shows that
// access to the target is settled before the choice is looked at.
TEST_F(PatchCommandTest, ReadOnlyTargetIsAnErrorEvenWithNoChoice) {
  const TBytes original = MakeTarget(SiteEnd);
  MakeReadOnly(TargetFileName);

  for (const std::string caption : {"1920x1080", ""}) {
    const EFileSystemError error = ErrorOf([&] { PatchCaption(caption, PlatformFileRoutines()); });
    EXPECT_EQ(error.ErrorCode(), 5);
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_EQ(ReadFile(TargetFileName), original);
  EXPECT_FALSE(fs::exists(BackupFileName));
}

// Pins the limit from both sides: SiteEnd is 5642902, so 5642901 bytes are refused and one byte
// more is enough.
TEST_F(PatchCommandTest, TargetTooShortForTheSiteIsRefusedUntouched) {
  const TBytes shortTarget = MakeTarget(SiteEnd - 1);
  ExpectOutcome(Patch("1920x1080"), TKind::TargetTooSmall,
                "kvz.exe is too small to hold a resolution (5642901 bytes); nothing was changed.");
  EXPECT_EQ(ReadFile(TargetFileName), shortTarget);
  EXPECT_FALSE(fs::exists(BackupFileName));

  // Another seed, so these contents cannot be mistaken for those of the refused target.
  const TBytes justLongEnough = MakeTarget(SiteEnd, 2);
  ExpectOutcome(Patch("1920x1080"), TKind::Patched, "Resolution Set To: 1920x1080");
  EXPECT_EQ(ReadFile(TargetFileName), Patched(justLongEnough, 1920, 1080));
}

TEST_F(PatchCommandTest, FailedBackupStopsBeforeAnyWrite) {
  struct TCase {
    const char* What;
    void (*Prepare)();
  };
  const TCase cases[] = {
      {"backup name taken by a folder", [] { fs::create_directory(BackupFileName); }},
      {"read-only backup", [] {
         WriteFile(BackupFileName, {1});
         MakeReadOnly(BackupFileName);
       }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Clears what the case before left under the backup's name. Write permission is added first
    // because Windows does not delete a read-only file.
    if (fs::exists(BackupFileName)) {
      fs::permissions(BackupFileName, fs::perms::owner_write, fs::perm_options::add);
      fs::remove_all(BackupFileName);
    }
    c.Prepare();
    const TBytes original = MakeTarget(SiteEnd);

    const EFileSystemError error =
        ErrorOf([&] { PatchCaption("1920x1080", PlatformFileRoutines()); });
    EXPECT_EQ(error.ErrorCode(), 5);
    // What follows names the reason in the platform's words.
    EXPECT_TRUE(std::string(error.what()).starts_with("Could not write the backup kvz.bak: "))
        << error.what();
    EXPECT_EQ(ReadFile(TargetFileName), original);
  }
}

// The two promises fix the order: the thread holds the target before the patch is tried, and lets
// go only after the outcome is checked. The short wait keeps the test from sitting out the default
// one.
TEST_F(PatchCommandTest, AnotherInstanceKeepingTheLockIsToldAndNothingChanges) {
  const TBytes original = MakeTarget(SiteEnd);
  std::promise<void> taken, finished;
  std::thread otherInstance([&] {
    const TPatchTarget game =
        PlatformFileRoutines().OpenForPatching(TargetFileName, std::chrono::milliseconds(0));
    // An EXPECT, so that a failed open still reaches set_value; returning here would leave the
    // main thread waiting on a promise that was dropped.
    EXPECT_TRUE(game.File);
    taken.set_value();
    finished.get_future().wait();
  });
  taken.get_future().wait();
  ExpectOutcome(PatchCaption("1920x1080", PlatformFileRoutines(), std::chrono::milliseconds(100)),
                TKind::Busy, "Another program is patching kvz.exe. Nothing was changed.");
  finished.set_value();
  // The target is released when the thread's `game` goes out of scope, so joining comes before the
  // files are read and the patch is tried again. A thread still joinable when destroyed would end
  // the whole program.
  otherInstance.join();
  EXPECT_EQ(ReadFile(TargetFileName), original);
  EXPECT_FALSE(fs::exists(BackupFileName));

  ExpectOutcome(Patch("1920x1080"), TKind::Patched, "Resolution Set To: 1920x1080");
}

// Real routines with one fault no real file system can be told to produce on demand: a write
// that fails between the width and the height, or a backup that is complete and in place but
// whose folder entry could not be flushed.
class TFaultyRoutines final : public TFileRoutines {
 public:
  enum class TFault { WriteError, ShortWrite, BackupNotFlushed };
  // The default of 0 makes no write fail, since the count is raised before it is compared and so
  // starts at 1.
  explicit TFaultyRoutines(TFault fault, int failingWrite = 0)
      : FFault(fault), FFailingWrite(failingWrite) {}

  bool FileExists(const std::string& name) const override { return FReal.FileExists(name); }
  TFileInfo Examine(const std::string& name) const override { return FReal.Examine(name); }
  TPatchTarget OpenForPatching(const std::string& name, std::chrono::milliseconds wait) override {
    TPatchTarget target = FReal.OpenForPatching(name, wait);
    // A result without a file is passed on unwrapped, so a missing or busy target looks just as it
    // does with the real routines.
    if (target.File) target.File = std::make_unique<TFaultyFile>(std::move(target.File), *this);
    return target;
  }
  // Files opened here are not wrapped: they meet no fault and are not in the OpenFiles count.
  std::unique_ptr<TFile> OpenForReading(const std::string& name) override {
    return FReal.OpenForReading(name);
  }
  std::unique_ptr<TFile> OpenExistingShared(const std::string& name) override {
    return std::make_unique<TFaultyFile>(FReal.OpenExistingShared(name), *this);
  }
  int OpenFiles() const { return FOpenFiles; }

 private:
  // Forwards to the real file and adds the owner's fault. It keeps a reference to the owner and
  // lowers its count when destroyed, so the routines must outlive every file they hand out.
  class TFaultyFile final : public TFile {
   public:
    TFaultyFile(std::unique_ptr<TFile> real, TFaultyRoutines& owner)
        : FReal(std::move(real)), FOwner(owner) {
      ++FOwner.FOpenFiles;
    }
    // The count falls on destruction, not in Close, so OpenFiles() is 0 only once each wrapper is
    // gone.
    ~TFaultyFile() override { --FOwner.FOpenFiles; }
    std::uint64_t Size() const override { return FReal->Size(); }
    void Seek(std::uint64_t offset) override { FReal->Seek(offset); }
    void Flush() override { FReal->Flush(); }
    void Close() override { FReal->Close(); }
    std::size_t Read(std::uint8_t* into, std::size_t size) override {
      return FReal->Read(into, size);
    }
    std::size_t WriteByte(std::uint8_t value) override {
      // The count belongs to the routines, not to one file, so it runs on across all files wrapped
      // by the same object.
      if (++FOwner.FWrites != FOwner.FFailingWrite) return FReal->WriteByte(value);
      // Reports that no byte was written without raising anything; the code under test has to
      // notice this itself and turn it into error 101.
      if (FOwner.FFault == TFault::ShortWrite) return 0;
      throw EFileSystemError(112);
    }
    TFileIdentity Identity() const override { return FReal->Identity(); }
    void CopyTo(const std::string& newName, TDestinationLink link,
                const TFile* replacing) override {
      // The real copy is finished before the error is raised, so the backup is whole and in place
      // when the caller hears of the failure.
      FReal->CopyTo(newName, link, replacing);
      if (FOwner.FFault == TFault::BackupNotFlushed) throw ENotOnDisk(1117, FileErrorText(1117));
    }

   private:
    std::unique_ptr<TFile> FReal;
    TFaultyRoutines& FOwner;
  };

  TFileRoutines& FReal = PlatformFileRoutines();
  TFault FFault;
  int FFailingWrite;
  int FWrites = 0;
  int FOpenFiles = 0;
};

// No write is set to fail here, so an unchanged target shows that the backup's error alone stopped
// the patch.
TEST_F(PatchCommandTest, BackupThatMayNotSurviveAPowerLossIsToldTrulyAndStopsThePatch) {
  const TBytes original = MakeTarget(SiteEnd);
  TFaultyRoutines folderNotFlushed(TFaultyRoutines::TFault::BackupNotFlushed);

  const EFileSystemError error = ErrorOf([&] { PatchCaption("1920x1080", folderNotFlushed); });
  EXPECT_EQ(error.ErrorCode(), 1117);
  EXPECT_STREQ(error.what(),
               "The backup kvz.bak is in place but may not survive a power loss: I/O error "
               "1117; kvz.exe was not changed");
  EXPECT_EQ(folderNotFlushed.OpenFiles(), 0);
  EXPECT_EQ(ReadFile(TargetFileName), original);
  EXPECT_EQ(ReadFile(BackupFileName), original);
}

TEST_F(PatchCommandTest, FailedWriteLeavesWhatWasWrittenAndClosesTheTarget) {
  struct TCase {
    TFaultyRoutines::TFault Fault;
    int Code;
    const char* Text;
  };
  for (const TCase c : {TCase{TFaultyRoutines::TFault::WriteError, 112, "I/O error 112"},
                        TCase{TFaultyRoutines::TFault::ShortWrite, 101, "Disk full"}}) {
    SCOPED_TRACE(c.Text);
    const TBytes original = MakeTarget(SiteEnd);
    // Removes the backup of the pass before, so the one read at the end must come from this pass.
    fs::remove(BackupFileName);
    // The width takes writes 1 and 2, so the third is the low byte of the height. A new object for
    // each case starts the count again.
    TFaultyRoutines failOnHeight(c.Fault, 3);

    const EFileSystemError error = ErrorOf([&] { PatchCaption("1920x1080", failOnHeight); });
    EXPECT_EQ(error.ErrorCode(), c.Code);
    EXPECT_STREQ(error.what(), c.Text);
    EXPECT_EQ(failOnHeight.OpenFiles(), 0);

    // Nothing is rolled back: the target keeps the new width, 0x0780, beside its old height, and
    // the backup is what still holds the original.
    TBytes newWidthOldHeight = original;
    newWidthOldHeight[WidthOffset] = 0x80;
    newWidthOldHeight[WidthOffset + 1] = 0x07;
    EXPECT_EQ(ReadFile(TargetFileName), newWidthOldHeight);
    EXPECT_EQ(ReadFile(BackupFileName), original);
  }
}

}  // namespace
