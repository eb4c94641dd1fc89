// The filter's decisions as the user meets them: timed sequences of key presses and pointer
// input on the simulated desktop, each with the verdicts the applications would see.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "diag/debug_log_files.h"
#include "tests/unit/desktop_fixture.h"
#include "tests/unit/forwarding_events.h"

namespace touchmute::testing {
namespace {

using sim::Button;
using sim::GestureKind;
using Lines = std::vector<std::string>;

// Drives the guard's filter with key presses and pointer input and checks which events get
// through. In the table-driven part each row is a list of steps; run() turns a step into a call on
// the simulated desktop, and the printed verdicts are compared with the row's. The trace tests
// check which events write a debug line and what a line costs while the log is off. The last tests
// call the guard's handler directly, with event types or in a state that the scripted input does
// not produce. The cursor freeze is switched off throughout, so moves pass even in the window.
constexpr EventFlags shift = event_flag::shift;
constexpr EventFlags ctrl = event_flag::control;
constexpr EventFlags opt = event_flag::option;
constexpr EventFlags cmd = event_flag::command;

// One thing the user (or the system) does.
struct Step {
  enum class Op {
    key,
    down,
    up,
    click,
    drag,
    move,
    scroll,
    gesture,
    wait,
    enable,
    disable,
    tapOff
  };
  // The fields below matter to some operations only, and run() ignores the rest. Their order is
  // fixed, since the helper functions fill them by position.
  Op op = Op::wait;
  Button button = Button::left;
  EventFlags mods = 0;
  std::uint64_t ms = 0;
  GestureKind gesture = GestureKind::swipe;
  // Chooses the mouse over the trackpad. Keys, waits and the switch steps ignore it.
  bool onMouse = false;
};

Step key(EventFlags mods = 0) {
  return {Step::Op::key, Button::left, mods};
}
Step down(Button b, EventFlags mods = 0) {
  return {Step::Op::down, b, mods};
}
Step up(Button b, EventFlags mods = 0) {
  return {Step::Op::up, b, mods};
}
Step click(Button b, EventFlags mods = 0) {
  return {Step::Op::click, b, mods};
}
Step drag(Button b, EventFlags mods = 0) {
  return {Step::Op::drag, b, mods};
}
Step move(EventFlags mods = 0) {
  return {Step::Op::move, Button::left, mods};
}
Step scroll(EventFlags mods = 0) {
  return {Step::Op::scroll, Button::left, mods};
}
// Gives the wait time as 0 just to reach the gesture field, which comes fifth.
Step gesture(GestureKind kind, EventFlags mods = 0) {
  return {Step::Op::gesture, Button::left, mods, 0, kind};
}
// A wait of 0 moves no time on but still lets the loop deliver what is due, such as the
// notification that the tap was disabled.
Step waitMs(std::uint64_t ms) {
  return {Step::Op::wait, Button::left, 0, ms};
}
Step enable() {
  return {Step::Op::enable};
}
Step disable() {
  return {Step::Op::disable};
}
// The system disables the tap; its notification arrives with the next wait.
Step tapOff() {
  return {Step::Op::tapOff};
}
// Wraps another step, as in onMouse(scroll()). It works on a copy, so the helpers keep the
// trackpad as their default device.
Step onMouse(Step step) {
  step.onMouse = true;
  return step;
}

// Plays one step at the current simulated time. No step but a wait advances the clock here, so a
// click right after a key falls at the same instant as the key.
void run(SimWorld& world, const Step& step) {
  sim::SimPointer& pointer = step.onMouse ? world.mouse() : world.trackpad();
  switch (step.op) {
    case Step::Op::key:
      return world.keyboard().key(step.mods);
    case Step::Op::down:
      // A false result means that the steps are impossible for the device, so the row is wrong and
      // not the filter. The test goes on and shows the verdicts as well.
      EXPECT_TRUE(pointer.down(step.button, step.mods)) << "a hand cannot do that";
      return;
    case Step::Op::up:
      EXPECT_TRUE(pointer.up(step.button, step.mods)) << "a hand cannot do that";
      return;
    case Step::Op::click:
      EXPECT_TRUE(pointer.click(step.button, step.mods)) << "a hand cannot do that";
      return;
    case Step::Op::drag:
      // The distance is arbitrary: the verdict lines in the table carry no positions.
      EXPECT_TRUE(pointer.drag(step.button, 3.0, 4.0, step.mods)) << "a hand cannot do that";
      return;
    case Step::Op::move:
      return pointer.move(1.0, 0.0, step.mods);
    case Step::Op::scroll:
      return pointer.scroll(-2.0, step.mods);
    case Step::Op::gesture:
      pointer.gesture(step.gesture, step.mods);
      return;
    case Step::Op::wait:
      return world.waitMs(step.ms);
    case Step::Op::enable:
      // Set on the guard itself, not through the application's menu or delegate, which this world
      // does not launch.
      return world.guard.setEnabled(true);
    case Step::Op::disable:
      return world.guard.setEnabled(false);
    case Step::Op::tapOff:
      // Until the notification is delivered, events go by without the filter. For a key, tapOff, a
      // click, waitMs(0) and a second click, the first click passes and the second is dropped, as
      // the window is still open.
      return world.desktop.events().disableTaps(sim::TapDisabledReason::timeout);
  }
}

struct FilterCase {
  const char* name = "";
  std::vector<Step> steps{};
  // What the applications see of the pointer input, in order; key events always pass.
  Lines verdicts{};
  // One for each swallowed press. Its drags and release, and dropped scrolls and gestures, add
  // nothing: the row with ten dropped scrolls and gestures expects 0.
  std::int64_t blocked = 0;
  // Kept apart from 0 and negative values, which are real settings under test and mean that no
  // window opens.
  std::optional<std::int64_t> windowMs{};  // none: the default
  bool blockScroll = true;
};

// Holds no state; the test body builds a new world for each row, so neither the clock nor the
// count carries over.
class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, VerdictsAndBlockedCount) {
  const FilterCase& c = GetParam();
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);  // the freeze has its own tests
  world.guard.setBlockScroll(c.blockScroll);
  // Set before the tap is installed, so that the first key is already judged by the row's window.
  if (c.windowMs) world.guard.setWindowMs(*c.windowMs);
  world.install();

