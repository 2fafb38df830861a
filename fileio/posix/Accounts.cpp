#include "Accounts.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "Folders.h"

namespace {

constexpr std::size_t MaxAccountsFile = 16 << 20;

// The colon-separated fields of each line of an account file.
template <typename TLine>
void EachLine(const char* file, TLine&& line) {
  const std::optional<std::string> text = ReadSmallFile(file, MaxAccountsFile);
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::vector<std::string_view> fields;
    std::string_view entry = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    for (std::size_t colon; (colon = entry.find(':')) != std::string_view::npos;) {
      fields.push_back(entry.substr(0, colon));
      entry.remove_prefix(colon + 1);
    }
    fields.push_back(entry);
    if (!line(fields)) return;
  }
}

std::optional<unsigned long> Number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

struct TAccount {
  std::string Name;
  gid_t Group = 0;
};

std::optional<TAccount> AccountOf(uid_t user) {
  std::optional<TAccount> found;
  EachLine("/etc/passwd", [&](const std::vector<std::string_view>& fields) {
    if (fields.size() < 4 || Number(fields[2]) != user) return true;
    if (const auto group = Number(fields[3])) {
      found = TAccount{std::string(fields[0]), static_cast<gid_t>(*group)};
    }
    return false;
  });
  return found;
}

}  // namespace

std::optional<std::string> UserName(uid_t user) {
  if (const auto account = AccountOf(user)) return account->Name;
  return std::nullopt;
}

std::string UserShown(uid_t user) {
  return UserName(user).value_or("user " + std::to_string(user));
}

std::vector<gid_t> GroupsOf(uid_t user) {
  const std::optional<TAccount> account = AccountOf(user);
  if (!account) return {};
  std::vector<gid_t> groups{account->Group};
  EachLine("/etc/group", [&](const std::vector<std::string_view>& fields) {
    if (fields.size() < 4) return true;
    const auto group = Number(fields[2]);
    std::string_view members = fields[3];
    while (group && !members.empty()) {
      const std::size_t comma = std::min(members.find(','), members.size());
      if (members.substr(0, comma) == account->Name) {
        groups.push_back(static_cast<gid_t>(*group));
        break;
      }
      members.remove_prefix(std::min(comma + 1, members.size()));
    }
    return true;
  });
  return groups;
}
