#include "platform/macos/mac_settings_store.h"

#import <Foundation/Foundation.h>

#include <cstring>
#include <map>
#include <utility>

#include "platform/macos/key_string.h"
#include "platform/macos/ns_string.h"

// Observes one key of the standard user defaults while it lives (or until `stop`). Key-value
// observing reports a change on the thread that made it, and another process's change on a
// thread of its own choosing, so the observer is told on the main queue, where the guard lives.
@interface TMDefaultsKeyObserver : NSObject
- (instancetype)initWithKey:(NSString*)key
                    changed:(const std::function<void()>&)changed NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
- (void)stop;
@end

namespace {

// Tells this file's observations apart from any a superclass registered.
void* const observationContext = const_cast<void**>(&observationContext);

}  // namespace

@implementation TMDefaultsKeyObserver {
  NSString* _key;
  std::function<void()> _changed;
  BOOL _observing;
}

- (instancetype)initWithKey:(NSString*)key changed:(const std::function<void()>&)changed {
  self = [super init];
  if (self != nil) {
    _key = [key copy];
    _changed = changed;
    [NSUserDefaults.standardUserDefaults addObserver:self
                                          forKeyPath:_key
                                             options:0
                                             context:observationContext];
    _observing = YES;
  }
  return self;
}

- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
  if (context != observationContext) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  // Weak: an observer stopped and gone before the block runs is not told.
  __weak TMDefaultsKeyObserver* weakSelf = self;
  dispatch_async(dispatch_get_main_queue(), ^{
    [weakSelf tell];
  });
}

- (void)tell {
  if (!_observing || !_changed) return;
  const std::function<void()> changed = _changed;  // it may stop the observing
  changed();
}

- (void)stop {
  if (!_observing) return;
  _observing = NO;
  [NSUserDefaults.standardUserDefaults removeObserver:self
                                           forKeyPath:_key
                                              context:observationContext];
}

- (void)dealloc {
  [self stop];
}

@end

namespace touchmute::macos {

struct MacSettingsStore::Observers {
  std::map<SettingsObserverId, TMDefaultsKeyObserver*> byId;
  SettingsObserverId next = 1;
};

MacSettingsStore::MacSettingsStore() : observers_(std::make_unique<Observers>()) {}

MacSettingsStore::~MacSettingsStore() {
  for (auto& [id, observer] : observers_->byId) [observer stop];
}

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

// stringArrayForKey: gives nil when the key is absent, holds no array, or holds an array with
// an item that is not a string: each reads as the empty list.
std::vector<std::string> MacSettingsStore::stringList(std::string_view key) {
  std::vector<std::string> list;
  const KeyString name(key);
  if (name.get() == nullptr) return list;
  NSArray<NSString*>* strings =
      [NSUserDefaults.standardUserDefaults stringArrayForKey:(__bridge NSString*)name.get()];
  for (NSString* string in strings) {
    const char* text = string.UTF8String;
    list.emplace_back(text != nullptr ? text : "");
  }
  return list;
}

void MacSettingsStore::setStringList(std::string_view key, const std::vector<std::string>& list) {
  const KeyString name(key);
  if (name.get() == nullptr) return;
  NSMutableArray<NSString*>* strings = [NSMutableArray arrayWithCapacity:list.size()];
  for (const std::string& text : list) [strings addObject:toNSString(text)];
  [NSUserDefaults.standardUserDefaults setObject:strings forKey:(__bridge NSString*)name.get()];
}

SettingsObserverId MacSettingsStore::observe(std::string_view key, std::function<void()> changed) {
  const KeyString name(key);
  if (name.get() == nullptr) return 0;
  const SettingsObserverId id = observers_->next++;
  observers_->byId[id] = [[TMDefaultsKeyObserver alloc] initWithKey:(__bridge NSString*)name.get()
                                                            changed:changed];
  return id;
}

void MacSettingsStore::stopObserving(SettingsObserverId observer) {
  const auto found = observers_->byId.find(observer);
  if (found == observers_->byId.end()) return;
  [found->second stop];
  observers_->byId.erase(found);
}

}  // namespace touchmute::macos