  for (const Step& step : c.steps) run(world, step);

  Lines pointerVerdicts;
  for (const std::string& line : world.takeLines()) {
    // Key lines are checked here and left out of the comparison, so rows need not list them. A key
    // that was dropped or merged would fail at this point.
    if (line.starts_with("key")) {
      EXPECT_TRUE(line == "keydown -> passed" || line == "keyup -> passed") << line;
    } else {
      pointerVerdicts.push_back(line);
    }
  }
  EXPECT_EQ(pointerVerdicts, c.verdicts);
  EXPECT_EQ(world.guard.blockedCount(), c.blocked);
}

// Turned into nanoseconds this does not fit in 64 bits either, so the window's end cannot be found
// by plain 64-bit multiplication.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
// Just past 2^64 ns: multiplied by 1,000,000 in 64 bits it would wrap to under a millisecond.
constexpr std::int64_t wrapsIn64Bits = 18'446'744'073'710;
// 24 * 60 * 60 * 1,000. Far beyond the default window, so a press dropped after this wait shows
// that the huge setting was honoured.
constexpr std::uint64_t oneDayMs = 86'400'000;

// The window runs from the key up to but not including its length: with 250 ms, a click at 249 is
// dropped and one at 250 passes. A press settles the fate of its drags and release. In the second
// row the key falls at 0 and the press at 100 is dropped; the drag and release at 600 are dropped
// too, though the window has ended, while the new click at 600 passes. The count is therefore 1.
const FilterCase filterCases[] = {
    {"EverythingPassesBeforeTheFirstKey",
     {down(Button::left), drag(Button::left), up(Button::left), move(), scroll(),
      gesture(GestureKind::magnify), click(Button::right)},
     {"down left -> passed", "drag left -> passed", "up left -> passed", "move -> passed",
      "scroll -> passed", "gesture magnify -> passed", "down right -> passed",
      "up right -> passed"}},
    {"PressInTheWindowIsDroppedWithItsDragsAndLateRelease",
     {key(), waitMs(100), down(Button::left), drag(Button::left), waitMs(500), drag(Button::left),
      up(Button::left), click(Button::left)},
     {"down left -> dropped", "drag left -> dropped", "drag left -> dropped", "up left -> dropped",
      "down left -> passed", "up left -> passed"},
     1},
    {"PressOutsideTheWindowPassesWithItsDragsAndRelease",
     {key(), waitMs(600), down(Button::left), drag(Button::left), up(Button::left)},
     {"down left -> passed", "drag left -> passed", "up left -> passed"}},
    {"ClickExactlyWindowMsAfterTheKeyPasses",
     {key(), waitMs(250), click(Button::left)},
     {"down left -> passed", "up left -> passed"},
     0,
     250},
    {"ClickOneMillisecondBeforeTheWindowEndsIsDropped",
     {key(), waitMs(249), click(Button::left)},
     {"down left -> dropped", "up left -> dropped"},
     1,
     250},
    {"WindowMsZeroNeverOpensTheWindow",
     {key(), click(Button::left)},
     {"down left -> passed", "up left -> passed"},
     0,
     0},
    {"NegativeWindowMsNeverOpensTheWindow",
     {key(), click(Button::left), waitMs(oneDayMs), click(Button::left)},
     {"down left -> passed", "up left -> passed", "down left -> passed", "up left -> passed"},
     0,
     -1},
    {"LargestWindowMsStaysOpen",
     {key(), waitMs(oneDayMs), click(Button::left)},
     {"down left -> dropped", "up left -> dropped"},
     1,
     int64Max},
    {"WindowBeyond64BitsOfNanosecondsStaysOpen",
     {key(), waitMs(oneDayMs), click(Button::left)},
     {"down left -> dropped", "up left -> dropped"},
     1,
     wrapsIn64Bits},
    {"ModifiersLetPressesScrollsAndGesturesPass",
     {key(), click(Button::left, shift), click(Button::right, ctrl), click(Button::other, opt),
      click(Button::left, cmd), scroll(shift), gesture(GestureKind::rotate, cmd),
      click(Button::left)},
     {"down left -> passed", "up left -> passed", "down right -> passed", "up right -> passed",
      "down other -> passed", "up other -> passed", "down left -> passed", "up left -> passed",
      "scroll -> passed", "gesture rotate -> passed", "down left -> dropped", "up left -> dropped"},
     1},
    {"ModifiersLetScrollsPassAlsoWithoutBlockScroll",
     {key(), scroll(opt), gesture(GestureKind::swipe, shift)},
     {"scroll -> passed", "gesture swipe -> passed"},
     0,
     std::nullopt,
     false},
    {"ControlAndCommandShortcutsOpenNoWindow",
     {key(cmd), click(Button::left), key(ctrl), click(Button::left), key(cmd | shift),
      click(Button::left)},
     {"down left -> passed", "up left -> passed", "down left -> passed", "up left -> passed",
      "down left -> passed", "up left -> passed"}},
    {"ShortcutDoesNotExtendTheWindow",
     {key(), waitMs(400), key(cmd), waitMs(200), click(Button::left)},
     {"down left -> passed", "up left -> passed"}},
    {"ShiftOrOptionKeyOpensTheWindow",
     {key(shift), click(Button::left), waitMs(600), key(opt), click(Button::left)},
     {"down left -> dropped", "up left -> dropped", "down left -> dropped", "up left -> dropped"},
     2},
    {"ScrollAndEveryGestureDroppedWithBlockScroll",
     {key(), scroll(), gesture(GestureKind::rotate), gesture(GestureKind::begin),
      gesture(GestureKind::end), gesture(GestureKind::gesture), gesture(GestureKind::magnify),
      gesture(GestureKind::swipe), gesture(GestureKind::smartmagnify),
      gesture(GestureKind::pressure), onMouse(scroll())},
     {"scroll -> dropped", "gesture rotate -> dropped", "gesture begin -> dropped",
      "gesture end -> dropped", "gesture gesture -> dropped", "gesture magnify -> dropped",
      "gesture swipe -> dropped", "gesture smartmagnify -> dropped", "gesture pressure -> dropped",
      "scroll -> dropped"}},
    {"ScrollAndGesturesPassWithoutBlockScrollButPressesDoNot",
     {key(), scroll(), gesture(GestureKind::pressure), click(Button::left)},
     {"scroll -> passed", "gesture pressure -> passed", "down left -> dropped",
      "up left -> dropped"},
     1,
     std::nullopt,
     false},
    {"DisabledGuardLetsEverythingPass",
     {disable(), key(), click(Button::left), scroll(), gesture(GestureKind::swipe)},
     {"down left -> passed", "up left -> passed", "scroll -> passed", "gesture swipe -> passed"}},
    {"SwallowedPressKeepsItsDragsAndReleaseAfterTheSwitchGoesOff",
     {key(), down(Button::left), disable(), drag(Button::left), up(Button::left)},
     {"down left -> dropped", "drag left -> dropped", "up left -> dropped"},
     1},
    {"KeyWhileDisabledOpensAWindowForALaterSwitchOn",
     {disable(), key(), waitMs(100), enable(), click(Button::left)},
     {"down left -> dropped", "up left -> dropped"},
     1},
    {"OnlyTheSwallowedButtonsReleaseIsDropped",
     {down(Button::right), key(), down(Button::left), up(Button::right), up(Button::left)},
     {"down right -> passed", "down left -> dropped", "up right -> passed", "up left -> dropped"},
     1},
    // The system merges one button held on two devices into one press and one release.
    {"SameButtonOnTwoDevicesIsOneSwallowedPressAndItsRelease",
     {key(), down(Button::left), onMouse(down(Button::left)), up(Button::left),
      onMouse(up(Button::left))},
     {"down left -> dropped", "down left -> merged", "up left -> merged", "up left -> dropped"},
     1},
    {"OtherButtonIsSwallowedWholeToo",
     {key(), down(Button::other), drag(Button::other), up(Button::other)},
     {"down other -> dropped", "drag other -> dropped", "up other -> dropped"},
     1},
    {"DragOfAPressThatPassedPassesInTheWindow",
     {down(Button::right), key(), drag(Button::right), up(Button::right)},
     {"down right -> passed", "drag right -> passed", "up right -> passed"}},
    {"MoveInTheWindowPassesWhileNothingIsFrozen", {key(), move()}, {"move -> passed"}},
    {"DisabledTapIsEnabledAgainByItsNotification",
     {key(), tapOff(), click(Button::left), waitMs(0), click(Button::left)},
     {"down left -> passed", "up left -> passed", "down left -> dropped", "up left -> dropped"},
     1},
    // The release, and the next press, went by while the tap was off: that press must keep
    // its drags and release.
    {"ReleaseUnseenWhileTheTapWasOffStrandsNoLaterPress",
     {key(), down(Button::left), tapOff(), up(Button::left), down(Button::left), waitMs(0),
      drag(Button::left), up(Button::left)},
     {"down left -> dropped", "up left -> passed", "down left -> passed", "drag left -> passed",
      "up left -> passed"},
     1},
    // A press that reaches the applications owns its button: a swallowed press of the same
    // number on another device must not take its drags and release.
    // The mouse joins a swallowed press after the window: no new press reaches the system, so
    // its drag still belongs to the swallowed press and goes with it.
    {"LaterPressOfTheSameButtonOnAnotherDeviceJoinsTheSwallowedOne",
     {key(), down(Button::left), waitMs(600), onMouse(down(Button::left)),
      onMouse(drag(Button::left)), onMouse(up(Button::left)), up(Button::left)},
     {"down left -> dropped", "down left -> merged", "drag left -> dropped", "up left -> merged",
      "up left -> dropped"},
     1},
};

