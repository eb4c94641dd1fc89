#include "bench/bench_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include "diag/debug_log.h"
#include "platform/sim/input_names.h"

namespace touchmute::bench {

namespace {

sim::SimDesktop::Options worldOptions(const TempDir& dir) {
  sim::SimDesktop::Options options;
  options.virtualTime = true;
  options.trusted = true;  // the tap can be installed
  options.inputMonitoring = sim::InputMonitoring::granted;
  options.configDir = dir.file("config");
  return options;
}

GuardServices guardServices(sim::SimDesktop& desktop) {
  const Platform platform = desktop.platform();
  return GuardServices{platform.events,   platform.loop, platform.uptime,
                       platform.defaults, platform.hid,  platform.trust};
}

// Straight under /tmp like the real flag file, so each check walks as many directories as the
// real one and as the stat() yardstick; one level deeper would cost every trace about a tenth
// more. The process id and a serial keep it from ever being a real file.
std::string missingPathInTmp(const char* suffix) {
  static unsigned serial = 0;
  return "/tmp/touchmute-bench-flag-" + std::to_string(::getpid()) + "-" +
         std::to_string(++serial) + suffix;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

BenchWorld::BenchWorld(bool freezeCursor)
    : desktop_(worldOptions(dir_)),
      guard_(guardServices(desktop_)),
      standIn_(guard_),
      logFiles_(desktop_.logFiles()),
      flagPath_(missingPathInTmp("")),
      logPath_(flagPath_ + ".log"),
      freezeCursor_(freezeCursor) {
  debugLines = 0;
  const Platform platform = desktop_.platform();
  useDebugLog(DebugLogSetup{&logFiles_, platform.wallClock, flagPath_.c_str(), logPath_.c_str()});

  guard_.setWindowMs(windowMs);
  if (!freezeCursor) guard_.setBlockCursor(false);
  // A user with an excluded game, working in another application: every decision reads the
  // exclusion on its way, as it does in use.
  guard_.setExcludedApps({excludedBundleId});
  guard_.setFrontApplication(FrontApplication{frontBundleId, "Finder"});
  guard_.install();
  // The store's watch sees its own writes; let it reload now rather than inside a measurement.
  desktop_.runDue();

  desktop_.events().warpCursor(cursorAt);
  const Point cursor = desktop_.screen().cursor();
  events_.press = mouseEvent(event_type::leftMouseDown, cursor, 0);
  events_.release = mouseEvent(event_type::leftMouseUp, cursor, 0);
  events_.scroll = mouseEvent(event_type::scrollWheel, cursor, 0);
  events_.move = mouseEvent(event_type::mouseMoved, prebuiltMoveAt, 0);
  events_.moveWhole = mouseEvent(event_type::mouseMoved, wholeMoveAt, 0);
  events_.moveHalf = mouseEvent(event_type::mouseMoved, halfMoveAt, 0);
  events_.drag = mouseEvent(event_type::leftMouseDragged, {cursor.x + 1.0, cursor.y + 1.0}, 0);
  events_.gesture = mouseEvent(sim::gestureEventType(sim::GestureKind::magnify), cursor, 0);
  events_.keyDown = desktop_.events().createKeyboardEvent(nullptr, 0, true);

  guard_.handle(event_type::keyDown, events_.keyDown);
  desktop_.takeLines();
}

BenchWorld::~BenchWorld() {
  desktop_.loop().discardPending();
  for (Event* event :
       {events_.press, events_.release, events_.scroll, events_.move, events_.moveWhole,
        events_.moveHalf, events_.drag, events_.gesture, events_.keyDown}) {
    desktop_.events().release(event);
  }
  useDebugLog(DebugLogSetup{});
}

Event* BenchWorld::mouseEvent(EventType type, Point at, std::uint32_t button) {
  return desktop_.events().createMouseEvent(nullptr, type, at, button);
}

std::string BenchWorld::problem() {
  if (guard_.lastKey() == 0) return "no typing window was opened";
  const std::uint64_t elapsed = desktop_.clock().uptimeNanos() - guard_.lastKey();
  if (elapsed >= static_cast<std::uint64_t>(windowMs) * 1'000'000u) {
    return "the typing window closed";
  }
  if (guard_.tap() == nullptr) return "the event tap is not installed";
  if (guard_.frontExcluded() || !guard_.frontApplication()) {
    return "the application in front is excluded or unknown";
  }
  if (guard_.frozenAt().has_value() != freezeCursor_) {
    return freezeCursor_ ? "no cursor freeze is in force" : "a cursor freeze is in force";
  }
  if (debugLines != 0 || pathExists(flagPath_) || pathExists(logPath_)) {
    return "the debug log is on: traced decisions would write lines";
  }
  return {};
}

}  // namespace touchmute::bench
