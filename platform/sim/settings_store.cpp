/*
 * Keeps settings in a map in memory that mirrors one JSON file. Lookups read the map alone, while
 * a write goes through update(), which rereads the file, edits the map, replaces the file and then
 * tells the key's observers. reload() snapshots the observed keys, rebuilds the map and tells the
 * observers whose key now differs. With a run loop, an inotify watch on the directory triggers
 * that reload and notices are queued on the loop; without one they run inside the call that caused
 * them.
 */
#include "platform/sim/settings_store.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// The library also counts unsigned numbers as integers, and its parser stores non-negative ones as
// unsigned, so the two cases are split. 5 takes the unsigned branch and becomes an integer,
// whereas 18446744073709551615 exceeds the signed range and is kept as kind other with its digits
// as text.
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
    // An empty array passes this test too, so [] yields an empty list, not a missing one.
    if (json.is_array() &&
        std::all_of(json.begin(), json.end(), [](const Json& item) { return item.is_string(); })) {
      entry.strings = json.get<std::vector<std::string>>();
    }
  }
  return entry;
}

// The content is all there is to compare: the text of an array or object is its JSON form.
bool sameEntry(const std::optional<StoredEntry>& a, const std::optional<StoredEntry>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  // The kind counts as content: a key going from 1 to 1.0 turns from integer to real and is
  // reported as a change.
  return a->value.kind == b->value.kind && a->value.boolean == b->value.boolean &&
         a->value.integer == b->value.integer &&
         (a->value.real == b->value.real ||
          (std::isnan(a->value.real) && std::isnan(b->value.real))) &&
         a->text == b->text;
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
  // Kind other is rebuilt from its JSON text, so nulls, objects and mixed arrays survive a rewrite
  // of the file. Text that does not parse becomes null instead of throwing.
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
  // The watch is on the directory because replacing a file by rename gives it a new inode, which a
  // watch on the old file would not follow. The moves catch such a replacement, IN_CLOSE_WRITE an
  // edit in place.
  constexpr std::uint32_t changes =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
  if (watch_.isOpen() && ::inotify_add_watch(watch_.get(), directory_.c_str(), changes) >= 0) {
    watchSource_ = loop_->addDescriptorSource(watch_.get(), [this] { onDirectoryChanged(); });
  }
  // Loading after the watch is set means a change made in between is either read here or reported
  // by an event.
  reload();
}

SimSettingsStore::~SimSettingsStore() {
  // The callback holds a bare this, so it must go before the store does. A non-zero source implies
  // a loop, which has to outlive the store.
  if (watchSource_ != 0) loop_->removeDescriptorSource(watchSource_);
}

StoredValue SimSettingsStore::value(std::string_view key) {
  const auto found = entries_.find(key);
  return found == entries_.end() ? StoredValue{} : found->second.value;
}

