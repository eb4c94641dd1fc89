/*
 * Carries a step out on the simulated desktop, has the checker look at the result and records the
 * state reached as coverage. play() brackets perform() with the checker's calls; perform() turns
 * the kind of step into calls on the desktop's devices and services. The world, the checker and
 * the held buttons last from step to step, so steps must be played in the order they were decoded.
 */
#include "fuzz/step_player.h"

#include <algorithm>

#include "diag/self_test.h"
#include "fuzz/state_coverage.h"
#include "platform/sim/settings_store.h"

namespace touchmute::fuzz {

sim::SimPointer& StepPlayer::pointer(Device device) {
  return device == Device::mouse ? world_.desktop.mouse() : world_.desktop.trackpad();
}

// The checker must know the step before anything happens, because lines are reported to it while
// the step runs. Coverage comes after check(), which aborts on a breach, so a broken state is not
// recorded. The result turns false once the application has terminated.
bool StepPlayer::play(const Step& step) {
  checker_.beginStep(&step);
  perform(step);
  checker_.check();
  coverState(static_cast<std::uint8_t>(step.kind), checker_.abstractState());
  return !world_.desktop.application().terminated();
}

// The input steps and the wait return at once; the others break out of the switch to reach
// runDue(), so that work they queued is done before play() checks.
void StepPlayer::perform(const Step& step) {
  sim::SimDesktop& desktop = world_.desktop;
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::key:
      return desktop.keyboard().key(step.mods);
    case Kind::down:
      hands_.press(step.device, buttonIndex(step.button));
      pointer(step.device).down(step.button, step.mods);
      return;
    case Kind::up:
      hands_.release(step.device, buttonIndex(step.button));
      pointer(step.device).up(step.button, step.mods);
      return;
    case Kind::click:
      pointer(step.device).click(step.button, step.mods);
      return;
    case Kind::drag:
      pointer(step.device).drag(step.button, step.dx, step.dy, step.mods);
      return;
    case Kind::move:
      return pointer(step.device).move(step.dx, step.dy, step.mods);
    case Kind::scroll:
      return pointer(step.device).scroll(step.dy, step.mods);
    case Kind::gesture:
      desktop.trackpad().gesture(step.gesture, step.mods);
      return;
    case Kind::wait:
      return wait(step.nanos);
    case Kind::menu:
      if (!desktop.menus().openMenu()) desktop.menus().printMenu();
      break;
    case Kind::close:
      desktop.menus().closeMenu();
      break;
    case Kind::choose:
      if (step.item.empty()) {
        desktop.menus().choose(step.title);
      } else {
        desktop.menus().choose(step.title, step.item);
      }
      break;
    case Kind::grantAccessibility:
      desktop.accessibility().grant();
      break;
    case Kind::revokeAccessibility:
      desktop.accessibility().revoke();
      break;
    case Kind::grantInputMonitoring:
      desktop.hid().setInputMonitoring(sim::InputMonitoring::granted);
      break;
    case Kind::denyInputMonitoring:
      desktop.hid().setInputMonitoring(sim::InputMonitoring::denied);
      break;
    case Kind::tapDisable:
      desktop.events().disableTaps(step.on ? sim::TapDisabledReason::timeout
                                           : sim::TapDisabledReason::userInput);
      break;
    case Kind::tapRefuse:
      desktop.events().setTapRefuse(step.on);
      break;
    case Kind::tapRefuseHid:
      desktop.events().setTapRefuseHid(true);
      break;
    case Kind::defaultsWriteBool:
    case Kind::defaultsWriteInteger:
    case Kind::defaultsWriteString:
    case Kind::defaultsDelete:
    case Kind::defaultsWriteArray:
      writeDefaults(step);
      break;
    case Kind::front:
      desktop.front().bringToFront(step.title, step.item);
      break;
    case Kind::selfTest:
      // What the signal source does with a SIGUSR1: the self-test as a main-queue block.
      desktop.loop().async([] { runSelfTest(); });
      break;
    case Kind::loginSet:
      desktop.login().setStatus(step.loginStatus);
      break;
    case Kind::loginFail:
      desktop.login().setFailing(step.on);
      break;
    case Kind::debugFlag:
      world_.setDebugFlag(step.on);
      break;
  }
  desktop.runDue();
}

// Time moves in pieces, so a freeze is checked at the moment it must end and not just after the
// wait. In a wait of 600 ms with a check due at 500, the loop advances 500, checks, advances the
// last 100 and returns, leaving the end to play()'s own check. A stop at or past the target adds
// no piece.
void StepPlayer::wait(std::uint64_t nanos) {
  sim::SimDesktop& desktop = world_.desktop;
  sim::SimRunLoop& loop = desktop.loop();
  // The notification goes out before the checker clears its own flag for the disabled tap, and
  // both come before time passes.
  desktop.events().deliverTapDisabledNotifications();
  checker_.waitBegins();
  const std::uint64_t start = desktop.clock().uptimeNanos();
  const std::uint64_t target = start + nanos;
  while (true) {
    const std::uint64_t now = desktop.clock().uptimeNanos();
    std::uint64_t until = target;
    if (const auto stop = checker_.nextFreezeCheck(now)) until = std::min(until, *stop);
    loop.advance(until - now);
    if (until >= target) return;
    checker_.check();
  }
}

// Another process writes the store, as `defaults write` does; the program sees it once its
// loop has turned.
void StepPlayer::writeDefaults(const Step& step) {
  // A second store on the same directory plays the other process, so the write does not go through
  // the program's own store.
  sim::SimSettingsStore other(world_.configDir(), nullptr);
  switch (step.kind) {
    case Step::Kind::defaultsWriteBool:
      other.setBool(step.title, step.on);
      break;
    case Step::Kind::defaultsWriteInteger:
      other.setInteger(step.title, step.integer);
      break;
    case Step::Kind::defaultsWriteString:
      other.setString(step.title, step.item);
      break;
    case Step::Kind::defaultsWriteArray:
      other.setStringList(step.title, step.list);
      break;
    // What is left is the delete, as perform() sends just the five kinds of defaults step here.
    default:
      other.remove(step.title);
      break;
  }
}

}  // namespace touchmute::fuzz
