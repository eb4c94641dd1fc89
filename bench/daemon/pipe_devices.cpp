/*
 * Stands in for the kernel's input devices with non-blocking pipes, so a benchmark can drive the
 * daemon through real descriptors. Frames sent into the pad or keyboard pipe become kernel records
 * and are turned back into events by the device's read; the clone's frames go into another pipe,
 * which the benchmark must drain. Creating the clone also makes the monitor pipe readable, and the
 * next readChanges reports the clone as added, which the daemon awaits before grabbing the pad.
 * Devices and clones borrow their descriptors from the host's pipes, so the host must outlive
 * them.
 */
#include "bench/daemon/pipe_devices.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/daemon/kernel_event.h"
#include "platform/linux/daemon/printable_name.h"

namespace touchmute::daemon::bench {

using touchpad::InputEvent;

namespace {

class PipeInputDevice final : public InputDevice {
 public:
  PipeInputDevice(int fd, touchpad::DeviceDescription description)
      : fd_(fd), description_(std::move(description)) {}
  int fd() const override { return fd_; }
  touchpad::DeviceDescription description() const override { return description_; }
  DeviceState state() const override { return {}; }
  // One read() a wake-up, as the daemon reads an event node.
  ReadStatus read(std::vector<InputEvent>& events) override {
    input_event buffer[64];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // The signed division makes a failed read harmless: -1 / 24 is 0, so no event is added, while
    // 72 bytes give three 24-byte records.
    for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i)
      events.push_back(fromKernel(buffer[i]));
    return ReadStatus::ok;
  }
  bool grab(std::string&) override { return true; }
  void ungrab() override {}

 private:
  int fd_;
  touchpad::DeviceDescription description_;
};

class PipeClone final : public CloneDevice {
 public:
  explicit PipeClone(int fd) : fd_(fd) {}
  const std::string& devnode() const override { return devnode_; }
  bool write(std::span<const InputEvent> events) override {
    // Clearing keeps the capacity, so once the largest frame has been seen, writes add nothing to
    // the benchmark's allocation count.
    buffer_.clear();
    for (const InputEvent& e : events) buffer_.push_back(toKernel(e));
    return ::write(fd_, buffer_.data(), buffer_.size() * sizeof(input_event)) > 0;
  }

 private:
  int fd_;
  // The same path as in the change readChanges reports, so both name one device.
  std::string devnode_ = "/dev/input/event99";
  std::vector<input_event> buffer_;
};

}  // namespace

Pipe::Pipe() {
  if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  // Room for a few thousand frames between drains.
  ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
}

Pipe::~Pipe() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void Pipe::send(std::span<const InputEvent> events) {
  // A frame must fit in 64 events, the size of the device's read buffer too; later events are left
  // out.
  input_event buffer[64];
  std::size_t n = 0;
  for (const InputEvent& e : events)
    if (n < std::size(buffer)) buffer[n++] = toKernel(e);
  [[maybe_unused]] const ssize_t written = ::write(fds_[1], buffer, n * sizeof(input_event));
}

void Pipe::drain() {
  char buffer[1 << 16];
  // Ends when the empty pipe makes read return -1; on a blocking descriptor this would hang, as
  // the write end stays open.
  while (::read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

PipeDeviceHost::PipeDeviceHost(touchpad::DeviceDescription padDescription,
                               touchpad::DeviceDescription keyboardDescription)
    : padDescription_(std::move(padDescription)),
      keyboardDescription_(std::move(keyboardDescription)) {}

PipeDeviceHost::~PipeDeviceHost() = default;

std::vector<DeviceInfo> PipeDeviceHost::enumerate() {
  return {DeviceInfo{"/dev/input/event5",
                     padDescription_.name,
                     "isa0060/serio1/input0",
                     {{"ID_INPUT_TOUCHPAD", "1"}, {"ID_INPUT_TOUCHPAD_INTEGRATION", "internal"}},
                     printableName(padDescription_.name)},
          DeviceInfo{"/dev/input/event3",
                     keyboardDescription_.name,
                     "isa0060/serio0/input0",
                     {{"ID_INPUT_KEYBOARD", "1"}},
                     printableName(keyboardDescription_.name)}};
}

std::unique_ptr<InputDevice> PipeDeviceHost::open(const DeviceInfo& device, std::string&) {
  if (device.devnode == "/dev/input/event5")
    return std::make_unique<PipeInputDevice>(pad.readEnd(), padDescription_);
  return std::make_unique<PipeInputDevice>(keyboard.readEnd(), keyboardDescription_);
}

std::unique_ptr<CloneDevice> PipeDeviceHost::createClone(const touchpad::DeviceDescription&,
                                                         const std::string&, std::string&) {
  cloneAnnounced_ = false;
  // Its content is irrelevant, since readChanges discards it: only the wake-up counts.
  const InputEvent nudge{};
  monitor_.send(std::span(&nudge, 1));
  return std::make_unique<PipeClone>(clone.writeEnd());
}

void PipeDeviceHost::readChanges(std::vector<DeviceChange>& changes) {
  monitor_.drain();
  // One announcement per createClone; further wake-ups add no change.
  if (cloneAnnounced_) return;
  cloneAnnounced_ = true;
  changes.push_back({DeviceChange::Action::add, DeviceInfo{"/dev/input/event99",
                                                           padDescription_.name,
                                                           clonePhysMarker,
                                                           {},
                                                           printableName(padDescription_.name)}});
}

}  // namespace touchmute::daemon::bench
