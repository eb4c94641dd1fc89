// The menu's "Off While Using “NAME”" item: where it stands, its title and check mark, what
// choosing it does to the list, that an open menu keeps acting on the application it named,
// and that it is absent while no application in front is known.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/status_menu.h"
#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;
using Strings = std::vector<std::string>;

constexpr const char* finderItem = "Off While Using \u201CFinder\u201D";

class ExclusionItem : public ::testing::Test {
 protected:
  ExclusionItem() {
    app.world.desktop.defaults().setBool("loginItemOffered", true);
    app.launch();
    app.world.takeLines();
  }

  // The menu as printed, from the delay submenu's last entry to the separator after it.
  Lines aroundTheItem() {
    const Lines menu = app.shownMenu();
    Lines around;
    bool in = false;
    for (const std::string& line : menu) {
      if (line == "    [ ] 10 s" || line == "    [x] 10 s") in = true;
      if (in) around.push_back(line);
      if (in && line == "---") break;
    }
    return around;
  }
  void bringToFront(const char* bundleId, const char* name) {
    app.world.desktop.front().bringToFront(bundleId, name);
    app.world.desktop.runDue();
  }
  Strings excluded() { return app.world.desktop.defaults().stringList("excludedApps"); }

  AppWorld app{SimWorld::trusted()};
};

TEST_F(ExclusionItem, StandsAfterTheDelaySubmenuAndNamesTheApplicationInFront) {
  EXPECT_EQ(aroundTheItem(),
            (Lines{"    [ ] 10 s", "[ ] Off While Using \u201CFinder\u201D", "---"}));
  bringToFront("com.valvesoftware.steam", "Steam Big Picture");
  EXPECT_EQ(aroundTheItem(),
            (Lines{"    [ ] 10 s", "[ ] Off While Using \u201CSteam Big Picture\u201D", "---"}));
  EXPECT_EQ(excludeTitle("Krita"), "Off While Using \u201CKrita\u201D");
}

TEST_F(ExclusionItem, ItsCheckMarkShowsWhetherTheApplicationIsExcluded) {
  app.world.desktop.defaults().setStringList("excludedApps", {"org.kde.krita", "com.apple.finder"});
  EXPECT_EQ(aroundTheItem().at(1), "[x] Off While Using \u201CFinder\u201D");
  app.world.desktop.defaults().setString("excludedApps", "com.apple.finder");
  EXPECT_EQ(aroundTheItem().at(1), "[ ] Off While Using \u201CFinder\u201D");
}

TEST_F(ExclusionItem, ChoosingItAddsTheApplicationOrTakesItOutAndKeepsTheRest) {
  app.world.desktop.defaults().setStringList("excludedApps", {"org.kde.krita"});
  ASSERT_EQ(app.world.desktop.menus().choose(finderItem), std::nullopt);
  EXPECT_EQ(excluded(), (Strings{"org.kde.krita", "com.apple.finder"}));
  EXPECT_TRUE(app.world.guard.frontExcluded());
  EXPECT_EQ(app.icon(), "hand.raised.slash");
  EXPECT_EQ(aroundTheItem().at(1), "[x] Off While Using \u201CFinder\u201D");

  ASSERT_EQ(app.world.desktop.menus().choose(finderItem), std::nullopt);
  EXPECT_EQ(excluded(), Strings{"org.kde.krita"});
  EXPECT_FALSE(app.world.guard.frontExcluded());
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  EXPECT_EQ(app.world.takeLines(), Lines{});  // choosing it shows nothing

  // A list of the wrong type is replaced by a list of the one application.
  app.world.desktop.defaults().setInteger("excludedApps", 7);
  ASSERT_EQ(app.world.desktop.menus().choose(finderItem), std::nullopt);
  EXPECT_EQ(excluded(), Strings{"com.apple.finder"});
}

TEST_F(ExclusionItem, AnOpenMenuActsOnTheApplicationItNamed) {
  sim::SimMenuHost& menus = app.world.desktop.menus();
  ASSERT_EQ(menus.openMenu(), std::nullopt);
  bringToFront("com.valvesoftware.steam", "Steam");
  ASSERT_EQ(menus.choose(finderItem), std::nullopt);
  EXPECT_EQ(excluded(), Strings{"com.apple.finder"});
  EXPECT_FALSE(app.world.guard.frontExcluded());  // Steam is in front, and not excluded
  EXPECT_EQ(aroundTheItem().at(1), "[ ] Off While Using \u201CSteam\u201D");
  bringToFront("com.apple.finder", "Finder");
  EXPECT_TRUE(app.world.guard.frontExcluded());
}

TEST(ExclusionItemWithoutFront, IsAbsentWhileNoApplicationInFrontIsKnown) {
  SimWorld world(SimWorld::trusted());
  world.desktop.defaults().setBool("loginItemOffered", true);
  AppDelegateServices services = world.appServices();
  services.front = nullptr;
  AppDelegate delegate(services);
  world.desktop.application().setDelegate(&delegate);
  world.desktop.application().run();
  world.desktop.menus().openMenu();
  for (const MenuItem& item : delegate.statusMenu().items()) {
    EXPECT_NE(item.action, MenuAction::toggleExcluded) << item.title;
  }
  EXPECT_EQ(delegate.statusMenu().items().size(), 9u);
  EXPECT_TRUE(world.desktop.menus().choose(finderItem).has_value());
  world.desktop.menus().closeMenu();
  EXPECT_FALSE(world.desktop.defaults().find("excludedApps").has_value());
}

}  // namespace
}  // namespace touchmute::testing