// Names must be unique in the table, as gtest refuses two tests with the same name.
std::string caseName(const ::testing::TestParamInfo<FilterCase>& param) {
  return param.param.name;
}

// The tests appear as Cases/FilterTest.VerdictsAndBlockedCount/ followed by the row's name, which
// is what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(filterCases), caseName);

TEST(FilterTrace, KeyAndEventLinesAreWrittenForMovesUnswallowedDragsAndGesturesOnly) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  world.install();
  // Turned on after the install, so the log starts with the first move below.
  world.debugOn();

  world.trackpad().move(1.0, 0.0);  // before any key: outside the window
  world.keyboard().key(cmd);        // a shortcut: no line
  world.keyboard().key(shift);
  world.trackpad().move(1.0, 0.0);
  world.trackpad().down(Button::left);  // swallowed
  // Leaves no line and does not shift the logged position: the swipe that follows is still at
  // (722.0, 450.0), not 3 and 4 points further on.
  world.trackpad().drag(Button::left, 3.0, 4.0);
  world.trackpad().up(Button::left);
  world.trackpad().scroll(-1.0);
  world.trackpad().gesture(GestureKind::swipe);
  // Switching off stops the dropping but not the tracing, and the window goes on being tracked:
  // the next move is logged with inWin=true.
  world.guard.setEnabled(false);
  world.mouse().move(-0.5, 0.25);
  // Carries the clock past the end of the window opened by the shifted key, so the drag below is
  // logged with inWin=false.
  world.waitMs(500);
  world.mouse().down(Button::right);
  // Its press passed, so this drag is traced, unlike the swallowed one above. The press, the
  // release and the click after it write nothing.
  world.mouse().drag(Button::right, 2.0, 0.0);
  world.mouse().up(Button::right);
  world.mouse().click(Button::right);

  EXPECT_EQ(world.logMessages(),
            (Lines{"ev type=5 loc=(721.0, 450.0) inWin=false frozen=false", "key",
                   "ev type=5 loc=(722.0, 450.0) inWin=true frozen=false",
                   "ev type=31 loc=(722.0, 450.0) inWin=true frozen=false",
                   "ev type=5 loc=(721.5, 450.25) inWin=true frozen=false",
                   "ev type=7 loc=(723.5, 450.25) inWin=false frozen=false"}));
}

