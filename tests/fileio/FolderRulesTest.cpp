// The rule book of the game's folder on its own, without a file system: each platform asks it
// with the facts it gathered, so a fault here is a fault on every platform.
#include <gtest/gtest.h>

#include <tuple>

#include "FolderRules.h"

namespace {

using namespace FolderRules;
using TKind = TEntryFacts::TKind;

// Builds the facts for one table row. The defaults describe an ordinary entry: one name, in a
// folder that is not shared, neither immutable nor append-only, so a row spells out only what
// departs from that. The values are passed by position, so their order here must match the order
// of the fields in TEntryFacts.
TEntryFacts Entry(TKind kind, std::uint64_t names = 1, bool shared = false, bool immutable = false,
                  bool appendOnly = false) {
  return {kind, names, shared, immutable, appendOnly};
}

// Starts from an ordinary entry and sets the one fact that Entry has no parameter for.
TEntryFacts Sticky(TKind kind) {
  TEntryFacts facts = Entry(kind);
  facts.OthersInStickyFolder = true;
  return facts;
}

// Decide depends on the facts and the intended use together, so the same entry recurs with
// different uses. A file with two names in a shared folder is refused for Write, which would
// change the contents under both names, but accepted for Replace, which touches only this name. A
// link is followed for Read, Write and ReplaceThrough, while Replace takes the link itself as what
// gives way.
TEST(FolderRules, WhatIsDoneWithAnEntry) {
  struct TCase {
    const char* What;
    TEntryFacts Facts;
    TUse Use;
    TVerdict Verdict;
    // TRefusal::None in the rows that are not refused, so a reason given without a refusal fails
    // too.
    TRefusal Why;
  };
  const TCase cases[] = {
      {"nothing there", Entry(TKind::Missing), TUse::Write, TVerdict::Missing, TRefusal::None},
      {"a file to patch", Entry(TKind::File), TUse::Write, TVerdict::Use, TRefusal::None},
      {"a link to patch through", Entry(TKind::Link), TUse::Write, TVerdict::Follow,
       TRefusal::None},
      {"a link to read through", Entry(TKind::Link), TUse::Read, TVerdict::Follow, TRefusal::None},
      {"a link under the backup's name", Entry(TKind::Link), TUse::Replace, TVerdict::ReplaceItself,
       TRefusal::None},
      {"a link under the restored name", Entry(TKind::Link), TUse::ReplaceThrough, TVerdict::Follow,
       TRefusal::None},
      {"a folder", Entry(TKind::Folder), TUse::Replace, TVerdict::Refuse, TRefusal::NotAFile},
      {"a device", Entry(TKind::Special), TUse::Read, TVerdict::Refuse, TRefusal::NotAFile},
      {"a device to restore over", Entry(TKind::Special), TUse::ReplaceThrough, TVerdict::Refuse,
       TRefusal::NotAFile},
      // Hard links: a shared folder's other name may be a file of the player's from elsewhere.
      {"hard links, own folder", Entry(TKind::File, 2), TUse::Write, TVerdict::Use, TRefusal::None},
      {"hard links, shared folder", Entry(TKind::File, 2, true), TUse::Write, TVerdict::Refuse,
       TRefusal::OtherNames},
      {"hard links, shared folder, read", Entry(TKind::File, 2, true), TUse::Read, TVerdict::Refuse,
       TRefusal::OtherNames},
      {"hard links, shared folder, replaced", Entry(TKind::File, 2, true), TUse::Replace,
       TVerdict::Use, TRefusal::None},
      // The kernel keeps these from being written or replaced; reading is fine.
      {"immutable, written", Entry(TKind::File, 1, false, true), TUse::Write, TVerdict::Refuse,
       TRefusal::Immutable},
      {"append-only, replaced", Entry(TKind::File, 1, false, false, true), TUse::Replace,
       TVerdict::Refuse, TRefusal::Immutable},
      {"immutable, read", Entry(TKind::File, 1, false, true), TUse::Read, TVerdict::Use,
       TRefusal::None},
      // A sticky folder keeps another user's entry from being replaced, links included; it is
      // still read and written in place, and a link of it still followed.
      {"another user's backup, sticky folder", Sticky(TKind::File), TUse::Replace, TVerdict::Refuse,
       TRefusal::KeptByOwner},
      {"another user's link as the backup, sticky folder", Sticky(TKind::Link), TUse::Replace,
       TVerdict::Refuse, TRefusal::KeptByOwner},
      {"another user's game restored, sticky folder", Sticky(TKind::File), TUse::ReplaceThrough,
       TVerdict::Refuse, TRefusal::KeptByOwner},
      {"another user's game written, sticky folder", Sticky(TKind::File), TUse::Write,
       TVerdict::Use, TRefusal::None},
      {"a link followed, sticky folder", Sticky(TKind::Link), TUse::ReplaceThrough,
       TVerdict::Follow, TRefusal::None},
  };
  for (const TCase& c : cases) {
    const TDecision decision = Decide(c.Facts, c.Use);
    // Verdict and reason are compared together: a refusal for the wrong reason is a failure, since
    // the reason selects the text the user gets.
    EXPECT_EQ(std::tuple(decision.Verdict, decision.Why), std::tuple(c.Verdict, c.Why)) << c.What;
  }
}

TEST(FolderRules, ALinkIsTrustedIfTheCallerOrTheAdministratorMadeIt) {
  // Whose folder it is plays no part: a sticky folder's owner may be the other user.
  EXPECT_TRUE(TrustLink(TMaker::Caller, false, false));
  EXPECT_TRUE(TrustLink(TMaker::Administrator, false, false));
  // That the maker may write the link's end does not help when the caller is an ordinary user.
  EXPECT_FALSE(TrustLink(TMaker::Other, false, true));
  // The administrator follows another user's link only where that user may write its end.
  EXPECT_TRUE(TrustLink(TMaker::Other, true, true));
  EXPECT_FALSE(TrustLink(TMaker::Other, true, false));
}

// Either fact alone is enough to refuse the folder; with neither set it is accepted.
TEST(FolderRules, AFolderThatKeepsWhatIsMadeInItIsRefused) {
  EXPECT_EQ(DecideFolder({}), TRefusal::None);
  EXPECT_EQ(DecideFolder({true, false}), TRefusal::FolderLocked);
  EXPECT_EQ(DecideFolder({false, true}), TRefusal::FolderLocked);
}

// Each row gives a source, the file being replaced if its attributes may count, and who copies.
// Set-id bits never reach the copy: the game's 06750 becomes 0750. Owner is filled in even where
// TakeOwner is false; only the rows with root as copier expect it to be taken.
TEST(FolderRules, ACopyIsNoMoreReadableThanItsSource) {
  using TAclOf = TCopyAttributes::TAclOf;
  const TOwnership game{1000, 1000, 06750, true};  // the player's, with an ACL
  // Same owner as the game but another group, a narrower mode and no ACL, so a result shows which
  // of the two files each attribute came from.
  const TOwnership kept{1000, 100, 0700, false};   // what the player set on kvz.exe
  // Owned by neither the game's owner nor root. As the file to be replaced, its 0777 must not be
  // kept: owner 2000 differs from the source's 1000, so the copy gets the source's 0750 and ACL.
  const TOwnership others{2000, 2000, 0777, false};
  struct TCase {
    const char* What;
    TOwnership Source;
    // Null where no replaced file's attributes are to be considered, as for a backup. Otherwise it
    // points at a local above, which outlives the table.
    const TOwnership* Kept;
    TCopierFacts Copier;
    TCopyAttributes Expected;
  };
  const TCase cases[] = {
      {"the player's backup",
       game,
       nullptr,
       {1000, false},
       {false, 1000, true, 1000, 0750, TAclOf::Source}},
      {"root's backup is the game's owner's",
       game,
       nullptr,
       {0, true},
       {true, 1000, true, 1000, 0750, TAclOf::Source}},
      {"another user's game copied by the player",
       others,
       nullptr,
       {1000, false},
       {false, 2000, true, 2000, 0777, TAclOf::None}},
      {"a restore keeps what the player set",
       game,
       &kept,
       {1000, false},
       {false, 1000, true, 100, 0700, TAclOf::None}},
      {"root's restore keeps it too",
       game,
       &kept,
       {0, true},
       {true, 1000, true, 100, 0700, TAclOf::None}},
      {"a restore over another user's game is like its source",
       game,
       &others,
       {1000, false},
       {false, 1000, true, 1000, 0750, TAclOf::Source}},
  };
  for (const TCase& c : cases) {
    const TCopyAttributes got = DecideCopyAttributes(c.Source, c.Kept, c.Copier);
    const TCopyAttributes& want = c.Expected;
    // Compared field by field, with the row's name to tell which case failed.
    EXPECT_EQ(
        std::tuple(got.TakeOwner, got.Owner, got.TakeGroup, got.Group, got.Mode, got.AclOf),
        std::tuple(want.TakeOwner, want.Owner, want.TakeGroup, want.Group, want.Mode, want.AclOf))
        << c.What;
  }
}

TEST(FolderRules, TemporaryNamesAreDornvexsOwnAndKnownWithoutAListing) {
  EXPECT_EQ(FixedTempName("kvz.bak"), ".kvz.bak.dornvex-000000");
  // Repeated because the ending is random: each name drawn must be recognised as a temporary name
  // of its own target, whatever the target's case, and not of another.
  for (int i = 0; i < 20; ++i) {
    const std::string name = RandomTempName("kvz.exe");
    EXPECT_TRUE(IsTempName(name, "kvz.exe")) << name;
    EXPECT_TRUE(IsTempName(name, "KVZ.EXE")) << name;
    EXPECT_FALSE(IsTempName(name, "kvz.bak")) << name;
  }
  // Each misses the pattern in one way: no "dornvex-" part, five characters at the end, a
  // character that is neither letter nor digit, no leading dot, seven characters at the end.
  for (const char* other : {".kvz.bak.Ab12Cd", ".kvz.bak.dornvex-a1B2c", ".kvz.bak.dornvex-a1B2c!",
                            "kvz.bak.dornvex-a1B2c3", ".kvz.bak.dornvex-a1B2c3d"}) {
    EXPECT_FALSE(IsTempName(other, "kvz.bak")) << other;
  }
  EXPECT_TRUE(MayRemoveLeftover(TKind::File));
  // A matching name is not enough: what stands under it must also be a regular file.
  for (TKind kind : {TKind::Link, TKind::Folder, TKind::Special}) {
    EXPECT_FALSE(MayRemoveLeftover(kind));
  }
}

TEST(FolderRules, RefusalsNameTheFile) {
  // TRefusal::None is left out, as it stands for no refusal.
  for (TRefusal why :
       {TRefusal::UntrustedLink, TRefusal::NotAFile, TRefusal::OtherNames, TRefusal::Immutable,
        TRefusal::FolderLocked, TRefusal::OtherSpelling, TRefusal::KeptByOwner}) {
    const std::string text = RefusalText(why, "kvz.exe in /games");
    EXPECT_TRUE(text.starts_with("kvz.exe in /games")) << text;
    // The text must also tell the user that the refusal came before any change.
    EXPECT_NE(text.find("nothing was changed"), std::string::npos) << text;
  }
}

}  // namespace
