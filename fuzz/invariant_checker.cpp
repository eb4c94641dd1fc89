/*
 * Judges the guard from outside: the desktop's output lines build a ledger of what the
 * applications saw, which is compared with the guard, the simulated devices and the files on disk.
 * beginStep has to precede a step's events, because it clears the per-step state and onKeyDown
 * reads the step's modifiers. onLine follows events as they happen, while check examines the state
 * they leave and keeps it as the baseline for the next call. A broken rule ends the process in
 * breach, so the checks need no error path.
 */
#include "fuzz/invariant_checker.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "diag/debug_log.h"
#include "platform/sim/read_file.h"

namespace touchmute::fuzz {

namespace {

constexpr std::uint64_t farFuture = std::numeric_limits<std::uint64_t>::max();

// Stops at farFuture instead of wrapping, so a huge window puts the thaw at the end of time and
// not in the past.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  return b > farFuture - a ? farFuture : a + b;
}

// The typing window in nanoseconds: none for zero or less, saturated when too long.
std::uint64_t windowLength(std::int64_t windowMs) {
  if (windowMs <= 0) return 0;
  const auto ms = static_cast<std::uint64_t>(windowMs);
  return ms > farFuture / 1'000'000 ? farFuture : ms * 1'000'000;
}

std::string buttonText(int button) {
  return std::string(sim::buttonName(static_cast<sim::Button>(button)));
}

// Newlines in the bytes of the file from `offset` on; moves `offset` to the end.
std::int64_t countNewLines(const std::string& path, std::uint64_t& offset) {
  // A log that does not exist yet counts as no lines and leaves the offset alone, so a later call
  // starts from the same place.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::int64_t lines = 0;
  char buffer[8192];
  while (true) {
    const ssize_t count = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) lines += buffer[i] == '\n' ? 1 : 0;
    offset += static_cast<std::uint64_t>(count);
  }
  ::close(fd);
  return lines;
}

}  // namespace

InvariantChecker::InvariantChecker(FuzzWorld& world, const WorldSetup& setup, const Hands& hands,
                                   const Transcript& transcript)
    : world_(world),
      hands_(hands),
      transcript_(transcript),
      debugLinesAtStart_(setup.debugLinesAtStart),
      lastDebugLines_(setup.debugLinesAtStart) {}

// A null step stands for the launch. The pointer is kept, not copied, so the step must outlive the
// checks that follow it.
void InvariantChecker::beginStep(const Step* step) {
  step_ = step;
  keyFrozeInStep_ = false;
  if (step != nullptr && step->kind == Step::Kind::tapDisable &&
      world_.desktop.events().tapCount() > 0) {
    // Releases may now go by unseen; the filter forgets its swallowed presses on the notice.
    tapOff_ = true;
    releaseOwed_.fill(false);
  }
}

// Splits a line such as "posted keydown -> passed" into the event "keydown" and the verdict
// "passed", remembering that the program posted it. Lines without an arrow are not events and are
// ignored.
void InvariantChecker::onLine(std::string_view line) {
  const bool posted = line.starts_with("posted ");
  if (posted) line.remove_prefix(7);
  const std::size_t arrow = line.find(" -> ");
  if (arrow == std::string_view::npos) return;
  const std::string_view event = line.substr(0, arrow);
  const std::string_view verdict = line.substr(arrow + 4);
  // Must run before onButtonLine, which clears the releaseOwed_ entry that excuses a dropped
  // release.
  if (verdict == "dropped" && world_.guard.frontExcluded()) onDroppedWhileExcluded(event);
  if (event == "keydown") {
    if (verdict == "dropped") breach("a key-down was dropped");
    if (verdict == "passed") onKeyDown(posted);
  } else if (event == "move") {
    if (verdict == "dropped") ++droppedMoves_;
  } else if (verdict == "merged" || verdict == "seized") {
    // A press or release that never reached the system: the applications saw no event.
  } else if (event.starts_with("down ")) {
    onButtonLine(true, event.substr(5), verdict);
  } else if (event.starts_with("up ")) {
    onButtonLine(false, event.substr(3), verdict);
  }
}

