/*
 * Plays recorded events to the daemon as virtual time moves, standing in for the kernel's queues
 * and for udev. What is known of a device lives in the host's record for its devnode, and the open
 * handles look it up there on each call. Setting the clock wakes no device reader by itself: the
 * host's tick() must follow, raising the descriptors of handles with due events, which read() then
 * clears and drains. A state is worked out by replaying the events from the first one, and asking
 * for it also marks unread key events that read() will skip. Events must be in time order, because
 * the loops stop at the first one that is too late.
 */
#include "tests/linux_daemon/fake_devices.h"

#include <algorithm>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/linux/daemon/printable_name.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon::testing {

using touchpad::InputEvent;

// Non-blocking, so that clear() on a signal that was not raised returns at once instead of hanging
// the test.
Signal::Signal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
Signal::~Signal() {
  ::close(fd_);
}
void Signal::raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}
// One read takes the whole count back to zero, so several raises are undone by a single clear.
void Signal::clear() {
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &value, sizeof value);
}

// An earlier expiry is cleared first, so it cannot pass for the new one. A deadline already
// reached raises at once, since the clock may not be moved again before the loop waits.
void VirtualClock::armAt(std::int64_t timeUs) {
  signal_.clear();
  deadline_ = timeUs;
  if (timeUs <= now_) signal_.raise();
}

void VirtualClock::disarm() {
  deadline_.reset();
  signal_.clear();
}

// The deadline stays set after it expires: each later setNow() raises again until armAt() or
// disarm() is called, as acknowledge() clears just the signal.
void VirtualClock::setNow(std::int64_t timeUs) {
  now_ = timeUs;
  if (deadline_ && *deadline_ <= now_) signal_.raise();
}

FakeInputDevice::FakeInputDevice(FakeDeviceHost& host, std::string devnode)
    : host_(host), devnode_(std::move(devnode)) {
  host_.open_.push_back(this);
  // The kernel queues for a reader only what comes after it opened the device.
  FakeDeviceHost::Device& d = host_.device(devnode_);
  // Opened at 500, a reader misses an event stamped 400 but gets one stamped 500. The closing
  // tick() wakes it for events that are due already.
  ++d.opened;
  while (d.cursor < d.spec.events.size() && d.spec.events[d.cursor].timeUs < host_.nowUs())
    ++d.cursor;
  tick();
}

// This uses the host and its record of the device, so the host must outlive its handles; remove()
// keeps the record for the same reason.
FakeInputDevice::~FakeInputDevice() {
  std::erase(host_.open_, this);
  // Closing drops the grab, as the kernel does.
  FakeDeviceHost::Device& d = host_.device(devnode_);
  d.grabbed = false;
  --d.opened;
}

namespace {

// What the kernel has taken of a device: everything due by now, or further when it is ahead.
std::int64_t takenUntil(const FakeDeviceHost::Device& d, std::int64_t nowUs) {
  // With now at 1000 and a lead of 300, kernelUntilUs becomes 1300 and events up to 1300 count as
  // taken. Without a lead it stays at INT64_MIN and now decides.
  return std::max(nowUs, d.kernelUntilUs);
}

}  // namespace

// As libevdev describes an open device: with the values the kernel holds now.
touchpad::DeviceDescription FakeInputDevice::description() const {
  const FakeDeviceHost::Device& d = host_.device(devnode_);
  touchpad::DeviceDescription description = d.spec.description;
  for (const InputEvent& e : d.spec.events) {
    if (e.timeUs > takenUntil(d, host_.nowUs())) break;
    // Axes up to mtSlot have one value for the whole device. Those above it belong to a slot and
    // are reported by state().
    if (e.type == touchpad::ev::abs && e.code <= touchpad::abs::mtSlot)
      description.axes[e.code].value = e.value;
  }
  return description;
}

