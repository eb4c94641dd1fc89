/*
 * Loads the user's preference once at construction and writes the file again on each change.
 */
#include "platform/linux/indicator/indicator_preferences.h"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/posix/atomic_file.h"

namespace touchmute::indicator {

PreferencesFile::PreferencesFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, bad or empty text gives a discarded value, which is no object, so the
  // default of true stays.
  const nlohmann::json saved = nlohmann::json::parse(text, nullptr, false);
  if (const auto found = saved.is_object() ? saved.find("offWhileGames") : saved.end();
      saved.is_object() && found != saved.end() && found->is_boolean())
    offWhileGames_ = found->get<bool>();
}

bool PreferencesFile::setOffWhileGames(bool on) {
  offWhileGames_ = on;
  const auto slash = path_.find_last_of('/');
  // Creates the last directory only, and ignores the result since it usually exists; if it is
  // still missing, the write below reports the failure.
  if (slash != std::string::npos && slash > 0) ::mkdir(path_.substr(0, slash).c_str(), 0700);
  const std::string text = nlohmann::json{{"offWhileGames", on}}.dump() + "\n";
  return posix::writeFileAtomically(path_.c_str(), text);
}

}  // namespace touchmute::indicator