// Keeps two facts per button: whether the applications see it down, and whether a swallowed press
// still owes a swallowed release. A press that passes cancels an old debt. A release that is
// dropped after a passed press leaves appsDown_ set, which checkButtons reports once no hand holds
// the button.
void InvariantChecker::onButtonLine(bool press, std::string_view name, std::string_view verdict) {
  const auto parsed = sim::parseButton(name);
  if (!parsed) return;
  const int button = buttonIndex(*parsed);
  const bool passed = verdict == "passed";
  if (press) {
    if (passed) {
      appsDown_.at(button) = true;
      releaseOwed_.at(button) = false;
    } else if (verdict == "dropped") {
      ++droppedPresses_;
      releaseOwed_.at(button) = true;
    }
    return;
  }
  if (passed) {
    if (releaseOwed_.at(button)) {
      breach("the release of a dropped " + buttonText(button) + " press reached the applications");
    }
    appsDown_.at(button) = false;
  }
  // One release settles the debt, whatever its verdict, so the next press starts afresh.
  releaseOwed_.at(button) = false;
}

// While an excluded application is in front the guard stands aside: only the drags and the
// release of a press it swallowed before may still be dropped.
void InvariantChecker::onDroppedWhileExcluded(std::string_view event) {
  const bool release = event.starts_with("up ");
  const bool drag = event.starts_with("drag ");
  if (release || drag) {
    // 3 and 5 are the lengths of "up " and "drag ", leaving the button's name.
    const auto parsed = sim::parseButton(event.substr(release ? 3 : 5));
    if (parsed) {
      const int button = buttonIndex(*parsed);
      if (release && releaseOwed_.at(button)) return;
      if (drag && world_.guard.swallowedButtons().contains(button)) return;
    }
  }
  breach("\"" + std::string(event) + "\" was dropped while an excluded application is in front");
}

void InvariantChecker::onKeyDown(bool posted) {
  // Only a key the user pressed in this step carries the step's modifiers; a posted key counts as
  // having none.
  const EventFlags flags =
      !posted && step_ != nullptr && step_->kind == Step::Kind::key ? step_->mods : 0;
  // Without a working tap the guard cannot have noticed the key, so nothing is expected of it.
  // Control and command shortcuts are exempt as well.
  const bool seen = world_.desktop.events().tapCount() > 0 && !tapOff_;
  if (!seen || (flags & (event_flag::control | event_flag::command)) != 0) return;
  const std::uint64_t now = world_.desktop.clock().uptimeNanos();
  Guard& guard = world_.guard;
  if (guard.frontExcluded()) {
    if (guard.frozenAt()) breach("a key-down in an excluded application left a freeze in force");
    return;
  }
  // Exact equality is possible because the desktop runs in virtual time.
  if (guard.lastKey() != now) breach("a qualifying key-down did not open the typing window");
  if (!guard.enabled() || !guard.blockCursor()) return;
  if (guard.frozenAt()) {
    // Each qualifying key moves the deadline: with a 400 ms window, a key at 1.0 s makes the thaw
    // due at 1.4 s, and another at 1.2 s moves it to 1.6 s.
    thawDue_ = plus(now, windowLength(guard.windowMs()));
    keyFrozeInStep_ = true;
  } else if (!world_.desktop.hid().anyButtonDown()) {
    breach("a qualifying key-down with freezing on began no freeze, and no button was held");
  }
}

void InvariantChecker::check() {
  checkButtons();
  checkCounters();
  checkFreeze();
  checkTap();
  checkDebugLog();
  checkSettings();
}

