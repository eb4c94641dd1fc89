// Standing aside while an excluded application is in front: what the applications see of the
// user's input as the front application and the `excludedApps` list change, played as console
// scripts on the simulated desktop with the application's delegate wired as at launch.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/console/console_parser.h"
#include "platform/sim/console/console_player.h"
#include "tests/unit/desktop_fixture.h"

namespace touchmute::testing {
namespace {

using Lines = std::vector<std::string>;

// Checks that the guard stands aside for an application on the excluded list and takes up again
// when the front application or the list changes. The fixture stores the list, launches, then
// feeds script lines through a parser and a player and hands back what the desktop printed. A
// table compares those lines and the blocked count, while the other fixture tests look at the
// switch, the icon and the debug log. Tests without the fixture build their own world, because
// they plant the stored setting in other ways.
constexpr const char* game = "com.valvesoftware.steam";

// Trusted, launched once before (so launching registers no login item), with the game on the
// excluded list and Finder in front.
class Exclusion : public ::testing::Test {
 protected:
  // Both settings are stored before launch, so that the application starts with them in place.
  // What launching printed is then thrown away, and the first script gets back its own lines
  // alone.
  Exclusion() {
    app.world.desktop.defaults().setBool("loginItemOffered", true);
    app.world.desktop.defaults().setStringList("excludedApps", {game});
    app.launch();
    app.world.takeLines();
  }

  // Plays console lines; returns what they printed, key events left out (they always pass).
  Lines play(const Lines& script) {
    // Parser and player are new for each call but the desktop is not: the front application, the
    // list and an open window carry over from one call to the next.
    sim::CommandParser parser;
    sim::ConsolePlayer player(app.world.desktop);
    for (const std::string& line : script) {
      sim::ParsedLine parsed = parser.parse(line);
      // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void. A
      // line that does not parse is reported with the parser's error and skipped, and the script
      // goes on.
      EXPECT_TRUE(parsed.command.has_value()) << line << ": " << parsed.error;
      if (parsed.command) {
        EXPECT_EQ(player.play(*parsed.command), std::nullopt) << line;
      }
    }
    Lines shown;
    for (std::string& line : app.world.takeLines()) {
      if (!line.starts_with("key")) shown.push_back(std::move(line));
    }
    return shown;
  }
  Guard& guard() { return app.world.guard; }

