/*
 * Checks the simulated desktop's services as a program would use them: the status menu and its
 * item, the application's run, login items and the table of platform pointers. The fixture builds
 * a new SimDesktop on its own temporary directory for each test, and MenuOwner plays the program's
 * side of the menu. A test acts through the desktop and then compares the text lines that the
 * desktop collected. Taking those lines also empties the record, so a later comparison sees just
 * what came after.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/menu.h"
#include "platform/sim/desktop.h"
#include "sim_temp_dir.h"

namespace touchmute::sim {
namespace {

using Lines = std::vector<std::string>;

// A small stand-in for the program's status menu: fills it on every opening and records the
// actions it receives.
class MenuOwner final : public MenuDelegate, public MenuTarget {
 public:
  // Runs once per opening on the same Menu, so it clears the old items first; otherwise a second
  // opening would show everything twice. Each item is fully set up before the next is added to its
  // menu, so no reference from addItem has to outlast a growing menu.
  void menuNeedsUpdate(Menu& menu) override {
    ++fills;
    menu.removeAllItems();
    MenuItem& toggle = menu.addItem("Ignore Clicks While Typing", MenuAction::toggle, "");
    toggle.on = true;
    toggle.target = this;
    // The submenu is still used after this function returns, so it is held by shared ownership
    // instead of living on the stack.
    auto delays = std::make_shared<Menu>();
    for (const auto& [title, ms] : {std::pair{"250 ms", 250}, std::pair{"1.5 s", 1500}}) {
      MenuItem& delay = delays->addItem(title, MenuAction::setWindow, "");
      // Both delays share one action, so the tag tells them apart: choosing "1.5 s" hands perform
      // a sender with tag 1500.
      delay.tag = ms;
      delay.on = ms == 1500;
      delay.target = this;
    }
    MenuItem& parent = menu.addItem("Delay After Typing", MenuAction::none, "");
    menu.setSubmenu(delays, parent);
    menu.addSeparator();
    menu.addItem("Clicks blocked since launch: 0", MenuAction::none, "").enabled = false;
    // This item gets no target. Choosing it ends in the application's termination, not in perform.
    menu.addItem("Quit TouchMute", MenuAction::terminate, "q");
  }
  // Pushes to both vectors together, so the same index in performed and tags belongs to one
  // choice.
  void perform(MenuAction action, const MenuItem& sender) override {
    performed.push_back(action);
    tags.push_back(sender.tag);
  }

  int fills = 0;
  std::vector<MenuAction> performed;
  std::vector<std::int64_t> tags;
};

class AppServicesTest : public ::testing::Test {
 protected:
  static SimDesktop::Options options(const std::string& dir) {
    SimDesktop::Options o;
    o.configDir = dir;
    return o;
  }

  // Until this has run, openMenu answers "no status menu". The menu and its owner are passed by
  // address and therefore live in the fixture.
  void showStatusItem() {
    item = desktop.statusBar().statusItemWithLength(squareStatusItemLength);
    menu.setDelegate(&owner);
    item->setMenu(&menu);
  }

  // The order of these members matters: desktop takes dir's path while it is built, and item,
  // declared last, is destroyed before the menu and the desktop it was made from.
  testing::TempDir dir;
  SimDesktop desktop{options(dir.path())};
  MenuOwner owner;
  Menu menu;
  std::unique_ptr<StatusItem> item;
};

TEST_F(AppServicesTest, TheMenuIsFilledOnOpeningAndPrinted) {
  // The result is an optional error text, so nullopt means success.
  EXPECT_EQ(desktop.menus().openMenu(), "no status menu");
  showStatusItem();
  EXPECT_EQ(desktop.menus().openMenu(), std::nullopt);
  EXPECT_EQ(desktop.loop().mode(), RunLoopMode::eventTracking);
  desktop.menus().openMenu();  // already open: not filled again
  EXPECT_EQ(owner.fills, 1);
  desktop.menus().printMenu();
  // Submenu entries follow their parent, indented by four spaces, and the printout ends with an
  // empty line.
  EXPECT_EQ(desktop.takeLines(),
            (Lines{"[x] Ignore Clicks While Typing", "[ ] Delay After Typing", "    [ ] 250 ms",
                   "    [x] 1.5 s", "---", "[ ] Clicks blocked since launch: 0 (disabled)",
                   "[ ] Quit TouchMute \u2318q", ""}));
  desktop.menus().closeMenu();
  EXPECT_EQ(desktop.loop().mode(), RunLoopMode::defaultMode);
}

TEST_F(AppServicesTest, ChoosingRunsTheItemsActionAndClosesTheMenu) {
  showStatusItem();
  // The menu is closed here, so choose opens it, runs the item and closes it again. Two choices
  // therefore give two fills below.
  EXPECT_EQ(desktop.menus().choose("Delay After Typing", "1.5 s"), std::nullopt);
  EXPECT_EQ(desktop.menus().choose("Ignore Clicks While Typing"), std::nullopt);
  EXPECT_EQ(owner.performed, (std::vector<MenuAction>{MenuAction::setWindow, MenuAction::toggle}));
  EXPECT_EQ(owner.tags.front(), 1500);
  EXPECT_FALSE(desktop.menus().isOpen());
  EXPECT_EQ(owner.fills, 2);
  EXPECT_TRUE(desktop.lines().empty());  // choosing prints nothing

  EXPECT_EQ(desktop.menus().choose("Quit TouchMute"), std::nullopt);
  EXPECT_TRUE(desktop.application().terminated());
  EXPECT_EQ(desktop.takeLines(), (Lines{"quit"}));
}

TEST_F(AppServicesTest, ABadChoiceIsAnErrorAndClosesAMenuOpenedForIt) {
  showStatusItem();
  // In order: an unknown title, a disabled item, a parent chosen without an entry, an unknown
  // entry, and an entry under an item that has no submenu.
  const std::pair<std::string, std::string> bad[] = {
      {"Nothing Like It", ""},
      {"Clicks blocked since launch: 0", ""},
      {"Delay After Typing", ""},
      {"Delay After Typing", "3 s"},
      {"Ignore Clicks While Typing", "250 ms"},
  };
  for (const auto& [title, inner] : bad) {
    SCOPED_TRACE(title + " > " + inner);
    const auto error =
        inner.empty() ? desktop.menus().choose(title) : desktop.menus().choose(title, inner);
    EXPECT_TRUE(error.has_value());
    EXPECT_FALSE(desktop.menus().isOpen());
    EXPECT_EQ(desktop.loop().mode(), RunLoopMode::defaultMode);
  }
  // A menu that was already open stays open.
  desktop.menus().openMenu();
  EXPECT_TRUE(desktop.menus().choose("Nothing Like It").has_value());
  EXPECT_TRUE(desktop.menus().isOpen());
  EXPECT_TRUE(owner.performed.empty());
}

TEST_F(AppServicesTest, StatusItemImagesAndButtons) {
  showStatusItem();
  SimStatusBar& bar = desktop.statusBar();
  EXPECT_EQ(bar.iconName(), std::nullopt);
  const auto image = bar.imageWithSystemSymbolName("hand.raised.slash", "TouchMute");
  ASSERT_TRUE(image.has_value());
  item->button()->setImage(image);
  EXPECT_EQ(bar.iconName(), "hand.raised.slash");
  // Not every symbol name yields an image, so a caller has to cope with nullopt.
  EXPECT_EQ(bar.imageWithSystemSymbolName("hand.raised", "TouchMute"), std::nullopt);
  item->button()->setImage(std::nullopt);
  EXPECT_EQ(bar.iconName(), std::nullopt);
  bar.setItemsWithoutButton(true);
  EXPECT_EQ(item->button(), nullptr);
  // The bar does not keep the item alive: destroying the StatusItem takes it out of the bar.
  item.reset();
  EXPECT_EQ(bar.item(), nullptr);
}

TEST_F(AppServicesTest, RunLaunchesThenHandsOverToTheDriverUntilTerminate) {
  struct Launcher final : ApplicationDelegate {
    SimRunLoop* loop = nullptr;
    bool launched = false;
    void applicationDidFinishLaunching() override {
      launched = true;
      // Queued during launch; the driver checks that this has already run by the time it gets
      // control.
      loop->async([this] { queuedRan = true; });
    }
    bool queuedRan = false;
  } launcher;
  launcher.loop = &desktop.loop();
  SimApplication& app = desktop.application();
  bool driverSawLaunch = false;
  app.setDelegate(&launcher);
  app.setDriver([&] {
    driverSawLaunch = launcher.launched && launcher.queuedRan;
    app.terminate();
    // A second terminate adds nothing: one "quit" line is expected.
    app.terminate();
  });
  app.run();
  EXPECT_TRUE(driverSawLaunch);
  EXPECT_EQ(desktop.takeLines(), (Lines{"quit"}));
}

TEST_F(AppServicesTest, LoginItemsRegisterPrintAndPersist) {
  SimLoginItems& login = desktop.login();
  EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
  login.setFailing(true);
  EXPECT_FALSE(login.registerApp());
  EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
  login.setFailing(false);
  EXPECT_TRUE(login.registerApp());
  EXPECT_EQ(login.status(), LoginItemStatus::enabled);
  {
    SimOutput output;
    // A second object on the same directory plays the next launch and must find the stored status.
    // It has its own output, so its lines stay out of the desktop's, which are compared at the
    // end.
    SimLoginItems nextRun(dir.path(), false, output);
    EXPECT_EQ(nextRun.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(nextRun.unregisterApp());
    nextRun.setStatus(LoginItemStatus::requiresApproval);
  }
  SimOutput output;
  // A third object reads requiresApproval, so setStatus stores its value just as registering does.
  EXPECT_EQ(SimLoginItems(dir.path(), false, output).status(), LoginItemStatus::requiresApproval);
  EXPECT_EQ(desktop.takeLines(), (Lines{"login-item register failed", "login-item register ok"}));
  EXPECT_EQ(parseLoginStatus("not-found"), LoginItemStatus::notFound);
  EXPECT_EQ(loginStatusName(LoginItemStatus::requiresApproval), "requires-approval");
}

TEST_F(AppServicesTest, PlatformPointsIntoThisDesktop) {
  const Platform platform = desktop.platform();
  EXPECT_EQ(platform.events, &desktop.events());
  EXPECT_EQ(platform.loop, &desktop.loop());
  EXPECT_EQ(platform.defaults, &desktop.defaults());
  EXPECT_EQ(platform.application, &desktop.application());
  EXPECT_NE(platform.logFiles, nullptr);
  EXPECT_EQ(platform.bundle->bundlePath(), "/Applications/TouchMute.app");
  EXPECT_EQ(desktop.defaults().directory(), dir.path());
  EXPECT_TRUE(platform.workspace->openURL("x-apple.systempreferences:here"));
  EXPECT_EQ(desktop.takeLines(), (Lines{"open x-apple.systempreferences:here"}));
}

}  // namespace
}  // namespace touchmute::sim
