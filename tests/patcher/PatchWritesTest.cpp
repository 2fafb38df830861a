// What each way of patching leaves as it was: the window's Patch copies every time, `set` writes
// nothing when the game already holds the resolution, and `launch`, run at every start of the
// game, also keeps a kvz.bak that is already a backup of kvz.exe.
#include <gtest/gtest.h>

#include <optional>

#include "FileErrorOf.h"
#include "PatchCommand.h"
#include "ResolutionTable.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

using TKind = TPatchOutcome::TKind;

TBytes Patched(TBytes bytes, TResolution resolution) {
  const auto w = EncodeLittleEndian16(resolution.Width);
  const auto h = EncodeLittleEndian16(resolution.Height);
  bytes[WidthOffset] = w[0];
  bytes[WidthOffset + 1] = w[1];
  bytes[HeightOffset] = h[0];
  bytes[HeightOffset + 1] = h[1];
  return bytes;
}

constexpr TResolution Wanted{1920, 1080};
constexpr TResolution Other{1280, 720};

// A time long past, so that any write since shows as a newer one; in whole seconds, which every
// file system keeps as they are (Windows counts in 100 ns).
const fs::file_time_type LongAgo = std::chrono::floor<std::chrono::seconds>(
    fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));

class PatchWritesTest : public ::testing::Test {
 protected:
  TTempDir FDir;
};

TEST_F(PatchWritesTest, EachWayWritesOnlyWhatItMust) {
  const TBytes original = Patched(RandomBytes(SiteEnd + 4096, 7), {0x1234, 0x5678});
  const TBytes held = Patched(original, Wanted);
  const TBytes other = Patched(original, Other);
  TBytes strangerBackup = original;
  strangerBackup[WidthOffset + 2] ^= 0xFF;  // beside the site: not this game's backup
  const TBytes shortBackup(original.begin(), original.end() - 1);

  struct TCase {
    const char* What;
    TPatchWrites Writes;
    TBytes Target;
    std::optional<TBytes> Backup;
    TKind Kind;
    bool BackupKept;
    // What the files hold afterwards; nothing: kvz.bak is not there.
    TBytes TargetAfter;
    std::optional<TBytes> BackupAfter;
    bool TouchesNothing;  // neither file is written, so neither changes its time
  };
  const TCase cases[] = {
      {"window, already held: copies and writes anyway", TPatchWrites::Always, held, original,
       TKind::Patched, false, held, held, false},
      {"set, already held, no backup", TPatchWrites::UnlessSet, held, std::nullopt,
       TKind::AlreadySet, false, held, std::nullopt, true},
      {"set, already held, backup kept", TPatchWrites::UnlessSet, held, original, TKind::AlreadySet,
       false, held, original, true},
      {"set, another value: backs up the file as it was", TPatchWrites::UnlessSet, other, original,
       TKind::Patched, false, held, other, false},
      {"launch, already held", TPatchWrites::OnlyChanges, held, original, TKind::AlreadySet, false,
       held, original, true},
      {"launch, already held, no backup", TPatchWrites::OnlyChanges, held, std::nullopt,
       TKind::AlreadySet, false, held, std::nullopt, true},
      {"launch, another value, backup of this game kept", TPatchWrites::OnlyChanges, other,
       original, TKind::Patched, true, held, original, false},
      {"launch, never patched, no backup", TPatchWrites::OnlyChanges, original, std::nullopt,
       TKind::Patched, false, held, original, false},
      {"launch, backup of some other file replaced", TPatchWrites::OnlyChanges, other,
       strangerBackup, TKind::Patched, false, held, other, false},
      {"launch, backup of another size replaced", TPatchWrites::OnlyChanges, other, shortBackup,
       TKind::Patched, false, held, other, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(BackupFileName);
    WriteFile(TargetFileName, c.Target);
    fs::last_write_time(TargetFileName, LongAgo);
    if (c.Backup) {
      WriteFile(BackupFileName, *c.Backup);
      fs::last_write_time(BackupFileName, LongAgo);
    }

    const TPatchOutcome outcome =
        PatchResolution(Wanted, PlatformFileRoutines(), PatchLockWait, c.Writes);
    EXPECT_EQ(outcome.Kind, c.Kind);
    EXPECT_EQ(outcome.Message, "Resolution Set To: 1920x1080");
    EXPECT_EQ(outcome.BackupKept, c.BackupKept);
    EXPECT_EQ(ReadFile(TargetFileName), c.TargetAfter);
    EXPECT_EQ(fs::exists(BackupFileName), c.BackupAfter.has_value());
    if (c.BackupAfter) {
      EXPECT_EQ(ReadFile(BackupFileName), *c.BackupAfter);
    }
    EXPECT_EQ(fs::last_write_time(TargetFileName) == LongAgo, c.TouchesNothing);
    if (c.Backup && c.BackupAfter == c.Backup) {
      EXPECT_EQ(fs::last_write_time(BackupFileName), LongAgo) << "kvz.bak was written again";
    }
    EXPECT_EQ(EntriesIn("."), c.BackupAfter ? 2u : 1u);  // no leftovers beside them
  }
}

// Writing less never means checking less: what set refuses stays refused, even when the file
// already holds the values.
TEST_F(PatchWritesTest, RefusalsHoldWhateverTheFileHolds) {
  const TBytes held = Patched(RandomBytes(SiteEnd, 3), Wanted);
  for (const TPatchWrites writes : {TPatchWrites::UnlessSet, TPatchWrites::OnlyChanges}) {
    SCOPED_TRACE(static_cast<int>(writes));
    WriteFile(TargetFileName, held);
    MakeReadOnly(TargetFileName);
    EXPECT_EQ(
        CodeOf([&] { PatchResolution(Wanted, PlatformFileRoutines(), PatchLockWait, writes); }), 5);
    fs::permissions(TargetFileName, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(TargetFileName);

    const TBytes shortTarget(held.begin(), held.end() - 1);
    WriteFile(TargetFileName, shortTarget);
    EXPECT_EQ(PatchResolution(Wanted, PlatformFileRoutines(), PatchLockWait, writes).Kind,
              TKind::TargetTooSmall);
    EXPECT_EQ(ReadFile(TargetFileName), shortTarget);
    fs::remove(TargetFileName);
    EXPECT_EQ(PatchResolution(Wanted, PlatformFileRoutines(), PatchLockWait, writes).Kind,
              TKind::TargetMissing);
    EXPECT_EQ(EntriesIn("."), 0u);
  }
}

}  // namespace
