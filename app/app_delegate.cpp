// The delegate's construction and the launch sequence: status item, first-launch login item,
// permission requests, and the event tap installed at once or by the two-second retry.
#include "app/app_delegate.h"

#include "guard/guard.h"
#include "guard/settings_store.h"

namespace touchmute {

namespace {

constexpr double retryIntervalSeconds = 2.0;
constexpr std::string_view applicationsFolder = "/Applications/";

}  // namespace

AppDelegate::AppDelegate(const AppDelegateServices& services)
    : item_(),
      retry_(0),
      g_(Guard::shared()),
      windows_{250, 400, 500, 750, 1000, 1500, 2000, 3000, 5000, 7500, 10000},
      services_(services) {}

AppDelegate::~AppDelegate() {
  services_.loop->invalidate(retry_);
  if (services_.front != nullptr) services_.front->observeActivation({});
  services_.defaults->stopObserving(excludedAppsObserver_);
}

void AppDelegate::applicationDidFinishLaunching() {
  item_ = services_.statusBar->statusItemWithLength(squareStatusItemLength);
  menu_.setDelegate(this);
  item_->setMenu(&menu_);
  watchFrontApplication();
  refreshIcon();

  // Read as the user defaults read a boolean, so `defaults write ... loginItemOffered YES`
  // counts; absent counts as not yet offered.
  if (!services_.defaults->boolForKey("loginItemOffered")) {
    services_.defaults->setBool("loginItemOffered", true);
    if (services_.bundle->bundlePath().starts_with(applicationsFolder)) {
      services_.login->registerApp();
    }
  }

  if (!g_.seizer().available()) g_.seizer().requestAccess();

  if (services_.trust->isProcessTrustedWithPrompt() && g_.install()) {
    refreshIcon();
    return;
  }
  start();
  refreshIcon();
}

void AppDelegate::start() {
  services_.loop->invalidate(retry_);
  retry_ = services_.loop->scheduleTimer(retryIntervalSeconds, true,
                                         [this](TimerId fired) { retryTick(fired); });
}

void AppDelegate::retryTick(TimerId fired) {
  if (!services_.trust->isProcessTrusted()) return;
  if (!g_.install()) return;
  services_.loop->invalidate(fired);
  refreshIcon();
}

// The guard stands aside while an excluded application is in front, and the icon says so: both
// follow the front application and the list, whoever changes it.
void AppDelegate::watchFrontApplication() {
  if (services_.front != nullptr) {
    g_.setFrontApplication(services_.front->frontApplication());
    services_.front->observeActivation([this](const FrontApplication& application) {
      g_.setFrontApplication(application);
      refreshIcon();
    });
  }
  excludedAppsObserver_ = services_.defaults->observe(Guard::excludedAppsKey, [this] {
    g_.excludedAppsChanged();
    refreshIcon();
  });
}

}  // namespace touchmute
