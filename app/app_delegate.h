// The application's delegate and the status menu's delegate: it launches the guard, owns the
// status item and the install-retry timer, draws the icon, fills the menu and runs its actions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/app_services.h"
#include "guard/front_application.h"
#include "guard/main_loop.h"
#include "guard/settings_store.h"
#include "menu/menu.h"
#include "menu/menu_services.h"

namespace touchmute {

class Guard;

// The services the delegate uses besides the guard.
struct AppDelegateServices {
  MainLoop* loop = nullptr;
  SettingsStore* defaults = nullptr;
  StatusBar* statusBar = nullptr;
  LoginItemService* login = nullptr;
  Workspace* workspace = nullptr;
  Application* application = nullptr;
  AccessibilityTrust* trust = nullptr;
  Bundle* bundle = nullptr;
  FrontApplicationService* front = nullptr;
};

class AppDelegate final : public ApplicationDelegate, public MenuDelegate, public MenuTarget {
 public:
  explicit AppDelegate(const AppDelegateServices& services);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  void applicationDidFinishLaunching() override;
  void menuNeedsUpdate(Menu& menu) override;
  void perform(MenuAction action, const MenuItem& sender) override;

  // Menu actions.
  void toggle();
  void toggleLogin();
  void toggleScroll();
  void toggleCursor();
  void setWindow(const MenuItem& sender);
  void toggleExcluded(const MenuItem& sender);
  void openAX();

  StatusItem* item() const { return item_.get(); }
  TimerId retry() const { return retry_; }
  Guard& g() const { return g_; }
  const std::vector<std::int64_t>& windows() const { return windows_; }
  Menu& statusMenu() { return menu_; }

 private:
  void refreshIcon();
  void start();
  void retryTick(TimerId fired);
  void watchFrontApplication();

  std::unique_ptr<StatusItem> item_;
  TimerId retry_ = 0;
  Guard& g_;
  const std::vector<std::int64_t> windows_;
  AppDelegateServices services_;
  Menu menu_;
  SettingsObserverId excludedAppsObserver_ = 0;
};

}  // namespace touchmute
