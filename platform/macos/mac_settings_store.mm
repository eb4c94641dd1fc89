#include "platform/macos/mac_settings_store.h"

#import <Foundation/Foundation.h>

#include <cstring>

#include "platform/macos/key_string.h"

namespace touchmute::macos {

namespace {

// What a user-defaults value is, by kind. Booleans are the two CFBoolean singletons (property
// lists and numberWithBool: both give kCFBooleanTrue or kCFBooleanFalse), so they are told from
// other numbers by identity; a number whose Objective-C type is float or double is real, any
// other number integer (an unsigned value above the int64 range wraps, as longLongValue does).
StoredValue storedValueOf(id object) {
  StoredValue stored;
  if (object == nil) return stored;
  if ([object isKindOfClass:[NSNumber class]]) {
    NSNumber* number = object;
    if (number == (__bridge NSNumber*)kCFBooleanTrue ||
        number == (__bridge NSNumber*)kCFBooleanFalse) {
      stored.kind = StoredValue::Kind::boolean;
      stored.boolean = number.boolValue;
    } else if (std::strcmp(number.objCType, @encode(double)) == 0 ||
               std::strcmp(number.objCType, @encode(float)) == 0) {
      stored.kind = StoredValue::Kind::real;
      stored.real = number.doubleValue;
    } else {
      stored.kind = StoredValue::Kind::integer;
      stored.integer = number.longLongValue;
    }
  } else if ([object isKindOfClass:[NSString class]]) {
    stored.kind = StoredValue::Kind::text;
  } else {
    stored.kind = StoredValue::Kind::other;
  }
  return stored;
}

}  // namespace

// The guard reads its settings for every input event. NSUserDefaults answers from its in-process
// cache (it caches the defaults so as not to open the database for each read), so a read costs
// no file access. What remains is the key: making an NSString of the text at every call would
// allocate once per event, so the program's own keys are constant strings (KeyString) and only
// an unknown key is created, and released, for the call.
StoredValue MacSettingsStore::value(std::string_view key) {
  const KeyString name(key);
  if (name.get() == nullptr) return StoredValue{};
  return storedValueOf(
      [NSUserDefaults.standardUserDefaults objectForKey:(__bridge NSString*)name.get()]);
}

bool MacSettingsStore::boolForKey(std::string_view key) {
  const KeyString name(key);
  if (name.get() == nullptr) return false;
  return [NSUserDefaults.standardUserDefaults boolForKey:(__bridge NSString*)name.get()];
}

void MacSettingsStore::setBool(std::string_view key, bool value) {
  const KeyString name(key);
  if (name.get() == nullptr) return;
  [NSUserDefaults.standardUserDefaults setBool:value forKey:(__bridge NSString*)name.get()];
}

// NSInteger is 64 bits wide on every Mac this builds for.
void MacSettingsStore::setInteger(std::string_view key, std::int64_t value) {
  const KeyString name(key);
  if (name.get() == nullptr) return;
  [NSUserDefaults.standardUserDefaults setInteger:static_cast<NSInteger>(value)
                                           forKey:(__bridge NSString*)name.get()];
}

}  // namespace touchmute::macos
