#include "platform/sim/settings_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "platform/posix/atomic_file.h"
#include "platform/sim/config_dir.h"
#include "platform/sim/read_file.h"

namespace touchmute::sim {

namespace {

using Json = nlohmann::json;

StoredEntry entryFromJson(const Json& json) {
  StoredEntry entry;
  StoredValue& value = entry.value;
  if (json.is_boolean()) {
    value.kind = StoredValue::Kind::boolean;
    value.boolean = json.get<bool>();
  } else if (json.is_number_integer() && !json.is_number_unsigned()) {
    value.kind = StoredValue::Kind::integer;
    value.integer = json.get<std::int64_t>();
  } else if (json.is_number_unsigned() &&
             json.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    value.kind = StoredValue::Kind::integer;
    value.integer = static_cast<std::int64_t>(json.get<std::uint64_t>());
  } else if (json.is_number_float()) {
    value.kind = StoredValue::Kind::real;
    value.real = json.get<double>();
  } else if (json.is_string()) {
    value.kind = StoredValue::Kind::text;
    entry.text = json.get<std::string>();
  } else {
    value.kind = StoredValue::Kind::other;
    entry.text = json.dump();
  }
  return entry;
}

Json jsonFromEntry(const StoredEntry& entry) {
  switch (entry.value.kind) {
    case StoredValue::Kind::boolean:
      return Json(entry.value.boolean);
    case StoredValue::Kind::integer:
      return Json(entry.value.integer);
    case StoredValue::Kind::real:
      return Json(entry.value.real);
    case StoredValue::Kind::text:
      return Json(entry.text);
    case StoredValue::Kind::other:
    case StoredValue::Kind::absent:
      break;
  }
  Json parsed = Json::parse(entry.text, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

}  // namespace

SimSettingsStore::SimSettingsStore(std::string directory, SimRunLoop* loop)
    : directory_(std::move(directory)),
      path_(directory_ + "/" + fileName),
      loop_(loop),
      watch_(loop != nullptr ? ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1) {
  makeDirectories(directory_);
  constexpr std::uint32_t changes =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
  if (watch_.isOpen() && ::inotify_add_watch(watch_.get(), directory_.c_str(), changes) >= 0) {
    watchSource_ = loop_->addDescriptorSource(watch_.get(), [this] { onDirectoryChanged(); });
  }
  reload();
}

SimSettingsStore::~SimSettingsStore() {
  if (watchSource_ != 0) loop_->removeDescriptorSource(watchSource_);
}

StoredValue SimSettingsStore::value(std::string_view key) {
  const auto found = entries_.find(key);
  return found == entries_.end() ? StoredValue{} : found->second.value;
}

bool SimSettingsStore::boolForKey(std::string_view key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  const StoredEntry& entry = found->second;
  if (entry.value.kind != StoredValue::Kind::text) return storedBoolean(entry.value, false);
  const auto equalsIgnoringCase = [&](std::string_view word) {
    return entry.text.size() == word.size() &&
           std::equal(word.begin(), word.end(), entry.text.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  return equalsIgnoringCase("true") || equalsIgnoringCase("yes") || entry.text == "1";
}

std::optional<StoredEntry> SimSettingsStore::find(std::string_view key) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, StoredEntry>> SimSettingsStore::entries() const {
  return {entries_.begin(), entries_.end()};
}

void SimSettingsStore::setBool(std::string_view key, bool value) {
  update([&](Entries& entries) {
    StoredEntry entry;
    entry.value.kind = StoredValue::Kind::boolean;
    entry.value.boolean = value;
    entries.insert_or_assign(std::string(key), std::move(entry));
  });
}

void SimSettingsStore::setInteger(std::string_view key, std::int64_t value) {
  update([&](Entries& entries) {
    StoredEntry entry;
    entry.value.kind = StoredValue::Kind::integer;
    entry.value.integer = value;
    entries.insert_or_assign(std::string(key), std::move(entry));
  });
}

void SimSettingsStore::setString(std::string_view key, std::string_view text) {
  update([&](Entries& entries) {
    StoredEntry entry;
    entry.value.kind = StoredValue::Kind::text;
    entry.text = text;
    entries.insert_or_assign(std::string(key), std::move(entry));
  });
}

void SimSettingsStore::remove(std::string_view key) {
  update([&](Entries& entries) {
    if (const auto found = entries.find(key); found != entries.end()) entries.erase(found);
  });
}

void SimSettingsStore::reload() {
  std::string bytes;
  const ReadStatus status = readWholeFile(path_, bytes);
  entries_.clear();
  corrupt_ = false;
  if (status == ReadStatus::missing) return;
  const Json document = status == ReadStatus::ok ? Json::parse(bytes, nullptr, false)
                                                 : Json(Json::value_t::discarded);
  if (document.is_discarded() || !document.is_object()) {
    corrupt_ = true;
    return;
  }
  for (const auto& [key, json] : document.items()) entries_.emplace(key, entryFromJson(json));
}

void SimSettingsStore::update(const std::function<void(Entries&)>& change) {
  // Start from what is on disk, so that keys another process wrote meanwhile survive.
  reload();
  if (corrupt_) {
    const std::string aside = path_ + corruptSuffix;
    std::rename(path_.c_str(), aside.c_str());
    corrupt_ = false;
  }
  change(entries_);
  Json document = Json::object();
  for (const auto& [key, entry] : entries_) document[key] = jsonFromEntry(entry);
  const std::string bytes = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  makeDirectories(directory_);
  posix::writeFileAtomically(path_.c_str(), bytes);
}

void SimSettingsStore::onDirectoryChanged() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  while (true) {
    const ssize_t count = ::read(watch_.get(), buffer, sizeof buffer);
    if (count <= 0) break;
    for (ssize_t at = 0; at < count;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if ((event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) != 0 ||
          (event.len > 0 && std::strcmp(name, fileName) == 0)) {
        changed = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  if (changed) reload();
}

}  // namespace touchmute::sim
