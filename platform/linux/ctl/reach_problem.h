// What touchmutectl tells a user who cannot reach the daemon: what is wrong, the command that
// mends it, and the exit status that says which it was; and the one exchange its commands and
// doctor make, which ends in an answer or in such a problem.
#pragma once

#include <optional>
#include <string>

#include "platform/linux/ctl/control_client.h"

namespace touchmute::daemon {

struct ReachProblem {
  std::string message;  // one line, without the program's name
  std::string fix;      // the command or step that mends it
  int exitStatus = 1;
};

// Where the user stands with the control group: in it in this login, added to it since the
// login (so not yet in effect), or not in it at all.
enum class GroupStanding { member, addedSinceLogin, outside, noGroup };
GroupStanding controlGroupStanding();

inline constexpr const char* controlGroup = "touchmute";

ReachProblem reachProblem(ControlReach reach, const std::string& socketPath,
                          const std::string& error);

// One request and its first answer line, or the problem told and its exit status.
struct Exchange {
  std::optional<std::string> answer;
  int exitStatus = 0;
  ReachProblem problem;
};
Exchange ask(const std::string& socketPath, const std::string& request);

}  // namespace touchmute::daemon
