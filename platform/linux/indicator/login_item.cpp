#include "platform/linux/indicator/login_item.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/posix/atomic_file.h"

namespace touchmute::indicator {

namespace {

// Written when there is no system entry to copy: enough for a session to start the indicator.
constexpr const char* ownEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=TouchMute\n"
    "Exec=touchmute-indicator\n"
    "NoDisplay=true\n";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The value of `key` in the [Desktop Entry] group; empty when absent.
std::string entryValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  bool inEntry = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
    std::string_view rest = std::string_view(line).substr(key.size());
    const auto valueStart = rest.find_first_not_of(' ');
    if (valueStart == std::string_view::npos || rest[valueStart] != '=') continue;
    rest.remove_prefix(valueStart + 1);
    const auto start = rest.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(rest.substr(start));
  }
  return {};
}

// `text` with `line` added as the [Desktop Entry] group's first key, and every earlier
// setting of the same key dropped.
std::string withEntryLine(const std::string& text, std::string_view key, std::string_view value) {
  std::istringstream lines(text);
  std::string result;
  bool inEntry = false;
  bool added = false;
  for (std::string line; std::getline(lines, line);) {
    const bool header = !line.empty() && line.front() == '[';
    if (header) inEntry = line.rfind("[Desktop Entry]", 0) == 0;
    if (inEntry && !header && line.rfind(std::string(key), 0) == 0 &&
        line.find_first_not_of(' ', key.size()) != std::string::npos &&
        line[line.find_first_not_of(' ', key.size())] == '=')
      continue;
    result += line + "\n";
    if (inEntry && header && !added) {
      result += std::string(key) + "=" + std::string(value) + "\n";
      added = true;
    }
  }
  if (!added) result = "[Desktop Entry]\n" + std::string(key) + "=" + std::string(value) + "\n";
  return result;
}

bool entryRuns(const std::string& text) {
  return entryValue(text, "Hidden") != "true" &&
         entryValue(text, "X-GNOME-Autostart-enabled") != "false";
}

}  // namespace

std::string AutostartEntry::userPath() const {
  return userDir_ + "/" + autostartFileName;
}

std::string AutostartEntry::systemEntry() const {
  for (const std::string& dir : systemDirs_) {
    const std::string path = dir + "/" + autostartFileName;
    if (fileExists(path)) return readText(path);
  }
  return {};
}

bool AutostartEntry::enabled() const {
  // A user's entry of the same name replaces the system's, whatever it says.
  if (fileExists(userPath())) return entryRuns(readText(userPath()));
  const std::string system = systemEntry();
  return !system.empty() && entryRuns(system);
}

bool AutostartEntry::setEnabled(bool on) {
  if (enabled() == on) return true;
  const std::string system = systemEntry();
  std::error_code error;
  if (on && !system.empty() && entryRuns(system)) {
    std::filesystem::remove(userPath(), error);
    return !error;
  }
  std::filesystem::create_directories(userDir_, error);
  if (error) return false;
  const std::string base = system.empty() ? std::string(ownEntry) : system;
  const std::string text = on ? withEntryLine(withEntryLine(base, "Hidden", "false"),
                                              "X-GNOME-Autostart-enabled", "true")
                              : withEntryLine(base, "Hidden", "true");
  return posix::writeFileAtomically(userPath().c_str(), text);
}

}  // namespace touchmute::indicator
