// Owns one reference to a CoreFoundation object, so that every result of a Create or Copy call
// is released exactly once and nothing else needs to remember to.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace touchmute::macos {

// Ref is a CoreFoundation reference type (CFStringRef, CFMachPortRef, ...) or CFTypeRef; any
// object that CFRetain and CFRelease accept can be held, Objective-C objects included (handed
// over with CFBridgingRetain).
template <typename Ref>
class CFRef final {
 public:
  CFRef() = default;
  // Takes over a reference the caller owns: the result of a Create or Copy call.
  explicit CFRef(Ref owned) : ref_(owned) {}
  // Takes a reference of its own to an object the caller does not own (a Get call's result).
  static CFRef retain(Ref borrowed) {
    if (borrowed != nullptr) CFRetain(borrowed);
    return CFRef(borrowed);
  }

  ~CFRef() { reset(); }
  CFRef(const CFRef&) = delete;
  CFRef& operator=(const CFRef&) = delete;
  CFRef(CFRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CFRef& operator=(CFRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ref_, nullptr));
    return *this;
  }

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

  // Releases the reference held, if any, and takes over `owned` (never the one already held).
  void reset(Ref owned = nullptr) {
    if (ref_ != nullptr) CFRelease(ref_);
    ref_ = owned;
  }

 private:
  Ref ref_ = nullptr;
};

}  // namespace touchmute::macos
