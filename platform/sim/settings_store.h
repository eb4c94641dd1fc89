// The user-defaults domain of the simulated system: a JSON file, defaults.json, in the config
// directory. Reads come from memory (they are on the input hot path); every write replaces the
// file in one step; a change made by another process shows once the run loop has turned.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guard/settings_store.h"
#include "platform/posix/file_descriptor.h"
#include "platform/sim/run_loop.h"

namespace touchmute::sim {

// One stored value with its content: the string of a text value, the JSON form of any other
// value that is not boolean, integer or real, and the strings of an array that holds only
// strings.
struct StoredEntry {
  StoredValue value;
  std::string text;
  std::optional<std::vector<std::string>> strings;
};

class SimSettingsStore final : public SettingsStore {
 public:
  static constexpr const char* fileName = "defaults.json";
  static constexpr const char* corruptSuffix = ".corrupt";

  // Keeps the domain in `directory`, creating it when missing. With a loop, the directory is
  // watched and the store reloads when the file changes.
  SimSettingsStore(std::string directory, SimRunLoop* loop);
  ~SimSettingsStore() override;
  SimSettingsStore(const SimSettingsStore&) = delete;
  SimSettingsStore& operator=(const SimSettingsStore&) = delete;

  StoredValue value(std::string_view key) override;
  bool boolForKey(std::string_view key) override;
  void setBool(std::string_view key, bool value) override;
  void setInteger(std::string_view key, std::int64_t value) override;
  void setString(std::string_view key, std::string_view text);
  void remove(std::string_view key);

  std::vector<std::string> stringList(std::string_view key) override;
  void setStringList(std::string_view key, const std::vector<std::string>& list) override;

  // Observers are told on the loop's main queue (at once without a loop): of every write and
  // removal of their key through this store, and of every change of it that a reload finds.
  SettingsObserverId observe(std::string_view key, std::function<void()> changed) override;
  void stopObserving(SettingsObserverId observer) override;

  std::optional<StoredEntry> find(std::string_view key) const;
  // Every key, sorted bytewise.
  std::vector<std::pair<std::string, StoredEntry>> entries() const;

  // Reads the file again now.
  void reload();

  const std::string& directory() const { return directory_; }
  const std::string& filePath() const { return path_; }

 private:
  using Entries = std::map<std::string, StoredEntry, std::less<>>;

  struct Observer {
    SettingsObserverId id = 0;
    std::string key;
    std::function<void()> changed;
  };

  // Reloads, lets `change` edit the entries, writes them back and tells the key's observers.
  void update(std::string_view key, const std::function<void(Entries&)>& change);
  void store(std::string_view key, StoredEntry entry);
  void onDirectoryChanged();
  // What the observed keys hold now, in the order of `observers_`.
  std::vector<std::optional<StoredEntry>> observedEntries() const;
  void tellChangesSince(const std::vector<std::optional<StoredEntry>>& before);
  void tellObserversOf(std::string_view key);
  void tell(SettingsObserverId id);

  std::string directory_;
  std::string path_;
  SimRunLoop* loop_;
  Entries entries_;
  // The file on disk could not be read or parsed: it goes aside before the next write.
  bool corrupt_ = false;
  posix::FileDescriptor watch_;  // inotify, only with a loop
  SourceId watchSource_ = 0;
  std::vector<Observer> observers_;
  SettingsObserverId nextObserver_ = 1;
};

}  // namespace touchmute::sim
