#pragma once
// Who a user is, read from /etc/passwd and /etc/group themselves rather than through the C
// library's name services: the portable dornvex-cli is linked statically and loads no library,
// which those services would. Users known only to a network directory are then unknown: their
// names are told as numbers, and their groups are none, which errs towards refusing.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The user's name, if /etc/passwd has it.
std::optional<std::string> UserName(uid_t user);
// "bob", or "user 1234" where the name is not known.
std::string UserShown(uid_t user);
// The user's groups: its own and those /etc/group lists it in.
std::vector<gid_t> GroupsOf(uid_t user);
