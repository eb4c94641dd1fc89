#include "platform/linux/ctl/reach_problem.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/linux/ctl/ctl_exit.h"

namespace touchmute::daemon {

GroupStanding controlGroupStanding() {
  const group* entry = ::getgrnam(controlGroup);
  if (entry == nullptr) return GroupStanding::noGroup;
  const gid_t gid = entry->gr_gid;
  if (::getegid() == gid) return GroupStanding::member;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0 && ::getgroups(count, groups.data()) == count &&
      std::find(groups.begin(), groups.end(), gid) != groups.end())
    return GroupStanding::member;
  // The group file lists the user, but this login's groups were fixed before that.
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_name != nullptr) {
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member)
      if (std::string(*member) == user->pw_name) return GroupStanding::addedSinceLogin;
  }
  return GroupStanding::outside;
}

ReachProblem reachProblem(ControlReach reach, const std::string& socketPath,
                          const std::string& error) {
  switch (reach) {
    case ControlReach::notRunning:
      return {"touchmuted is not running (nothing answers on " + socketPath + ")",
              "start it: sudo systemctl enable --now touchmute.service", ctl_exit::notRunning};
    case ControlReach::denied:
      switch (controlGroupStanding()) {
        case GroupStanding::addedSinceLogin:
          return {"permission denied on " + socketPath + ": you were added to the group " +
                      controlGroup + " after this login began",
                  "log out and in again, or run: newgrp " + std::string(controlGroup),
                  ctl_exit::denied};
        case GroupStanding::member:
        case GroupStanding::outside:
        case GroupStanding::noGroup:
          break;
      }
      return {"permission denied on " + socketPath + ": the control socket is open to the group " +
                  controlGroup,
              "join it: sudo usermod -aG " + std::string(controlGroup) +
                  " \"$USER\", then log out and in again",
              ctl_exit::denied};
    case ControlReach::ok:
    case ControlReach::failed:
      break;
  }
  return {error, "see touchmutectl doctor", ctl_exit::failed};
}

Exchange ask(const std::string& socketPath, const std::string& request) {
  Exchange exchange;
  std::string error;
  const ControlReach reach = askDaemon(
      socketPath, request,
      [&](std::string_view line) {
        exchange.answer = std::string(line);
        return false;
      },
      error);
  if (reach == ControlReach::ok && exchange.answer) return exchange;
  exchange.problem = reach == ControlReach::ok
                         ? ReachProblem{"touchmuted closed the connection without an answer",
                                        "see touchmutectl doctor", ctl_exit::failed}
                         : reachProblem(reach, socketPath, error);
  exchange.answer.reset();
  exchange.exitStatus = exchange.problem.exitStatus;
  return exchange;
}

}  // namespace touchmute::daemon
