/*
 * Reads the input once from front to back and builds the world setup and the steps from it. The
 * order in which bytes are read is the format: a read added, dropped or moved shifts the meaning
 * of what follows. The decoder also follows its own steps, noting which buttons each device holds
 * and which application is in front, so that it releases and drags held buttons and names the
 * right application in the menu. setupText() stands apart and puts a decoded setup into words.
 */
#include "fuzz/step_decoder.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "diag/debug_log.h"

namespace touchmute::fuzz {

namespace {

// Past the end, reads give 0 and do not fail, so a step cut off by the end of the input still gets
// all its arguments.
class ByteReader final {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool exhausted() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte is the highest: 0x01 0x02 gives 258. A count above 8 would push the first bytes
  // out of the value.
  std::uint64_t bytes(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | byte();
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Lengths around the menu's choices and the retry period, where off-by-one faults live.
constexpr std::array<std::uint64_t, 32> interestingMs{
    0,   1,   5,   10,  99,  100,  101,  120,  150,  249,  250,  251,  399,  400,  401,  499,
    500, 501, 749, 750, 999, 1000, 1001, 1250, 1499, 1500, 1999, 2000, 2001, 2500, 2999, 3000};

// Window lengths in and out of range: negative, zero, the menu's, and around the largest whose
// nanoseconds fit in 64 unsigned bits.
constexpr std::array<std::int64_t, 16> interestingIntegers{0,
                                                           1,
                                                           -1,
                                                           250,
                                                           500,
                                                           750,
                                                           1000,
                                                           10000,
                                                           3000,
                                                           100,
                                                           int64Max,
                                                           int64Min,
                                                           18446744073709,
                                                           18446744073710,
                                                           2,
                                                           -500};

constexpr std::array<std::string_view, 6> defaultsKeys{
    "enabled", "windowMs", "blockScroll", "blockCursor", "loginItemOffered", "other"};

constexpr std::array<std::string_view, 8> texts{
    "", "500", "true", "yes", "a \"quoted\" \\ text", "\xff\xfe", "\xc3\xbc\xc3\xb1", "1e3"};

constexpr std::array<std::string_view, 11> delayTitles{
    "250 ms", "400 ms", "500 ms", "750 ms", "1 s", "1.5 s", "2 s", "3 s", "5 s", "7.5 s", "10 s"};

// The applications the fuzzed user works in: Finder, in front at start, a game and a drawing
// tool; any of them may be on the excluded list.
struct KnownApplication {
  std::string_view bundleId;
  std::string_view name;
};
constexpr std::array<KnownApplication, 3> applications{{{"com.apple.finder", "Finder"},
                                                        {"com.valvesoftware.steam", "Steam"},
                                                        {"org.kde.krita", "Krita"}}};

constexpr std::array<LoginItemStatus, 4> loginStatuses{
    LoginItemStatus::enabled, LoginItemStatus::notRegistered, LoginItemStatus::requiresApproval,
    LoginItemStatus::notFound};

// Any set of Shift, Control, Option and Command.
EventFlags decodeMods(std::uint8_t byte) {
  EventFlags mods = 0;
  if ((byte & 1) != 0) mods |= event_flag::shift;
  if ((byte & 2) != 0) mods |= event_flag::control;
  if ((byte & 4) != 0) mods |= event_flag::option;
  if ((byte & 8) != 0) mods |= event_flag::command;
  return mods;
}

// One byte, in steps of 12.25 points up to 1568 either way: two moves reach any clamp.
double decodeOffset(ByteReader& in) {
  // The signed cast makes 0xFF -1, so -12.25 points, and 0x80 -1568; 0x7F gives 1555.75. Quarters
  // are exact in binary, so the printed numbers stay short.
  return static_cast<double>(static_cast<std::int8_t>(in.byte())) * 12.25;
}

// From 0 to 3 s.
std::uint64_t decodeDuration(ByteReader& in) {
  constexpr std::uint64_t ms = 1'000'000;
  // Below 0x40 the byte itself is the milliseconds; below 0x80 it picks from the table, so 0x45
  // (69, index 5) gives 100 ms. Below 0xF0 two more bytes give a whole number of milliseconds, and
  // the rest read four bytes for a time to the nanosecond. Both remainders include 3 s itself.
  const std::uint8_t kind = in.byte();
  if (kind < 0x40) return kind * ms;
  if (kind < 0x80) return interestingMs[kind % interestingMs.size()] * ms;
  if (kind < 0xF0) return (in.bytes(2) % 3001) * ms;
  return in.bytes(4) % 3'000'000'001u;
}

// Bits 0 and 1 the button (3 is left again), bit 2 the device.
sim::Button decodeButton(std::uint8_t byte) {
  return static_cast<sim::Button>((byte & 3) % 3);
}

Device decodeDevice(std::uint8_t byte) {
  return (byte & 4) != 0 ? Device::mouse : Device::trackpad;
}

class Decoder final {
 public:
  Decoder(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

  // The end of the input is tested between steps, so a step once begun is completed with zeros.
  // Empty input gives the setup of a zero byte, with `trusted` false and Input Monitoring granted,
  // and no steps.
  Script run() {
    Script script;
    script.setup = decodeSetup();
    while (!in_.exhausted() && script.steps.size() < maxSteps) {
      script.steps.push_back(decodeStep());
    }
    return script;
  }

 private:
  WorldSetup decodeSetup() {
    WorldSetup setup;
    // Bit 0 is trust, bits 1 and 2 are Input Monitoring, and the others a switch each. 0x05 gives
    // a trusted world whose Input Monitoring is undetermined, as 5 >> 1 leaves 2.
    const std::uint8_t flags = in_.byte();
    setup.trusted = (flags & 1) != 0;
    switch ((flags >> 1) & 3) {
      case 0:
      case 3:
        setup.inputMonitoring = sim::InputMonitoring::granted;
        break;
      case 1:
        setup.inputMonitoring = sim::InputMonitoring::denied;
        break;
      default:
        setup.inputMonitoring = sim::InputMonitoring::undetermined;
        break;
    }
    setup.tapRefuse = (flags & 8) != 0;
    setup.loginFail = (flags & 0x10) != 0;
    setup.outsideApplications = (flags & 0x20) != 0;
    setup.debugOn = (flags & 0x40) != 0;
    // A second setup byte is read only with the top bit set. It starts the log 0 to 7650 lines
    // below its cap, in steps of 30, so a short run can reach it: 2 leaves 60 lines.
    if ((flags & 0x80) != 0) setup.debugLinesAtStart = debugLineCap - 30 * in_.byte();
    return setup;
  }

  // An operation byte, then its arguments; a byte of 200 or more also carries modifiers.
  Step decodeStep() {
    Step step;
    const std::uint8_t byte = in_.byte();
    // Set before any argument is read, since mods() depends on it. 5, 45 and 205 are all operation
    // 5, a key, but 205 also takes a modifier byte. An operation's share of the 40 values sets how
    // often it comes up: six for a key, one for opening the menu.
    withMods_ = byte >= 200;
    const std::uint8_t op = byte % 40;
    if (op < 6) {
      step.kind = Step::Kind::key;
      step.mods = mods();
    } else if (op < 13) {
      // 6 to 10 press a button that is up, 11 and 12 click it; both release one that is held.
      decodeButtonStep(step, op < 11);
    } else if (op < 16) {
      decodeDrag(step);
    } else if (op < 20) {
      step.kind = Step::Kind::move;
      step.device = (op & 1) != 0 ? Device::mouse : Device::trackpad;
      step.dx = decodeOffset(in_);
      step.dy = decodeOffset(in_);
      step.mods = mods();
    } else if (op < 22) {
      step.kind = Step::Kind::scroll;
      step.device = op == 21 ? Device::mouse : Device::trackpad;
      step.dy = decodeOffset(in_);
      step.mods = mods();
    } else if (op < 24) {
      step.kind = Step::Kind::gesture;
      step.gesture = static_cast<sim::GestureKind>(in_.byte() % 8);
      step.mods = mods();
    } else if (op < 30) {
      step.kind = Step::Kind::wait;
      step.nanos = decodeDuration(in_);
    } else if (op == 30) {
      step.kind = Step::Kind::menu;
    } else if (op == 31) {
      step.kind = Step::Kind::close;
    } else if (op < 34) {
      decodeChoose(step);
    } else if (op == 34) {
      static constexpr std::array<Step::Kind, 4> permissions{
          Step::Kind::grantAccessibility, Step::Kind::revokeAccessibility,
          Step::Kind::grantInputMonitoring, Step::Kind::denyInputMonitoring};
      step.kind = permissions[in_.byte() % 4];
    } else if (op == 35) {
      // Bit 1 chooses refusal over disabling and bit 0 is the value: 3 refuses taps, 2 stops
      // refusing, 1 disables by time-out and 0 by user input. 6 and 7 refuse the HID level.
      const std::uint8_t which = in_.byte();
      // As a process that is not root may find it: the HID level refused, the session level not.
      if ((which & 6) == 6) {
        step.kind = Step::Kind::tapRefuseHid;
      } else {
        step.kind = (which & 2) != 0 ? Step::Kind::tapRefuse : Step::Kind::tapDisable;
        step.on = (which & 1) != 0;
      }
    } else if (op == 36) {
      decodeDefaults(step);
    } else if (op == 37) {
      step.kind = Step::Kind::selfTest;
    } else if (op == 38) {
      const std::uint8_t which = in_.byte();
      if ((which & 0x80) != 0) {
        step.kind = Step::Kind::loginFail;
        step.on = (which & 1) != 0;
      } else {
        step.kind = Step::Kind::loginSet;
        step.loginStatus = loginStatuses[which % loginStatuses.size()];
      }
    } else {
      const std::uint8_t which = in_.byte();
      if ((which & 0x80) != 0) {
        step.kind = Step::Kind::front;
        // Remembered for decodeChoose(), which names this application in the exclusion item. 3
        // wraps round to the first.
        front_ = (which & 3) % applications.size();
        step.title = applications[front_].bundleId;
        step.item = applications[front_].name;
      } else {
        step.kind = Step::Kind::debugFlag;
        step.on = (which & 1) != 0;
      }
    }
    return step;
  }

  // Takes a byte only when the operation byte was 200 or more. Callers must ask for it once per
  // step, at its fixed place among their arguments.
  EventFlags mods() { return withMods_ ? decodeMods(in_.byte()) : 0; }

  // On one device: the release of a button it holds, otherwise a press (or click) of it. The
  // other device may hold the same button meanwhile.
  void decodeButtonStep(Step& step, bool toggle) {
    const std::uint8_t which = in_.byte();
    step.button = decodeButton(which);
    // Read before the button's state is looked at, so press, release and click take the same
    // number of bytes.
    step.mods = mods();
    step.device = decodeDevice(which);
    const int button = buttonIndex(step.button);
    if (hands_.holds(step.device, button)) {
      step.kind = Step::Kind::up;
      hands_.release(step.device, button);
    } else if (toggle) {
      step.kind = Step::Kind::down;
      hands_.press(step.device, button);
    } else {
      step.kind = Step::Kind::click;
    }
  }

  // Only a held button drags, on a device that holds it; otherwise the hand just moves.
  void decodeDrag(Step& step) {
    // Both outcomes read the same bytes in the same order, so whether the button is held does not
    // shift the steps that follow.
    const std::uint8_t which = in_.byte();
    step.button = decodeButton(which);
    const int button = buttonIndex(step.button);
    const Device chosen = decodeDevice(which);
    const Device other = chosen == Device::mouse ? Device::trackpad : Device::mouse;
    if (hands_.anyHolds(button)) {
      step.kind = Step::Kind::drag;
      step.dx = decodeOffset(in_);
      step.dy = decodeOffset(in_);
      step.mods = mods();
      // Some device holds the button here, so if the chosen one does not, the other does.
      step.device = hands_.holds(chosen, button) ? chosen : other;
      return;
    }
    step.kind = Step::Kind::move;
    step.device = decodeDevice(which);
    step.dx = decodeOffset(in_);
    step.dy = decodeOffset(in_);
    step.mods = mods();
  }

  // Mostly the menu's real items; sometimes one the menu refuses; quitting only on one value,
  // so that runs go on.
  void decodeChoose(Step& step) {
    step.kind = Step::Kind::choose;
    const std::uint8_t which = in_.byte();
    // Tested first, because 0xFF also has the 0x40 bit of the exclusion item.
    if (which == 0xFF) {
      step.title = "Quit TouchMute";
      return;
    }
    if ((which & 0x40) != 0) {
      // The exclusion item names the application in front when the menu is filled.
      step.title = "Off While Using \u201C" + std::string(applications[front_].name) + "\u201D";
      return;
    }
    switch (which % 8) {
      case 0:
        step.title = "Ignore Clicks While Typing";
        break;
      case 1:
        step.title = "Also Ignore Scrolling & Gestures";
        break;
      case 2:
        step.title = "Also Freeze Cursor";
        break;
      // Two of the eight values come here, then a byte picks the delay: 3 followed by 12 gives
      // "400 ms", as 12 % 11 is 1.
      case 3:
      case 4:
        step.title = "Delay After Typing";
        step.item = delayTitles[in_.byte() % delayTitles.size()];
        break;
      case 5:
        step.title = "Launch at Login";
        break;
      case 6:
        step.title = "Needs Accessibility permission\u2026";
        break;
      default:
        step.title = (which & 8) != 0 ? "Delay After Typing" : "Clicks blocked since launch: 0";
        break;
    }
  }

  // Another process writes the store: right and wrong types, windows out of range, lists of
  // excluded applications.
  void decodeDefaults(Step& step) {
    // The whole byte picks the key, while bits 3 and 4 pick the type and bit 5 the value of a
    // bool: 0x21 (33) writes `blockCursor` as true, since 33 % 6 is 3.
    const std::uint8_t which = in_.byte();
    if ((which & 0x40) != 0) return decodeExclusionWrite(step, which);
    step.title = defaultsKeys[which % defaultsKeys.size()];
    switch ((which >> 3) & 3) {
      case 0:
        step.kind = Step::Kind::defaultsWriteBool;
        step.on = (which & 0x20) != 0;
        break;
      case 1: {
        step.kind = Step::Kind::defaultsWriteInteger;
        // Below 0x80 the table gives the value, so 11 is the lowest 64-bit integer. Below 0xF0 two
        // bytes give -32768 to 32767, and from there up eight bytes reach the whole range.
        const std::uint8_t value = in_.byte();
        if (value < 0x80) {
          step.integer = interestingIntegers[value % interestingIntegers.size()];
        } else if (value < 0xF0) {
          step.integer = static_cast<std::int16_t>(in_.bytes(2));
        } else {
          step.integer = static_cast<std::int64_t>(in_.bytes(8));
        }
        break;
      }
      case 2:
        step.kind = Step::Kind::defaultsWriteString;
        step.item = texts[in_.byte() % texts.size()];
        break;
      default:
        step.kind = Step::Kind::defaultsDelete;
        break;
    }
  }

  // `excludedApps`: a list of some of the applications, or a value of another type.
  void decodeExclusionWrite(Step& step, std::uint8_t which) {
    step.title = "excludedApps";
    switch ((which >> 3) & 3) {
      case 0: {
        step.kind = Step::Kind::defaultsWriteArray;
        // One bit per application: 5 lists the first and the third, and a byte with none of the
        // low three bits set writes an empty list.
        const std::uint8_t chosen = in_.byte();
        for (std::size_t i = 0; i < applications.size(); ++i) {
          if ((chosen & (1u << i)) != 0) step.list.emplace_back(applications[i].bundleId);
        }
        break;
      }
      case 1:
        step.kind = Step::Kind::defaultsWriteInteger;
        step.integer = which & 1;
        break;
      case 2:
        step.kind = Step::Kind::defaultsWriteString;
        step.item = applications[in_.byte() % applications.size()].bundleId;
        break;
      default:
        step.kind = Step::Kind::defaultsDelete;
        break;
    }
  }

  ByteReader in_;
  // Follows the presses and releases decoded so far, and so must be updated with each down or up.
  Hands hands_;
  bool withMods_ = false;
  std::size_t front_ = 0;  // which of `applications` the steps so far left in front
};

}  // namespace

// A new decoder for each call, so nothing carries over between inputs. The bytes are read during
// the call and not kept; with size 0, data is never read.
Script decodeScript(const std::uint8_t* data, std::size_t size) {
  return Decoder(data, size).run();
}

std::string setupText(const WorldSetup& setup) {
  std::string text = "# touchmute --virtual-time";
  if (setup.trusted) text += " --trusted";
  switch (setup.inputMonitoring) {
    case sim::InputMonitoring::granted:
      text += " --input-monitoring granted";
      break;
    case sim::InputMonitoring::denied:
      text += " --input-monitoring denied";
      break;
    case sim::InputMonitoring::undetermined:
      break;
  }
  if (setup.outsideApplications) text += " --bundle /Users/me/Downloads/TouchMute.app";
  if (setup.tapRefuse) text += " --tap-refuse";
  if (setup.loginFail) text += " --login-fail";
  // The debug flag and the log's start are not given as options, so they are noted in brackets
  // after the command.
  if (setup.debugOn) text += "   (debug flag file present)";
  if (setup.debugLinesAtStart != 0) {
    text += "   (debug log starts at " + std::to_string(setup.debugLinesAtStart) + " lines)";
  }
  return text;
}

}  // namespace touchmute::fuzz
