// A CFString for a key the program looks up by name: a user-defaults key or a HID device
// property. The guard reads its settings for every input event, so the keys the program uses
// are compile-time constant strings and such a lookup creates no string at all.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string_view>

#include "platform/macos/cf_ref.h"

namespace touchmute::macos {

class KeyString final {
 public:
  // A key of the program's own is a constant string (CFSTR), never created nor released; any
  // other text is made into a new CFString held for this object's life.
  explicit KeyString(std::string_view text);
  KeyString(const KeyString&) = delete;
  KeyString& operator=(const KeyString&) = delete;

  // Never null for valid UTF-8; null when the text cannot be made into a string.
  CFStringRef get() const { return constant_ != nullptr ? constant_ : created_.get(); }

 private:
  CFStringRef constant_ = nullptr;
  CFRef<CFStringRef> created_;
};

}  // namespace touchmute::macos
