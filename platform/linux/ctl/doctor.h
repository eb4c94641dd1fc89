// touchmutectl doctor: each link in the chain from the service to the panel, checked in order,
// and what to do about the first broken one. Links that need more rights than the user has are
// said to be unchecked, never guessed. The system is reached through probes, so a test can set
// each link.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/ctl/reach_problem.h"

namespace touchmute::daemon {

struct DoctorProbes {
  // "active", "inactive", "failed", ...; nullopt when systemd cannot be asked.
  std::function<std::optional<std::string>()> serviceState;
  std::function<bool()> uinputPresent;
  // Whether /dev/uinput is open to the daemon's group; nullopt when it cannot be told.
  std::function<std::optional<bool>()> uinputForDaemon;
  // Whether libinput lists a device of this name; nullopt when it cannot be asked (no
  // libinput tools, or no right to read the devices).
  std::function<std::optional<bool>(const std::string& name)> libinputLists;
  std::function<GroupStanding()> groupStanding;
};

DoctorProbes systemDoctorProbes();

// Prints one line a link, then the fix for the first broken one; 0 when every link checked
// holds, 1 otherwise.
int runDoctor(const std::string& socketPath, const DoctorProbes& probes, std::FILE* out);

}  // namespace touchmute::daemon