// Counts what a traced event costs beside its verdict: the reads of event locations, which only
// a trace line needs, and the debug log's checks for its flag file.
class TraceCost final : public ForwardingEvents, public DebugLogFiles {
 public:
  // One object serves as both the event services and the log's files, so a single place counts
  // both costs. Both wrapped services must outlive it.
  TraceCost(EventServices& events, DebugLogFiles& files)
      : ForwardingEvents(events), files_(files) {}

  // Counts, then lets the base class fetch the real position, so the logged coordinates stay
  // right.
  Point location(const Event* event) override {
    ++locationReads;
    return ForwardingEvents::location(event);
  }
  bool exists(const char* path) override {
    ++flagChecks;
    return files_.exists(path);
  }
  // Writes are passed on uncounted; the test checks their effect by reading the log at the end.
  bool appendToExisting(const char* path, std::string_view bytes) override {
    return files_.appendToExisting(path, bytes);
  }
  void createWith(const char* path, std::string_view bytes) override {
    files_.createWith(path, bytes);
  }

  // Public so that the test can set both counters back to 0 before each pass.
  int locationReads = 0;
  int flagChecks = 0;

 private:
  DebugLogFiles& files_;
};

// Pointer moves come by the hundred a second: with the log off each pays for the flag check
// and builds no line; with it on, the same check and the line as ever.
TEST(FilterTrace, TheLineIsBuiltOnlyWhileTheLogIsOnAfterOneFlagCheck) {
  SimWorld world(SimWorld::trusted());
  const Platform platform = world.desktop.platform();
  TraceCost cost(world.desktop.events(), world.desktop.logFiles());
  // A separate guard with the counting object in place of the event services and the platform's
  // own services for the rest. The world's own guard is not installed in this test.
  Guard guard(GuardServices{&cost, platform.loop, platform.uptime, platform.defaults, platform.hid,
                            platform.trust});
  SharedGuardStandIn standIn(guard);
  // The log must check its flag through the same counting object, or flagChecks would stay at 0.
  useDebugLog(
      DebugLogSetup{&cost, platform.wallClock, world.flagPath().c_str(), world.logPath().c_str()});
  guard.setBlockCursor(false);
  guard.install();
  // Opens the window for both passes: no time is advanced afterwards, so the three expected lines
  // say inWin=true.
  world.keyboard().key();
  world.takeLines();

  // Off comes first, because the loop turns the log on and does not turn it off again.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "log on" : "log off");
    if (on) world.debugOn();
    cost.locationReads = 0;
    cost.flagChecks = 0;
    // Both distances are exact binary fractions, so the logged sums have no rounding error. The
    // first pass moves the pointer too: across, 720 + 0.83984375 + 1 for the drag + 0.83984375
    // gives the 722.6796875 of the first line.
    world.trackpad().move(0.83984375, 0.12109375);
    world.trackpad().gesture(GestureKind::magnify);
    // Shift lets the press through the open window. Without it the press would be swallowed, and
    // the drag would then write no line.
    world.mouse().down(Button::left, shift);
    world.mouse().drag(Button::left, 1.0, 1.0);
    // One check each for the move, the gesture and the drag. The press makes none, in either pass.
    EXPECT_EQ(cost.flagChecks, 3);
    EXPECT_EQ(cost.locationReads, on ? 3 : 0);
    // Lets the button go, so that the second pass can press it again.
    world.mouse().up(Button::left);
  }
  EXPECT_EQ(world.logMessages(),
            (Lines{"ev type=5 loc=(722.6796875, 451.2421875) inWin=true frozen=false",
                   "ev type=30 loc=(722.6796875, 451.2421875) inWin=true frozen=false",
                   "ev type=6 loc=(723.6796875, 452.2421875) inWin=true frozen=false"}));
}