// Text is judged by its words: "YES", "True" and "1" are true, while "on" or "1 " are false.
bool SimSettingsStore::boolForKey(std::string_view key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  const StoredEntry& entry = found->second;
  if (entry.value.kind != StoredValue::Kind::text) return storedBoolean(entry.value, false);
  const auto equalsIgnoringCase = [&](std::string_view word) {
    return entry.text.size() == word.size() &&
           std::equal(word.begin(), word.end(), entry.text.begin(), [](char a, char b) {
             // std::tolower is undefined for negative values other than EOF, hence the casts for
             // bytes above 127.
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
  StoredEntry entry;
  entry.value.kind = StoredValue::Kind::boolean;
  entry.value.boolean = value;
  store(key, std::move(entry));
}

void SimSettingsStore::setInteger(std::string_view key, std::int64_t value) {
  StoredEntry entry;
  entry.value.kind = StoredValue::Kind::integer;
  entry.value.integer = value;
  store(key, std::move(entry));
}

void SimSettingsStore::setString(std::string_view key, std::string_view text) {
  StoredEntry entry;
  entry.value.kind = StoredValue::Kind::text;
  entry.text = text;
  store(key, std::move(entry));
}

void SimSettingsStore::setStringList(std::string_view key, const std::vector<std::string>& list) {
  // Going through JSON fills both the text, which comparison and saving use, and the strings,
  // which stringList() returns.
  store(key, entryFromJson(Json(list)));
}

std::vector<std::string> SimSettingsStore::stringList(std::string_view key) {
  const auto found = entries_.find(key);
  if (found == entries_.end() || !found->second.strings) return {};
  return *found->second.strings;
}

void SimSettingsStore::store(std::string_view key, StoredEntry entry) {
  update(key, [&](Entries& entries) { entries.insert_or_assign(std::string(key), entry); });
}

// Removing a key that is not there still rewrites the file and tells the key's observers.
void SimSettingsStore::remove(std::string_view key) {
  update(key, [&](Entries& entries) {
    if (const auto found = entries.find(key); found != entries.end()) entries.erase(found);
  });
}

SettingsObserverId SimSettingsStore::observe(std::string_view key, std::function<void()> changed) {
  // Ids come from a counter and are not reused, so a notice still queued for a stopped observer
  // cannot reach a later one.
  const SettingsObserverId id = nextObserver_++;
  observers_.push_back(Observer{id, std::string(key), std::move(changed)});
  return id;
}

void SimSettingsStore::stopObserving(SettingsObserverId observer) {
  std::erase_if(observers_, [observer](const Observer& o) { return o.id == observer; });
}

std::vector<std::optional<StoredEntry>> SimSettingsStore::observedEntries() const {
  std::vector<std::optional<StoredEntry>> held;
  held.reserve(observers_.size());
  for (const Observer& observer : observers_) held.push_back(find(observer.key));
  return held;
}

void SimSettingsStore::tellChangesSince(const std::vector<std::optional<StoredEntry>>& before) {
  // An observer told meanwhile has no snapshot to compare; it is told of the next change.
  std::vector<SettingsObserverId> changed;
  const std::size_t count = std::min(before.size(), observers_.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!sameEntry(before[i], find(observers_[i].key))) changed.push_back(observers_[i].id);
  }
  for (const SettingsObserverId id : changed) tell(id);
}

void SimSettingsStore::tellObserversOf(std::string_view key) {
  // Ids are gathered first because, without a loop, tell() runs the callback at once, and that may
  // change observers_ during the iteration.
  std::vector<SettingsObserverId> told;
  for (const Observer& observer : observers_) {
    if (observer.key == key) told.push_back(observer.id);
  }
  for (const SettingsObserverId id : told) tell(id);
}

void SimSettingsStore::tell(SettingsObserverId id) {
  // An observer that stops before it is told is not told.
  auto run = [this, id] {
    const auto found = std::find_if(observers_.begin(), observers_.end(),
                                    [id](const Observer& o) { return o.id == id; });
    if (found == observers_.end()) return;
    const std::function<void()> changed = found->changed;  // it may stop observing
    changed();
  };
  if (loop_ == nullptr) {
    run();
  } else {
    loop_->async(run);
  }
}

void SimSettingsStore::reload() {
  const std::vector<std::optional<StoredEntry>> before = observedEntries();
  std::string bytes;
  const ReadStatus status = readWholeFile(path_, bytes);
  entries_.clear();
  corrupt_ = false;
  // A missing file simply means no settings. One that cannot be read, does not parse or holds
  // something other than an object, such as [1], leaves the map empty and marked corrupt.
  if (status != ReadStatus::missing) {
    const Json document = status == ReadStatus::ok ? Json::parse(bytes, nullptr, false)
                                                   : Json(Json::value_t::discarded);
    if (document.is_discarded() || !document.is_object()) {
      corrupt_ = true;
    } else {
      for (const auto& [key, json] : document.items()) entries_.emplace(key, entryFromJson(json));
    }
  }
  tellChangesSince(before);
}

void SimSettingsStore::update(std::string_view key, const std::function<void(Entries&)>& change) {
  // Start from what is on disk, so that keys another process wrote meanwhile survive.
  reload();
  if (corrupt_) {
    // The damaged defaults.json becomes defaults.json.corrupt, replacing an earlier one of that
    // name. The new file then starts from an empty map.
    const std::string aside = path_ + corruptSuffix;
    std::rename(path_.c_str(), aside.c_str());
    corrupt_ = false;
  }
  change(entries_);
  Json document = Json::object();
  for (const auto& [name, entry] : entries_) document[name] = jsonFromEntry(entry);
  // Invalid UTF-8 is written as replacement characters; the default handler would throw.
  const std::string bytes = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  makeDirectories(directory_);
  posix::writeFileAtomically(path_.c_str(), bytes);
  // This tells observers even when the value is unchanged. The file event from this write normally
  // causes no second notice, since the reload then finds equal entries.
  tellObserversOf(key);
}

void SimSettingsStore::onDirectoryChanged() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  while (true) {
    const ssize_t count = ::read(watch_.get(), buffer, sizeof buffer);
    // The descriptor is non-blocking, so an empty queue gives -1 and ends the loop.
    if (count <= 0) break;
    for (ssize_t at = 0; at < count;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      // An overflow means events were lost, so the file is assumed changed. Events about the
      // directory itself carry no name and are recognised by mask.
      if ((event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) != 0 ||
          (event.len > 0 && std::strcmp(name, fileName) == 0)) {
        changed = true;
      }
      // Records vary in length, and len includes the name's padding: with a 16-byte header and
      // "defaults.json" padded to 16, the next record starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  // One reload covers the whole burst of events.
  if (changed) reload();
}

}  // namespace touchmute::sim
