#include "platform/macos/mac_hid_services.h"

#include <IOKit/hid/IOHIDDevice.h>
#include <IOKit/hid/IOHIDKeys.h>
#include <IOKit/hidsystem/IOHIDLib.h>
#include <dispatch/dispatch.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/macos/handles.h"
#include "platform/macos/key_string.h"

namespace touchmute::macos {

namespace {

void setInteger(CFMutableDictionaryRef dictionary, CFStringRef key, std::int64_t value) {
  const CFRef<CFNumberRef> number(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value));
  if (number) CFDictionarySetValue(dictionary, key, number.get());
}

// One matching dictionary: "PrimaryUsagePage" and, when given, "PrimaryUsage" as numbers.
// Nothing about "Built-In": IOKit ignores it in matching, and a trackpad whose driver gives it
// as the number 1 would fail a comparison with a boolean. The seizer reads each device's own.
CFRef<CFMutableDictionaryRef> matchingDictionary(const HidMatch& match) {
  CFRef<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  if (!dictionary) return dictionary;
  setInteger(dictionary.get(), CFSTR(kIOHIDPrimaryUsagePageKey), match.primaryUsagePage);
  if (match.primaryUsage) {
    setInteger(dictionary.get(), CFSTR(kIOHIDPrimaryUsageKey), *match.primaryUsage);
  }
  return dictionary;
}

// The string's UTF-8 bytes into `text`, whose storage is reused: reading the same product name
// again allocates nothing.
void readUtf8(CFStringRef string, std::string& text) {
  if (const char* direct = CFStringGetCStringPtr(string, kCFStringEncodingUTF8)) {
    text.assign(direct);
    return;
  }
  const CFRange whole = CFRangeMake(0, CFStringGetLength(string));
  CFIndex length = 0;  // first the length in bytes, then the bytes
  CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &length);
  text.resize(static_cast<std::size_t>(length));
  CFStringGetBytes(string, whole, kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(text.data()), length, &length);
  text.resize(static_cast<std::size_t>(length));
}

// A property of any CoreFoundation type, by kind: CFBoolean, a CFNumber of an integer type,
// CFString, or anything else. Registry numbers (such as "Built-In" where a driver gives it as a
// number) are integers; a floating CFNumber is not expected and reads as other. Only the kind's
// own field is set; the text keeps its storage.
void readProperty(CFTypeRef value, HidProperty& into) {
  into.kind = HidProperty::Kind::absent;
  into.boolean = false;
  into.integer = 0;
  into.text.clear();
  if (value == nullptr) return;
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFBooleanGetTypeID()) {
    into.kind = HidProperty::Kind::boolean;
    into.boolean = CFBooleanGetValue(static_cast<CFBooleanRef>(value));
  } else if (type == CFNumberGetTypeID() && !CFNumberIsFloatType(static_cast<CFNumberRef>(value))) {
    into.kind = HidProperty::Kind::integer;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &into.integer);
  } else if (type == CFStringGetTypeID()) {
    into.kind = HidProperty::Kind::text;
    readUtf8(static_cast<CFStringRef>(value), into.text);
  } else {
    into.kind = HidProperty::Kind::other;
  }
}

}  // namespace

HidManager* MacHidServices::managerCreate(std::uint32_t options) {
  // Create rule: the manager is ours, kept in `managers_` for the life of these services.
  CFRef<IOHIDManagerRef> manager(IOHIDManagerCreate(kCFAllocatorDefault, options));
  HidManager* handle = toCore(manager.get());
  if (manager) managers_.push_back(std::move(manager));
  return handle;
}

// The manager keeps its own reference to the array, so ours is released on return.
void MacHidServices::setDeviceMatchingMultiple(HidManager* manager,
                                               const std::vector<HidMatch>& matches) {
  const CFRef<CFMutableArrayRef> list(CFArrayCreateMutable(
      kCFAllocatorDefault, static_cast<CFIndex>(matches.size()), &kCFTypeArrayCallBacks));
  if (!list) return;
  for (const HidMatch& match : matches) {
    const CFRef<CFMutableDictionaryRef> dictionary = matchingDictionary(match);
    if (dictionary) CFArrayAppendValue(list.get(), dictionary.get());
  }
  IOHIDManagerSetDeviceMatchingMultiple(toIOKit(manager), list.get());
}

void MacHidServices::scheduleWithMainRunLoop(HidManager* manager) {
  IOHIDManagerScheduleWithRunLoop(toIOKit(manager), CFRunLoopGetMain(), kCFRunLoopDefaultMode);
}

// Copy rule: the set is ours; it is kept until the next call so the device references taken
// from it (Get rule) stay valid while the seizer opens them and retains those it keeps.
bool MacHidServices::copyDevices(HidManager* manager, std::vector<HidDevice*>& out) {
  out.clear();
  lastDevices_.reset(IOHIDManagerCopyDevices(toIOKit(manager)));
  if (!lastDevices_) return false;
  setValues_.resize(static_cast<std::size_t>(CFSetGetCount(lastDevices_.get())));
  CFSetGetValues(lastDevices_.get(), setValues_.data());
  for (const void* value : setValues_) {
    out.push_back(toCore(static_cast<IOHIDDeviceRef>(const_cast<void*>(value))));
  }
  return true;
}

// kIOHIDOptionsTypeSeizeDevice is 1: while open with it, the device's input reaches no other
// client. Both calls return an IOReturn (kIOReturnSuccess is 0).
std::int32_t MacHidServices::deviceOpen(HidDevice* device, std::uint32_t options) {
  return IOHIDDeviceOpen(toIOKit(device), options);
}

std::int32_t MacHidServices::deviceClose(HidDevice* device, std::uint32_t options) {
  return IOHIDDeviceClose(toIOKit(device), options);
}

// Get rule: the property belongs to the device and is not released here. The keys the seizer
// reads are constant strings (KeyString), so a repeated seize creates no string either.
void MacHidServices::readDeviceProperty(HidDevice* device, std::string_view key,
                                        HidProperty& into) {
  const KeyString name(key);
  readProperty(
      name.get() == nullptr ? nullptr : IOHIDDeviceGetProperty(toIOKit(device), name.get()), into);
}

void MacHidServices::retain(HidDevice* device) {
  CFRetain(toIOKit(device));
}

void MacHidServices::release(HidDevice* device) {
  CFRelease(toIOKit(device));
}

// kIOHIDRequestTypeListenEvent is 1; IOHIDCheckAccess answers kIOHIDAccessTypeGranted (0),
// kIOHIDAccessTypeDenied (1) or kIOHIDAccessTypeUnknown (2). Both need macOS 10.15.
int MacHidServices::checkAccess(std::uint32_t requestType) {
  return static_cast<int>(IOHIDCheckAccess(static_cast<IOHIDRequestType>(requestType)));
}

// IOHIDRequestAccess shows the prompt and then waits for the user's answer, with no time limit.
// On a global queue it holds up nothing; its result is not needed, as the checks that follow
// learn the answer from the system.
void MacHidServices::requestAccess(std::uint32_t requestType) {
  dispatch_async_f(dispatch_get_global_queue(QOS_CLASS_UTILITY, 0),
                   reinterpret_cast<void*>(static_cast<std::uintptr_t>(requestType)),
                   [](void* context) {
                     IOHIDRequestAccess(
                         static_cast<IOHIDRequestType>(reinterpret_cast<std::uintptr_t>(context)));
                   });
}

}  // namespace touchmute::macos
