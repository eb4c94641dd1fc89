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
// value that is not boolean, integer or real.
struct StoredEntry {
  StoredValue value;
  std::string text;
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

  std::optional<StoredEntry> find(std::string_view key) const;
  // Every key, sorted bytewise.
  std::vector<std::pair<std::string, StoredEntry>> entries() const;

  // Reads the file again now.
  void reload();

  const std::string& directory() const { return directory_; }
  const std::string& filePath() const { return path_; }

 private:
  using Entries = std::map<std::string, StoredEntry, std::less<>>;

  // Reloads, lets `change` edit the entries, and writes them back.
  void update(const std::function<void(Entries&)>& change);
  void onDirectoryChanged();

  std::string directory_;
  std::string path_;
  SimRunLoop* loop_;
  Entries entries_;
  // The file on disk could not be read or parsed: it goes aside before the next write.
  bool corrupt_ = false;
  posix::FileDescriptor watch_;  // inotify, only with a loop
  SourceId watchSource_ = 0;
};

}  // namespace touchmute::sim