  AppWorld app{SimWorld::trusted()};
};

struct ExclusionCase {
  const char* name;
  Lines script;
  Lines shown;
  // Counts swallowed presses, not dropped lines: for the application off the list, a press, its
  // release and a scroll are dropped and the count is 1. Rows that leave it out expect 0.
  std::int64_t blocked = 0;
};

// gtest builds a new fixture for each row, so the count, the list and the front application start
// afresh.
class ExclusionFilter : public Exclusion, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionFilter, WhatTheApplicationsSee) {
  const ExclusionCase& c = GetParam();
  EXPECT_EQ(play(c.script), c.shown);
  EXPECT_EQ(guard().blockedCount(), c.blocked);
}

// In the third row the key opens the window and the press is dropped, which makes the count 1. The
// game then comes to the front, yet the drag and release are dropped too, because they belong to a
// press the applications did not see; the next click is a new press and passes. The last row
// counts 2: one press before the list names the game and one after the list is emptied.
const ExclusionCase exclusionCases[] = {
    {"ClicksScrollsGesturesAndMovesPassInTheExcludedApplication",
     {"front com.valvesoftware.steam Steam", "key", "click left", "scroll 2", "gesture magnify",
      "move 1 0", "key", "click right on mouse"},
     {"down left -> passed", "up left -> passed", "scroll -> passed", "gesture magnify -> passed",
      "move -> passed", "down right -> passed", "up right -> passed"}},
    {"AFreezeEndsTheMomentTheApplicationComesToTheFront",
     {"key", "move 1 0", "move 1 0 on mouse", "front com.valvesoftware.steam Steam", "move 1 0",
      "click left on mouse"},
     {"move -> seized", "move -> dropped", "move -> passed", "down left -> passed",
      "up left -> passed"}},
    {"ASwallowedPressKeepsItsDragsAndReleaseAfterTheSwitch",
     {"key", "down left on mouse", "front com.valvesoftware.steam Steam", "drag left 3 4 on mouse",
      "up left on mouse", "click left on mouse"},
     {"down left -> dropped", "drag left -> dropped", "up left -> dropped", "down left -> passed",
      "up left -> passed"},
     1},
    {"TypingInAnotherApplicationStillOpensTheWindow",
     {"front com.valvesoftware.steam Steam", "key", "click left on mouse",
      "front com.apple.finder Finder", "key", "click left on mouse"},
     {"down left -> passed", "up left -> passed", "down left -> dropped", "up left -> dropped"},
     1},
    {"KeysTypedInTheExcludedApplicationOpenNoWindowElsewhere",
     {"front com.valvesoftware.steam Steam", "key", "front com.apple.finder Finder",
      "click left on mouse"},
     {"down left -> passed", "up left -> passed"}},
    {"AWindowOpenedElsewhereStillHoldsOnTheWayBack",
     {"key", "front com.valvesoftware.steam Steam", "click left on mouse",
      "front com.apple.finder Finder", "click left on mouse"},
     {"down left -> passed", "up left -> passed", "down left -> dropped", "up left -> dropped"},
     1},
    {"AnApplicationNotOnTheListIsGuarded",
     {"front org.kde.krita Krita", "key", "click left on mouse", "scroll 1 on mouse"},
     {"down left -> dropped", "up left -> dropped", "scroll -> dropped"},
     1},
    {"TheListWrittenWhileTheApplicationIsInFrontTakesEffectAtOnce",
     {"defaults delete excludedApps", "front com.valvesoftware.steam Steam", "key",
      "click left on mouse", "move 1 0",
      "defaults write excludedApps -array com.apple.finder com.valvesoftware.steam", "move 1 0",
      "click left on mouse", "defaults write excludedApps -array", "key", "click left on mouse"},
     {"down left -> dropped", "up left -> dropped", "move -> seized", "move -> passed",
      "down left -> passed", "up left -> passed", "down left -> dropped", "up left -> dropped"},
     2},
};

// The row's name becomes part of the test name, where gtest takes letters, digits and underscores
// and wants no duplicates.
std::string caseName(const ::testing::TestParamInfo<ExclusionCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusionFilter, ::testing::ValuesIn(exclusionCases), caseName);

TEST_F(Exclusion, TheStoredMasterSwitchIsLeftAlone) {
  play({"front com.valvesoftware.steam Steam"});
  EXPECT_TRUE(guard().frontExcluded());
  EXPECT_TRUE(guard().enabled());
  // Looks for the entry itself, not its value: a stored switch would outlast the game's time in
  // front.
  EXPECT_FALSE(app.world.desktop.defaults().find("enabled").has_value());
}

TEST_F(Exclusion, TheIconShowsTheGuardPausedWhileTheApplicationIsInFront) {
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  play({"front com.valvesoftware.steam Steam"});
  EXPECT_EQ(app.icon(), "hand.raised.slash");
  play({"front com.apple.finder Finder"});
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  // Here the list changes while the game stays in front, so the icon has to follow the setting as
  // well as the front application.
  play({"front com.valvesoftware.steam Steam", "defaults write excludedApps -array"});
  EXPECT_EQ(app.icon(), "hand.raised.fill");
  play({"defaults write excludedApps -array com.valvesoftware.steam"});
  EXPECT_EQ(app.icon(), "hand.raised.slash");
  // Paused by the master switch as well: still paused once the game is no longer excluded.
  app.delegate.toggle();
  play({"defaults delete excludedApps"});
  EXPECT_EQ(app.icon(), "hand.raised.slash");
}

TEST_F(Exclusion, TheDebugLogSaysWhenTheExclusionTurnsOnAndOff) {
  app.world.debugOn();
  play({"key", "front com.valvesoftware.steam Steam", "front org.kde.krita Krita",
        "defaults write excludedApps -array com.valvesoftware.steam org.kde.krita",
        "front com.valvesoftware.steam Steam", "front com.valvesoftware.steam Steam",
        "defaults write excludedApps -array org.kde.krita"});
  const Lines messages = app.world.logMessages();
  const Lines exclusion(messages.begin() + 4, messages.end());  // after the freeze's lines
  EXPECT_EQ(Lines(messages.begin(), messages.begin() + 4),
            (Lines{"key", "seize Built-in Trackpad page=1 rc=0x0",
                   "seize Built-in Trackpad page=13 rc=0x0", "freeze at (720.0, 450.0)"}));
  // One line per change of state. Bringing the game to the front a second time adds nothing, and
  // going from one excluded application to another gives an off line before the on line. The
  // release of 2 matches the two seize lines above, and it comes with the thaw only for the first
  // exclusion, when a freeze was under way.
  EXPECT_EQ(exclusion, (Lines{"excluded com.valvesoftware.steam on", "release 2", "thaw",
                              "excluded com.valvesoftware.steam off", "excluded org.kde.krita on",
                              "excluded org.kde.krita off", "excluded com.valvesoftware.steam on",
                              "excluded com.valvesoftware.steam off"}));
}

// What another process may leave under `excludedApps`, and whether the game in front is then
// excluded.
TEST(ExclusionSetting, AnythingButAListOfStringsExcludesNothing) {
  struct Case {
    const char* json;
    bool excluded;
  };
  // One element that is not a string voids the whole list, even with the game's name beside it.
  // The last row shows that names are compared whole and with their case: a name one letter short
  // and one in capitals both fail to match.
  const Case cases[] = {
      {R"(["com.valvesoftware.steam"])", true},
      {R"(["com.apple.finder", "com.valvesoftware.steam"])", true},
      {R"([])", false},
      {R"("com.valvesoftware.steam")", false},
      {R"(["com.valvesoftware.steam", 1])", false},
      {R"([["com.valvesoftware.steam"]])", false},
      {R"({"com.valvesoftware.steam": true})", false},
      {"true", false},
      {"1", false},
      {R"(["com.valvesoftware.stea", "COM.VALVESOFTWARE.STEAM"])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    AppWorld app(SimWorld::trusted());
    {
      // Written as raw text, because the store's own setters could not produce every one of these
      // shapes. The temporary stream closes at the end of the statement, so the file is complete
      // before the store reloads it.
      std::ofstream(app.world.desktop.defaults().filePath())
          << R"({"loginItemOffered": true, "excludedApps": )" << c.json << "}";
    }
    app.world.desktop.defaults().reload();
    app.launch();
    app.world.desktop.front().bringToFront(game, "Steam");
    // The change of front application is taken up when the loop runs, so this has to come before
    // the check.
    app.world.desktop.runDue();
    EXPECT_EQ(app.world.guard.frontExcluded(), c.excluded);
    app.world.takeLines();
    app.world.keyboard().key(0);
    app.world.mouse().click(sim::Button::left, 0);
    // The release is enough to look at, since it shares the verdict of its press. No time passes
    // after the key, so a guard that is not standing aside still has its window open.
    EXPECT_EQ(app.world.lastLine(), c.excluded ? "up left -> passed" : "up left -> dropped");
  }
}

TEST(ExclusionSetting, NothingIsExcludedByDefaultAndReadingWritesNothing) {
  AppWorld app(SimWorld::trusted());
  app.launch();
  // Takes out the launch's own entry, so that an empty store proves that reading the list wrote
  // nothing back.
  app.world.desktop.defaults().remove("loginItemOffered");
  EXPECT_TRUE(app.world.guard.excludedApps().empty());
  EXPECT_FALSE(app.world.guard.frontExcluded());
  EXPECT_TRUE(app.world.desktop.defaults().entries().empty());
}

// Another process writes the store file itself: the change is seen once the loop has turned,
// before the next event.
TEST(ExclusionSetting, AnotherProcessWriteIsSeenAtTheNextEvent) {
  AppWorld app(SimWorld::trusted());
  app.launch();
  app.world.desktop.front().bringToFront(game, "Steam");
  app.world.desktop.runDue();
  const std::string config = app.world.desktop.defaults().directory();

  // A second store on the same directory plays the other process; the application's own store has
  // to notice the changed file.
  sim::SimSettingsStore(config, nullptr).setStringList("excludedApps", {game});
  app.world.desktop.runDue();
  app.world.takeLines();
  app.world.keyboard().key(0);
  app.world.mouse().click(sim::Button::left, 0);
  EXPECT_EQ(app.world.takeLines(), (Lines{"keydown -> passed", "keyup -> passed",
                                          "down left -> passed", "up left -> passed"}));

  // A bare string in place of the list excludes nothing, even though it is the game's name, so the
  // guard is back on with the game still in front.
  sim::SimSettingsStore(config, nullptr).setString("excludedApps", game);
  app.world.desktop.runDue();
  app.world.keyboard().key(0);
  app.world.mouse().click(sim::Button::left, 0);
  EXPECT_EQ(app.world.lastLine(), "up left -> dropped");
  EXPECT_EQ(app.icon(), "hand.raised.fill");
}

}  // namespace
}  // namespace touchmute::testing