// The kernel's state: every event it has taken, read or not.
DeviceState FakeInputDevice::state() const {
  FakeDeviceHost::Device& d = host_.device(devnode_);
  if (d.stateLeadUs > 0) d.kernelUntilUs = std::max(d.kernelUntilUs, host_.nowUs() + d.stateLeadUs);
  // What the kernel has taken and this reader not read: its key events are gone from the
  // reader's queue once the keys are asked for.
  for (std::size_t i = d.cursor;
       i < d.spec.events.size() && d.spec.events[i].timeUs <= takenUntil(d, host_.nowUs()); ++i)
    if (d.spec.events[i].type == touchpad::ev::key &&
        std::find(d.flushed.begin(), d.flushed.end(), i) == d.flushed.end())
      d.flushed.push_back(i);
  DeviceState state;
  // A tracking id of -1 means no contact in the slot.
  state.trackingIds.assign(static_cast<std::size_t>(d.spec.description.slotCount()), -1);
  std::map<std::uint16_t, bool> keys;
  std::map<std::pair<std::size_t, std::uint16_t>, std::int32_t> slotValues;
  auto slot = static_cast<std::size_t>(d.spec.description.axes[touchpad::abs::mtSlot].value);
  for (const InputEvent& e : d.spec.events) {
    if (e.timeUs > takenUntil(d, host_.nowUs())) break;
    // The last event of a key decides, and a repeat, value 2, counts as down.
    if (e.type == touchpad::ev::key) keys[e.code] = e.value != 0;
    if (e.type != touchpad::ev::abs || e.code < touchpad::abs::mtSlot) continue;
    // The slot selected here applies to the multitouch values that follow; values for a slot
    // outside the pad's range are dropped.
    if (e.code == touchpad::abs::mtSlot) {
      slot = static_cast<std::size_t>(e.value);
    } else if (slot < state.trackingIds.size()) {
      if (e.code == touchpad::abs::mtTrackingId) {
        state.trackingIds[slot] = e.value;
      } else {
        slotValues[{slot, e.code}] = e.value;
      }
    }
  }
  if (!state.trackingIds.empty()) state.slot = static_cast<int>(slot);
  for (const auto& [code, down] : keys)
    if (down) state.keysDown.push_back(code);
  for (const auto& [where, value] : slotValues)
    state.slotValues.push_back({static_cast<int>(where.first), where.second, value});
  return state;
}

ReadStatus FakeInputDevice::read(std::vector<InputEvent>& events) {
  FakeDeviceHost::Device& d = host_.device(devnode_);
  signal_.clear();
  if (!d.present) return ReadStatus::gone;
  if (d.stateLeadUs > 0) d.kernelUntilUs = std::max(d.kernelUntilUs, host_.nowUs() + d.stateLeadUs);
  while (d.cursor < d.spec.events.size() &&
         d.spec.events[d.cursor].timeUs <= takenUntil(d, host_.nowUs())) {
    // The cursor moves past flushed and withheld events too, so they are lost to later reads as
    // well.
    const std::size_t at = d.cursor++;
    const InputEvent& e = d.spec.events[at];
    if (std::find(d.flushed.begin(), d.flushed.end(), at) != d.flushed.end()) continue;
    // With deliveredUntilUs at 1000 and deliveredAgainFromUs at 2000, events at 1000 and 2000 are
    // passed on and one at 1500 is not.
    if (e.timeUs <= d.deliveredUntilUs || e.timeUs >= d.deliveredAgainFromUs) events.push_back(e);
  }
  return ReadStatus::ok;
}

bool FakeInputDevice::grab(std::string& error) {
  FakeDeviceHost::Device& d = host_.device(devnode_);
  if (!d.present || d.grabbed || d.grabbedByAnother) {
    error = "Device or resource busy";
    return false;
  }
  // They came just before the grab took hold: due now, after all that is due already.
  auto at = std::find_if(d.spec.events.begin() + static_cast<std::ptrdiff_t>(d.cursor),
                         d.spec.events.end(),
                         [&](const InputEvent& e) { return e.timeUs > host_.nowUs(); });
  // With now at 500 and 490 and 510 queued, arrivals A and B give 490, A, B, 510. Inserting may
  // move the vector's storage, so the position is taken afresh from each insert, and the step past
  // it keeps their order.
  for (InputEvent e : d.arriveAtGrab) {
    e.timeUs = host_.nowUs();
    at = d.spec.events.insert(at, e) + 1;
  }
  d.arriveAtGrab.clear();
  d.grabbed = true;
  ++d.grabs;
  return true;
}

