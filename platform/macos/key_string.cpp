#include "platform/macos/key_string.h"

namespace touchmute::macos {

namespace {

// The keys the program asks for by name: the guard's four settings and the launch sequence's
// flag in the user defaults, and the two device properties the trackpad seizer logs. CFSTR
// gives a string that lives for the whole process and must not be released.
CFStringRef constantKey(std::string_view text) {
  if (text == "enabled") return CFSTR("enabled");
  if (text == "windowMs") return CFSTR("windowMs");
  if (text == "blockScroll") return CFSTR("blockScroll");
  if (text == "blockCursor") return CFSTR("blockCursor");
  if (text == "loginItemOffered") return CFSTR("loginItemOffered");
  if (text == "Product") return CFSTR("Product");
  if (text == "PrimaryUsagePage") return CFSTR("PrimaryUsagePage");
  return nullptr;
}

}  // namespace

KeyString::KeyString(std::string_view text) : constant_(constantKey(text)) {
  if (constant_ != nullptr) return;
  // Create rule: the new string is ours to release, which `created_` does.
  created_.reset(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                              static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

}  // namespace touchmute::macos
