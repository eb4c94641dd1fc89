// The platform services one guard works over, handed to it when it is built.
#pragma once

namespace touchmute {

class EventServices;
class MainLoop;
class UptimeClock;
class SettingsStore;
class HidServices;
class AccessibilityTrust;

struct GuardServices {
  EventServices* events = nullptr;
  MainLoop* loop = nullptr;
  UptimeClock* uptime = nullptr;
  SettingsStore* defaults = nullptr;
  HidServices* hid = nullptr;
  // Asked only when the system refuses a tap at the HID level; none counts as not trusted.
  AccessibilityTrust* trust = nullptr;
};

}  // namespace touchmute
