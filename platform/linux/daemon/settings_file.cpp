/*
 * Converts the settings and the device choice to and from JSON text, and guards the file that
 * holds them. SettingsFile::load reads the whole file and hands it to parseSettingsJson, which
 * checks each known key and reports the place of the first one it refuses. A refused file is
 * renamed out of the way; if that fails, a flag set by load makes save refuse until a later load
 * clears it. Window lengths go through parseWindow and windowText, which use integers only.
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

bool isWindowLength(std::int64_t windowMs) {
  return windowMs >= shortestWindowMs && windowMs <= longestWindowMs;
}

// Collects the digits before and after the point as two integers, then joins them in milliseconds.
// "1.25 s" gives whole 1, fraction 25, fractionScale 100 and scale 1000, so 1000 + 25000 / 100 =
// 1250.
std::optional<std::int64_t> parseWindow(std::string_view text) {
  std::int64_t scale = 1;  // milliseconds by default
  // "ms" has to be tried before "s", because it ends in "s" too.
  if (text.ends_with("ms")) {
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    text.remove_suffix(1);
    scale = 1000;
  }
  // "500 ms", as status prints it.
  if (text.ends_with(' ')) text.remove_suffix(1);
  // Whole digits, then at most three decimals: enough for every choice, and no float rounding.
  std::int64_t whole = 0, fraction = 0, fractionScale = 1;
  bool seenDigit = false, inFraction = false;
  for (const char c : text) {
    if (c == '.' && !inFraction) {
      inFraction = true;
    } else if (c >= '0' && c <= '9') {
      seenDigit = true;
      if (inFraction) {
        // A fourth decimal is refused even when it is a zero, so "1.5000" does not parse.
        if (fractionScale == 1000) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
        fractionScale *= 10;
      } else {
        // Checked before the multiplication, this keeps whole at 1000009 or less, so long input
        // cannot overflow here or when scaled by 1000.
        if (whole > 100000) return std::nullopt;
        whole = whole * 10 + (c - '0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  const std::int64_t scaledFraction = fraction * scale;
  // Refuses what is not a whole millisecond: "0.5 ms" has 5 % 10 left over, while "1.5 s" has 5000
  // % 10 = 0.
  if (scaledFraction % fractionScale != 0) return std::nullopt;
  const std::int64_t ms = whole * scale + scaledFraction / fractionScale;
  if (!isWindowLength(ms)) return std::nullopt;
  return ms;
}

std::string windowText(std::int64_t windowMs) {
  if (windowMs < 1000) return std::to_string(windowMs) + " ms";
  std::string text = std::to_string(windowMs / 1000);
  if (const std::int64_t rest = windowMs % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: for 1050 ms the rest is 50, "1050" loses its first
    // digit to give "050", and the text becomes "1.05". The rest is not zero, so the loop below
    // stops before the string is empty.
    std::string decimals = std::to_string(1000 + rest).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text + " s";
}

std::string settingsJson(const touchpad::TouchpadSettings& settings, const DeviceChoice& devices) {
  nlohmann::ordered_json json;
  json["enabled"] = settings.enabled;
  json["windowMs"] = settings.windowMs;
  json["blockScroll"] = settings.blockScroll;
  json["blockCursor"] = settings.blockCursor;
  if (!devices.touchpad.empty()) json["touchpad"] = devices.touchpad;
  if (!devices.leftOutKeyboard.empty()) json["leftOutKeyboard"] = devices.leftOutKeyboard;
  // With the default handler dump throws on a string that is not UTF-8, and a device name may be
  // one; replace writes U+FFFD instead.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// "line L, column C" of the byte at `offset`, counted from 1 as editors do.
std::string placeOf(std::string_view text, std::size_t offset) {
  // A failed search passes npos, which becomes the end of the text.
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where a key's value begins in the text, for an error about it; the object's start when the
// key cannot be found as written.
std::string placeOfKey(std::string_view text, const std::string& key) {
  // The place found is the key's opening quote. A key spelled with JSON escapes does not match and
  // falls back to the brace.
  const std::size_t at = text.find('"' + key + '"');
  return placeOf(text, at == std::string_view::npos ? text.find('{') : at);
}

std::optional<bool> switchValue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string() && value.get<std::string>() == "on") return true;
  if (value.is_string() && value.get<std::string>() == "off") return false;
  return std::nullopt;
}

std::optional<std::int64_t> windowValue(const nlohmann::json& value) {
  // A number with a decimal point, such as 750.0, is not an integer to the library and is refused,
  // though the string "750.0" is accepted.
  if (value.is_number_integer()) {
    const auto ms = value.get<std::int64_t>();
    return isWindowLength(ms) ? std::optional(ms) : std::nullopt;
  }
  if (value.is_string()) return parseWindow(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

// A key that is absent keeps the default of TouchpadSettings. The first bad key ends the parse, so
// nothing is half applied.
std::optional<touchpad::TouchpadSettings> parseSettingsJson(std::string_view text,
                                                            std::string& error,
                                                            DeviceChoice* devices) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The byte that stopped the parser, counted from 1.
    error = placeOf(text, e.byte > 0 ? e.byte - 1 : 0) + ": not JSON";
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = placeOf(text, text.find_first_not_of(" \t\r\n")) + ": not a JSON object";
    return std::nullopt;
  }
  touchpad::TouchpadSettings settings;
  for (const auto& [name, target] :
       {std::pair{"enabled", &settings.enabled}, std::pair{"blockScroll", &settings.blockScroll},
        std::pair{"blockCursor", &settings.blockCursor}}) {
    const auto found = json.find(name);
    if (found == json.end()) continue;
    const std::optional<bool> value = switchValue(*found);
    if (!value) {
      error = placeOfKey(text, name) + ": " + name + " is not true, false, \"on\" or \"off\"";
      return std::nullopt;
    }
    *target = *value;
  }
  if (const auto found = json.find("windowMs"); found != json.end()) {
    const std::optional<std::int64_t> ms = windowValue(*found);
    if (!ms) {
      error = placeOfKey(text, "windowMs") + ": windowMs is not " + windowLengthRule;
      return std::nullopt;
    }
    settings.windowMs = *ms;
  }
  DeviceChoice choice;
  for (const auto& [name, target] : {std::pair{"touchpad", &choice.touchpad},
                                     std::pair{"leftOutKeyboard", &choice.leftOutKeyboard}}) {
    const auto found = json.find(name);
    // A null name counts as no choice, the same as a missing key.
    if (found == json.end() || found->is_null()) continue;
    if (!found->is_string()) {
      error = placeOfKey(text, name) + ": " + name + " is not a device's name in quotes";
      return std::nullopt;
    }
    *target = found->get<std::string>();
  }
  // Reached only after every key has passed, so a refused text leaves the caller's devices as they
  // were.
  if (devices != nullptr) *devices = choice;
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
    // lstat does not follow links, so a dangling symlink counts as a name already taken.
    if (::lstat(candidate.c_str(), &info) != 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Can be called again at any time: each call judges the file afresh, and one good read allows
// saving again.
LoadedSettings SettingsFile::load() {
  badFileInPlace_ = false;
  LoadedSettings loaded;
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // A missing file is the normal first start and yields the defaults without a problem.
    if (errno != ENOENT) loaded.problem = path_ + ": " + std::strerror(errno);
    return loaded;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (const auto settings = parseSettingsJson(text.str(), error, &loaded.devices)) {
    loaded.settings = *settings;
    return loaded;
  }
  const std::optional<std::string> aside = freeAsideName(path_);
  // After the rename the path is free, so a later save creates a new file and the bad one survives
  // under its new name.
  if (aside && std::rename(path_.c_str(), aside->c_str()) == 0) {
    loaded.problem = path_ + ": " + error + "; the file kept as " + *aside;
  } else {
    badFileInPlace_ = true;
    loaded.problem = path_ + ": " + error + "; it could not be moved aside (" +
                     (aside ? std::strerror(errno) : "too many bad copies already") +
                     "), so it is left as it is and no change will be saved";
  }
  return loaded;
}

bool SettingsFile::save(const touchpad::TouchpadSettings& settings,
                        const DeviceChoice& devices) const {
  if (badFileInPlace_) return false;
  return posix::writeFileAtomically(path_.c_str(), settingsJson(settings, devices));
}

}  // namespace touchmute::daemon
