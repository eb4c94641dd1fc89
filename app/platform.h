// Every platform service the program uses, gathered by the platform layer and handed to the
// process entry, which passes each subsystem its own.
#pragma once

namespace touchmute {

class EventServices;
class MainLoop;
class UptimeClock;
class SettingsStore;
class HidServices;
class DebugLogFiles;
class WallClock;
class SelfTestServices;
class StatusBar;
class LoginItemService;
class Workspace;
class Application;
class SignalServices;
class AccessibilityTrust;
class Bundle;
class FrontApplicationService;

struct Platform {
  EventServices* events = nullptr;
  MainLoop* loop = nullptr;
  UptimeClock* uptime = nullptr;
  SettingsStore* defaults = nullptr;
  HidServices* hid = nullptr;
  DebugLogFiles* logFiles = nullptr;
  WallClock* wallClock = nullptr;
  SelfTestServices* selfTestServices = nullptr;
  StatusBar* statusBar = nullptr;
  LoginItemService* login = nullptr;
  Workspace* workspace = nullptr;
  Application* application = nullptr;
  SignalServices* signals = nullptr;
  AccessibilityTrust* trust = nullptr;
  Bundle* bundle = nullptr;
  FrontApplicationService* front = nullptr;
};

}  // namespace touchmute
