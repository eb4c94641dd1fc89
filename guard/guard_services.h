// The platform services one guard works over, handed to it when it is built.
#pragma once

namespace touchmute {

class EventServices;
class MainLoop;
class UptimeClock;
class SettingsStore;
class HidServices;

struct GuardServices {
  EventServices* events = nullptr;
  MainLoop* loop = nullptr;
  UptimeClock* uptime = nullptr;
  SettingsStore* defaults = nullptr;
  HidServices* hid = nullptr;
};

}  // namespace touchmute