// Packs the situation into 15 bits, in the order of the add calls: two for each button, then nine
// single flags. A left button held but not swallowed sets only bit 1 of its pair, for a value of
// 2. Moving a call renumbers the bits after it.
std::uint32_t InvariantChecker::abstractState() const {
  sim::SimDesktop& desktop = world_.desktop;
  const Guard& guard = world_.guard;
  std::uint32_t state = 0;
  int bit = 0;
  const auto add = [&](bool value) { state |= static_cast<std::uint32_t>(value) << bit++; };
  for (int button = 0; button < buttonCount; ++button) {
    add(guard.swallowedButtons().contains(button));
    add(hands_.anyHolds(button));
  }
  const std::uint64_t now = desktop.clock().uptimeNanos();
  // Zero means no key yet; without that test, a clock still near zero would seem to be inside the
  // window.
  add(guard.lastKey() != 0 && now - guard.lastKey() < windowLength(guard.windowMs()));
  add(guard.frozenAt().has_value());
  add(desktop.hid().isSeized(sim::HidDeviceId::trackpadPointer));
  add(guard.tap() != nullptr);
  add(tapOff_);
  add(desktop.loop().mode() == sim::RunLoopMode::eventTracking);
  add(guard.enabled());
  add(guard.blockCursor());
  add(guard.frontExcluded());
  return state;
}

// What reached the applications is judged from the merged events: a button they see down must
// be down in the system's merged state too, or its release will never come as an event.
void InvariantChecker::checkButtons() {
  sim::SimHidSystem& hid = world_.desktop.hid();
  const std::uint32_t merged = hid.mergedButtons();
  // Works one way only: the system may miss a button that a hand holds, but may not invent one.
  // With only left held, a merged mask of 3 leaves 2, the right button, and fails.
  if ((merged & ~hands_.heldMask()) != 0) {
    breach("the HID system holds a button that no hand holds");
  }
  if (hid.isOpen(sim::HidDeviceId::mouse)) breach("the external mouse was opened");
  for (int button = 0; button < buttonCount; ++button) {
    if (!appsDown_.at(button)) continue;
    if (!hands_.anyHolds(button)) {
      breach("the applications see the " + buttonText(button) +
             " button down though no hand holds it");
    }
    if ((merged & (1u << button)) == 0) {
      breach("the applications see the " + buttonText(button) +
             " button down but the system does not: its release will never reach them");
    }
  }
}

void InvariantChecker::checkCounters() {
  const Guard& guard = world_.guard;
  if (guard.blockedCount() < lastBlocked_) breach("blockedCount went down");
  if (guard.movesFrozen() < lastMovesFrozen_) breach("movesFrozen went down");
  lastBlocked_ = guard.blockedCount();
  lastMovesFrozen_ = guard.movesFrozen();
  // Both totals must match exactly the drops counted from output lines, so a drop the guard forgot
  // to count fails just as a count without a drop does.
  if (guard.blockedCount() != droppedPresses_) {
    breach("blockedCount is " + std::to_string(guard.blockedCount()) + " but " +
           std::to_string(droppedPresses_) + " presses were dropped");
  }
  if (guard.movesFrozen() != droppedMoves_) {
    breach("movesFrozen is " + std::to_string(guard.movesFrozen()) + " but " +
           std::to_string(droppedMoves_) + " moves were dropped");
  }
}

// Names the two menu choices that may end a freeze early. The setting is tested too, because
// choosing the same item to switch it on excuses nothing.
bool InvariantChecker::unfreezeChosen() const {
  if (step_ == nullptr || step_->kind != Step::Kind::choose) return false;
  const Guard& guard = world_.guard;
  return (step_->title == "Ignore Clicks While Typing" && !guard.enabled()) ||
         (step_->title == "Also Freeze Cursor" && !guard.blockCursor());
}

