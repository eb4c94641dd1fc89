/*
 * Turns settings into JSON and back, reads window lengths typed as text, and loads and saves the
 * settings file. Typed text and JSON go through the same list of choices, so neither can bring in
 * another window. load() belongs before save(): it notes whether a bad file still lies at the
 * path, and save() refuses as long as one does.
 */
#include "platform/linux/daemon/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "platform/posix/atomic_file.h"

namespace touchmute::daemon {

bool isWindowChoice(std::int64_t windowMs) {
  return std::find(windowChoicesMs.begin(), windowChoicesMs.end(), windowMs) !=
         windowChoicesMs.end();
}

// Collects the digits as a whole part and a fraction over a power of ten, then scales both to
// milliseconds. "1.5s" gives whole 1, fraction 5, fractionScale 10 and scale 1000, so 1 * 1000 +
// 5000 / 10 = 1500.
std::optional<std::int64_t> parseWindow(std::string_view text) {
  std::int64_t scale = 1;  // milliseconds by default
  // Tested before "s", because text ending in "ms" ends in "s" too.
  if (text.ends_with("ms")) {
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    text.remove_suffix(1);
    scale = 1000;
  }
  // Whole digits, then at most three decimals: enough for every choice, and no float rounding.
  std::int64_t whole = 0, fraction = 0, fractionScale = 1;
  bool seenDigit = false, inFraction = false;
  for (const char c : text) {
    if (c == '.' && !inFraction) {
      inFraction = true;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      if (inFraction) {
        if (fractionScale == 1000) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
        fractionScale *= 10;
      } else {
        // Checked before the next digit is added, so whole stays below 1'000'010 and cannot
        // overflow when scaled by 1000.
        if (whole > 100000) return std::nullopt;
        whole = whole * 10 + (c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  const std::int64_t scaledFraction = fraction * scale;
  // Refuses what is not a whole number of milliseconds: "750.5" leaves 5 % 10, while "750.0"
  // leaves nothing and passes.
  if (scaledFraction % fractionScale != 0) return std::nullopt;
  const std::int64_t ms = whole * scale + scaledFraction / fractionScale;
  if (!isWindowChoice(ms)) return std::nullopt;
  return ms;
}

std::string settingsJson(const touchpad::TouchpadSettings& settings) {
  nlohmann::ordered_json json;
  json["enabled"] = settings.enabled;
  json["windowMs"] = settings.windowMs;
  json["blockScroll"] = settings.blockScroll;
  json["blockCursor"] = settings.blockCursor;
  return json.dump(2) + "\n";
}

std::optional<touchpad::TouchpadSettings> parseSettingsJson(std::string_view text,
                                                            std::string& error) {
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) {
    error = "not JSON";
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = "not a JSON object";
    return std::nullopt;
  }
  touchpad::TouchpadSettings settings;
  for (const auto& [name, target] :
       {std::pair{"enabled", &settings.enabled}, std::pair{"blockScroll", &settings.blockScroll},
        std::pair{"blockCursor", &settings.blockCursor}}) {
    const auto found = json.find(name);
    // An absent key keeps the default that TouchpadSettings starts with.
    if (found == json.end()) continue;
    if (!found->is_boolean()) {
      error = std::string(name) + " is not true or false";
      return std::nullopt;
    }
    *target = found->get<bool>();
  }
  if (const auto found = json.find("windowMs"); found != json.end()) {
    // A JSON number written as 750.0 is a float and is refused, even though its value is a choice.
    if (!found->is_number_integer() || !isWindowChoice(found->get<std::int64_t>())) {
      error =
          "windowMs is not one of 250, 400, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000";
      return std::nullopt;
    }
    settings.windowMs = found->get<std::int64_t>();
  }
  return settings;
}

namespace {

// The first of PATH.bad, PATH.bad.1, ... PATH.bad.99 that does not exist yet, so no earlier
// bad file is lost either; nothing when all are taken.
std::optional<std::string> freeAsideName(const std::string& path) {
  struct stat info {};
  for (int n = 0; n < 100; ++n) {
    std::string candidate = path + ".bad";
    if (n > 0) {
      candidate += '.';
      candidate += std::to_string(n);
    }
    // lstat does not follow links, so even a dangling symlink counts as a name already taken.
    if (::lstat(candidate.c_str(), &info) != 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

LoadedSettings SettingsFile::load() {
  badFileInPlace_ = false;
  LoadedSettings loaded;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // A missing file is no problem to report: the defaults are returned with an empty text.
    if (errno != ENOENT) loaded.problem = path_ + ": " + std::strerror(errno);
    return loaded;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (const auto settings = parseSettingsJson(text.str(), error)) {
    loaded.settings = *settings;
    return loaded;
  }
  const std::optional<std::string> aside = freeAsideName(path_);
  if (aside && std::rename(path_.c_str(), aside->c_str()) == 0) {
    loaded.problem = path_ + ": " + error + "; the file kept as " + *aside;
  } else {
    // Makes save() refuse until another load() clears the flag.
    badFileInPlace_ = true;
    loaded.problem = path_ + ": " + error + "; it could not be moved aside (" +
                     (aside ? std::strerror(errno) : "too many bad copies already") +
                     "), so it is left as it is and no change will be saved";
  }
  return loaded;
}

bool SettingsFile::save(const touchpad::TouchpadSettings& settings) const {
  if (badFileInPlace_) return false;
  return posix::writeFileAtomically(path_.c_str(), settingsJson(settings));
}

}  // namespace touchmute::daemon