TEST(FilterDirect, TypesOutsideTheMaskPassUntouchedInTheWindow) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  world.install();
  world.keyboard().key();

  sim::SimEventSystem& events = world.desktop.events();
  // Called directly, since the tap's mask would keep these types from the handler. The values 63
  // and 64 lie on either side of the width of a 64-bit mask, and 0xFFFF lies far beyond it.
  for (const EventType type : {EventType{0}, event_type::keyUp, event_type::flagsChanged,
                               EventType{63}, EventType{64}, EventType{0xFFFF}}) {
    // A mouse event serves for the key types as well, because the type under test is passed to the
    // handler separately.
    Event* event = events.createMouseEvent(nullptr, type, {10.0, 10.0}, 0);
    // Getting the same pointer back means that the event passes. The test created the event and
    // still releases it itself.
    EXPECT_EQ(world.guard.handle(type, event), event) << type;
    events.release(event);
  }
  EXPECT_TRUE(world.guard.swallowedButtons().empty());
  EXPECT_EQ(world.guard.blockedCount(), 0);
}

TEST(FilterDirect, TapDisabledNotificationWithoutATapPassesAndChangesNothing) {
  SimWorld world(SimWorld::trusted());
  world.guard.setBlockCursor(false);
  sim::SimEventSystem& events = world.desktop.events();
  // The world is not installed here, so there is no tap to enable again. Both reasons for
  // disabling are tried, while the table above uses the timeout alone.
  for (const EventType type :
       {event_type::tapDisabledByTimeout, event_type::tapDisabledByUserInput}) {
    Event* event = events.createMouseEvent(nullptr, type, {0.0, 0.0}, 0);
    EXPECT_EQ(world.guard.handle(type, event), event);
    events.release(event);
  }
  EXPECT_EQ(world.guard.tap(), nullptr);
  // Zero means that no key has been seen: the notification must not be taken for a key press that
  // opens the window.
  EXPECT_EQ(world.guard.lastKey(), 0u);
}

}  // namespace
}  // namespace touchmute::testing
