#include "FolderRules.h"

#include <random>

#include "AsciiCase.h"

namespace FolderRules {

namespace {

using TKind = TEntryFacts::TKind;

constexpr std::uint32_t PermissionBits = 0777;

bool Writes(TUse use) {
  return use != TUse::Read;
}

// A copy's attributes taken from one file: its owner where the caller may give files away, its
// group where the system lets the caller give it, its permissions and its ACL.
TCopyAttributes Like(const TOwnership& file, TCopyAttributes::TAclOf aclOf,
                     const TCopierFacts& copier) {
  TCopyAttributes copy;
  copy.TakeOwner = copier.MayGiveAway;
  copy.Owner = file.Owner;
  copy.TakeGroup = true;
  copy.Group = file.Group;
  copy.Mode = file.Mode & PermissionBits;
  copy.AclOf = file.HasAcl ? aclOf : TCopyAttributes::TAclOf::None;
  return copy;
}

}  // namespace

TDecision Decide(const TEntryFacts& entry, TUse use) {
  switch (entry.Kind) {
    case TKind::Missing: return {TVerdict::Missing};
    case TKind::Folder:
    case TKind::Special: return {TVerdict::Refuse, TRefusal::NotAFile};
    case TKind::Link:
      if (use != TUse::Replace) return {TVerdict::Follow};
      break;
    case TKind::File: break;
  }
  // The system keeps a copy from taking such an entry's place: refused before it is made.
  if ((use == TUse::Replace || use == TUse::ReplaceThrough) && entry.OthersInStickyFolder) {
    return {TVerdict::Refuse, TRefusal::KeptByOwner};
  }
  if (entry.Kind == TKind::Link) return {TVerdict::ReplaceItself};
  // The kernel keeps such a file from being written, renamed over or removed: refused before a
  // copy is made that could then never take its place.
  if (Writes(use) && (entry.Immutable || entry.AppendOnly)) {
    return {TVerdict::Refuse, TRefusal::Immutable};
  }
  // Another name of the same file, made by someone else in a shared folder, would lead reads and
  // writes to a file of the player's outside it. A name replaced as a whole is never written
  // through, so its other names do not matter.
  if ((use == TUse::Read || use == TUse::Write) && entry.Names > 1 && entry.SharedFolder) {
    return {TVerdict::Refuse, TRefusal::OtherNames};
  }
  return {TVerdict::Use};
}

bool TrustLink(TMaker maker, bool privileged, bool makerMayWriteEnd) {
  switch (maker) {
    case TMaker::Caller:
    case TMaker::Administrator: return true;
    case TMaker::Other: return privileged && makerMayWriteEnd;
  }
  return false;
}

TRefusal DecideFolder(const TFolderFacts& folder) {
  return folder.Immutable || folder.AppendOnly ? TRefusal::FolderLocked : TRefusal::None;
}

TCopyAttributes DecideCopyAttributes(const TOwnership& source, const TOwnership* kept,
                                     const TCopierFacts& copier) {
  // A restore: what the game's owner set on kvz.exe stays, where the copy stays that owner's.
  if (kept && (copier.MayGiveAway || kept->Owner == copier.User)) {
    return Like(*kept, TCopyAttributes::TAclOf::Kept, copier);
  }
  // A backup, or a copy that is the caller's in place of another user's kvz.exe: like its
  // source, whose group permissions go only with the source's group.
  return Like(source, TCopyAttributes::TAclOf::Source, copier);
}

namespace {

// "." + base + TempMark, built by appending: GCC 12 sees overlaps that are not there in a
// literal added to a temporary (-Wrestrict).
std::string TempPrefix(std::string_view base) {
  std::string prefix(1, '.');
  prefix.append(base);
  prefix.append(TempMark);
  return prefix;
}

}  // namespace

std::string FixedTempName(std::string_view base) {
  return TempPrefix(base).append(TempSuffixLength, '0');
}

std::string RandomTempName(std::string_view base) {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> letter(0, TempLetters.size() - 1);
  std::string name = TempPrefix(base);
  for (std::size_t i = 0; i < TempSuffixLength; ++i) name += TempLetters[letter(random)];
  return name;
}

bool IsTempName(std::string_view entry, std::string_view base) {
  const std::string prefix = TempPrefix(base);
  if (entry.size() != prefix.size() + TempSuffixLength) return false;
  if (!SameIgnoringAsciiCase(entry.substr(0, prefix.size()), prefix)) return false;
  return entry.find_first_not_of(TempLetters, prefix.size()) == std::string_view::npos;
}

std::string RefusalText(TRefusal why, std::string_view shown) {
  const std::string name(shown);
  switch (why) {
    case TRefusal::None: break;
    case TRefusal::UntrustedLink:
      return name +
             " is a link that another user may have put there, so Dornvex does not follow it; "
             "nothing was changed. Replace the link by the game's file (or a link of your own) "
             "to patch it";
    case TRefusal::NotAFile:
      return name +
             " is not a file (a folder, device, FIFO or socket has the name), so Dornvex does "
             "not replace it; nothing was changed";
    case TRefusal::OtherNames:
      return name +
             " has other names (hard links) in a folder other users may change, so it may be a "
             "file from elsewhere; nothing was changed. Put a copy of the game's file in its "
             "place to patch it";
    case TRefusal::Immutable:
      return name +
             " is immutable or append-only (chattr +i or +a), so it can be neither written nor "
             "replaced; nothing was changed";
    case TRefusal::KeptByOwner:
      return name +
             " belongs to another user, and in this folder only a file's owner may replace it; "
             "nothing was changed. Ask that user to remove it";
    case TRefusal::OtherSpelling:
      return name +
             ": a file of that name in other letter case is there, which Wine would take for "
             "it; nothing was changed. Rename or remove that file to make the backup";
    case TRefusal::FolderLocked:
      return name +
             ": its folder is immutable or append-only (chattr +i or +a), so no backup can be "
             "put in place; nothing was changed";
  }
  return name;
}

}  // namespace FolderRules
