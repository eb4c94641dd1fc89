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

// Where `line` sets `key` ("Key=value", spaces allowed around "="), the position just past the
// "="; npos otherwise.
std::size_t valueAt(std::string_view line, std::string_view key) {
  if (line.substr(0, key.size()) != key) return std::string_view::npos;
  const auto equals = line.find_first_not_of(' ', key.size());
  if (equals == std::string_view::npos || line[equals] != '=') return std::string_view::npos;
  return equals + 1;
}

bool isGroupHeader(std::string_view line) {
  return !line.empty() && line.front() == '[';
}
bool isEntryHeader(std::string_view line) {
  return line.substr(0, 15) == "[Desktop Entry]";
}

// The value of `key` in the [Desktop Entry] group; empty when absent.
std::string entryValue(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  bool inEntry = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isGroupHeader(line)) {
      inEntry = isEntryHeader(line);
      continue;
    }
    const std::size_t at = valueAt(line, key);
    if (!inEntry || at == std::string_view::npos) continue;
    const auto start = line.find_first_not_of(' ', at);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

// `text` with `key=value` as the [Desktop Entry] group's first line, and any other setting of
// `key` in that group dropped.
std::string withEntryLine(const std::string& text, std::string_view key, std::string_view value) {
  const std::string setting = std::string(key) + "=" + std::string(value) + "\n";
  std::istringstream lines(text);
  std::string result;
  bool inEntry = false;
  bool added = false;
  for (std::string line; std::getline(lines, line);) {
    if (isGroupHeader(line)) inEntry = isEntryHeader(line);
    if (inEntry && !isGroupHeader(line) && valueAt(line, key) != std::string_view::npos) continue;
    result += line + "\n";
    if (inEntry && !added) {
      result += setting;
      added = true;
    }
  }
  return added ? result : "[Desktop Entry]\n" + setting + result;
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
