// Where the simulated system keeps what persists across runs: the user-defaults domain and the
// login item's registration.
#pragma once

#include <string>

namespace touchmute::sim {

// $XDG_CONFIG_HOME/touchmute, or ~/.config/touchmute when the variable is unset, empty or not
// an absolute path.
std::string configDirFromEnvironment();

// Creates the directory and its missing parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

}  // namespace touchmute::sim