// Compares the freeze with the one seen by the previous check, so a start needs a qualifying key
// in this step and an end needs a reason or a deadline that has come.
void InvariantChecker::checkFreeze() {
  const std::uint64_t now = world_.desktop.clock().uptimeNanos();
  const bool frozen = world_.guard.frozenAt().has_value();
  sim::SimHidSystem& hid = world_.desktop.hid();
  if (!frozen) {
    for (const auto device : {sim::HidDeviceId::trackpadPointer,
                              sim::HidDeviceId::trackpadDigitizer, sim::HidDeviceId::mouse}) {
      if (hid.isSeized(device)) breach("a device is held while nothing is frozen");
    }
  }
  if (frozen && !wasFrozen_ && !keyFrozeInStep_) {
    breach("a freeze began without a qualifying key-down");
  }
  if (frozen && world_.guard.frontExcluded()) {
    breach("a freeze is in force while an excluded application is in front");
  }
  // An excluded application coming to the front ends the freeze at once.
  if (!frozen && wasFrozen_ && !unfreezeChosen() && !world_.guard.frontExcluded() && thawDue_ &&
      now < *thawDue_ - std::min(*thawDue_, thawTolerance)) {
    breach("the freeze ended " + durationText(*thawDue_ - now) + " before its time");
  }
  // Lateness is judged only in the loop's default mode; during event tracking an overdue thaw is
  // not reported.
  if (frozen && thawDue_ && world_.desktop.loop().mode() == sim::RunLoopMode::defaultMode &&
      now >= plus(*thawDue_, thawTolerance)) {
    breach("the freeze is still in force " + durationText(now - *thawDue_) +
           " after its thaw was due");
  }
  // Stored last, since the comparisons above need the earlier value.
  wasFrozen_ = frozen;
}

// Gives the next moment worth checking: the last nanosecond at which a thaw would be too early,
// then the first at which a lasting freeze is too late. If the deadline were 1000 and the
// tolerance 10, these would be 989 and 1010. Returns nothing without a freeze or once both have
// passed.
std::optional<std::uint64_t> InvariantChecker::nextFreezeCheck(std::uint64_t now) const {
  if (!world_.guard.frozenAt() || !thawDue_) return std::nullopt;
  const std::uint64_t due = *thawDue_;
  const std::uint64_t justBefore = due - std::min(due, thawTolerance + 1);
  if (justBefore > now) return justBefore;
  const std::uint64_t justAfter = plus(due, thawTolerance);
  if (justAfter > now) return justAfter;
  return std::nullopt;
}

void InvariantChecker::checkTap() {
  const std::size_t taps = world_.desktop.events().tapCount();
  if (taps > 1) breach(std::to_string(taps) + " event taps exist");
  // Compares two yes-or-no answers, so it catches both a tap the guard lost track of and one it
  // wrongly believes it has.
  if ((world_.guard.tap() != nullptr) != (taps == 1)) {
    breach("the guard's tap and the system's taps disagree");
  }
  if (taps == 1 && world_.desktop.loop().isTimerValid(world_.delegate.retry())) {
    breach("the install-retry timer still runs after the tap was installed");
  }
}

void InvariantChecker::checkDebugLog() {
  if (debugLines < lastDebugLines_) breach("debugLines went down");
  lastDebugLines_ = debugLines;
  if (debugLines > debugLineCap) breach("debugLines passed the cap");
  // Only bytes added since the last check are read, so logLines_ is a running total.
  logLines_ += countNewLines(world_.logPath(), logBytesRead_);
  // The counter may start above zero: from 49,990, only 10 more lines may appear in the file.
  if (logLines_ > debugLineCap - debugLinesAtStart_) {
    breach("the debug log holds more than its cap of lines for this run");
  }
  if (logLines_ != debugLines - debugLinesAtStart_) {
    breach("the debug log holds " + std::to_string(logLines_) + " lines but counted " +
           std::to_string(debugLines - debugLinesAtStart_));
  }
}

void InvariantChecker::checkSettings() {
  std::string bytes;
  const sim::ReadStatus status = sim::readWholeFile(world_.settingsPath(), bytes);
  // No file is acceptable, but one that exists must be readable and hold a JSON object.
  if (status == sim::ReadStatus::missing) return;
  if (status != sim::ReadStatus::ok) breach("the settings file cannot be read");
  // The false makes a syntax error come back as a discarded value instead of an exception, so
  // breach can print the transcript.
  const auto document = nlohmann::json::parse(bytes, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    breach("the settings file does not parse as an object: " + bytes);
  }
}

// Does not return. The transcript is printed and flushed before abort, which need not flush
// streams itself and whose signal tells the fuzzer that the input failed.
void InvariantChecker::breach(const std::string& what) const {
  std::fprintf(stderr, "\ntouchmute fuzz: invariant broken: %s\nThe run as a console script:\n",
               what.c_str());
  transcript_.print(stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace touchmute::fuzz
