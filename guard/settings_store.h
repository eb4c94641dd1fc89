// The persistent user-defaults store behind the guard's settings and the launch sequence's
// `loginItemOffered`. Reads are on the input hot path, so a store answers them from memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace touchmute {

// What the store holds under a key. Text and other objects are told apart from the typed
// values only by kind: nothing in the program reads their content.
struct StoredValue {
  enum class Kind : std::uint8_t { absent, boolean, integer, real, text, other };
  Kind kind = Kind::absent;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0.0;
};

// A stored boolean is its value and a stored number is true when it is not zero; absent, text
// and anything else give `fallback`.
constexpr bool storedBoolean(const StoredValue& stored, bool fallback) {
  switch (stored.kind) {
    case StoredValue::Kind::boolean:
      return stored.boolean;
    case StoredValue::Kind::integer:
      return stored.integer != 0;
    case StoredValue::Kind::real:
      return stored.real != 0.0;
    default:
      return fallback;
  }
}

// Names one observer of a key; 0 names none.
using SettingsObserverId = std::uint64_t;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual StoredValue value(std::string_view key) = 0;
  // The key as Foundation's boolForKey: reads it, so that what a user writes with `defaults
  // write` counts: a boolean as it is, a non-zero number, and the strings "true" and "YES" (in
  // any case) and "1" read true; absent and anything else false. The guard's own switches keep
  // the typed rule of storedBoolean.
  virtual bool boolForKey(std::string_view key) = 0;
  virtual void setBool(std::string_view key, bool value) = 0;
  virtual void setInteger(std::string_view key, std::int64_t value) = 0;

  // A stored list of strings; empty when the key is absent or holds anything else (a list
  // with one item that is not a string included).
  virtual std::vector<std::string> stringList(std::string_view key) = 0;
  virtual void setStringList(std::string_view key, const std::vector<std::string>& list) = 0;

  // `changed` runs on the main queue after the key was written or removed, by this process or
  // another, until `stopObserving`.
  virtual SettingsObserverId observe(std::string_view key, std::function<void()> changed) = 0;
  virtual void stopObserving(SettingsObserverId observer) = 0;
};

}  // namespace touchmute