void FakeInputDevice::ungrab() {
  host_.device(devnode_).grabbed = false;
}

void FakeInputDevice::tick() {
  const FakeDeviceHost::Device& d = host_.device(devnode_);
  const bool due =
      d.cursor < d.spec.events.size() && d.spec.events[d.cursor].timeUs <= host_.nowUs();
  // A removed device is raised as well, so that its reader wakes and learns from read() that it is
  // gone.
  if (due || !d.present) signal_.raise();
}

std::vector<DeviceInfo> FakeDeviceHost::enumerate() {
  std::vector<DeviceInfo> present;
  for (const auto& [devnode, d] : devices_)
    if (d.present) present.push_back(d.spec.info);
  return present;
}

void FakeDeviceHost::readChanges(std::vector<DeviceChange>& changes) {
  monitor_.clear();
  // Changes are appended to the caller's list and then forgotten here, so each is reported once.
  changes.insert(changes.end(), changes_.begin(), changes_.end());
  changes_.clear();
}

std::unique_ptr<InputDevice> FakeDeviceHost::open(const DeviceInfo& info, std::string& error) {
  const auto found = devices_.find(info.devnode);
  if (found == devices_.end() || !found->second.present) {
    error = "No such device";
    return nullptr;
  }
  return std::make_unique<FakeInputDevice>(*this, info.devnode);
}

std::unique_ptr<CloneDevice> FakeDeviceHost::createClone(
    const touchpad::DeviceDescription& description, const std::string& phys, std::string& error) {
  if (refuseUinput) {
    error = "/dev/uinput: Permission denied";
    return nullptr;
  }
  cloneDescription = description;
  clonePhys = phys;
  // Numbering starts at event100, and a refused attempt, having returned above, uses up no number.
  // The clone is announced but not entered in devices_, so enumerate() does not list it and open()
  // does not find it.
  const std::string devnode = "/dev/input/event" + std::to_string(100 + clonesMade++);
  if (!udevIgnoresClones) {
    DeviceInfo info{devnode,
                    description.name,
                    phys,
                    {{"ID_INPUT", "1"}, {"ID_INPUT_TOUCHPAD", "1"}},
                    printableName(description.name)};
    changes_.push_back({DeviceChange::Action::add, info});
    monitor_.raise();
  }
  return std::make_unique<FakeClone>(devnode, cloneOutput);
}

void FakeDeviceHost::add(FakeDeviceSpec spec, bool announce) {
  const std::string devnode = spec.info.devnode;
  // As udev's host does for every device it describes.
  spec.info.shownName = printableName(spec.info.name);
  if (announce) {
    changes_.push_back({DeviceChange::Action::add, spec.info});
    monitor_.raise();
  }
  Device added;
  added.spec = std::move(spec);
  // Adding a devnode again replaces its record, so the device starts over with its cursor at the
  // first event.
  devices_[devnode] = std::move(added);
}

void FakeDeviceHost::remove(const std::string& devnode) {
  Device& d = devices_.at(devnode);
  d.present = false;
  changes_.push_back({DeviceChange::Action::remove, d.spec.info});
  monitor_.raise();
  tick();
}

void FakeDeviceHost::tick() {
  for (FakeInputDevice* device : open_) device->tick();
}

std::optional<std::int64_t> FakeDeviceHost::nextEventUs() const {
  std::optional<std::int64_t> next;
  for (const auto& [devnode, d] : devices_) {
    // A device whose next event is already due gives no time here, even if later events follow: it
    // has to be read first.
    if (!d.present || d.opened == 0 || d.cursor >= d.spec.events.size()) continue;
    const std::int64_t t = d.spec.events[d.cursor].timeUs;
    if (t > clock_.nowUs() && (!next || t < *next)) next = t;
  }
  return next;
}

}  // namespace touchmute::daemon::testing
