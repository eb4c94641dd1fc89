/*
 * Implements the device interfaces on udev, libevdev and uinput. Enumeration and the udev monitor
 * both yield DeviceInfo through infoOf; opening one gives an EvdevInputDevice, which reads raw
 * kernel events and tracks the state they add up to, so that a loss of events can be made good.
 * For the clone the path runs the other way: fill turns a DeviceDescription into a libevdev
 * device, from which uinput creates the node that UinputClone writes to. A descriptor and its
 * libevdev handle belong to the device object once that is built; until then each failing step
 * releases what was acquired before it.
 */
#include "platform/linux/daemon/evdev_device_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/daemon/evdev_state.h"
#include "platform/linux/daemon/kernel_event.h"
#include "platform/linux/daemon/printable_name.h"
#include "touchpad/input_codes.h"

namespace touchmute::daemon {

using touchpad::DeviceDescription;
using touchpad::InputEvent;

namespace {

// Prefix matches, the numbers being the prefixes' lengths: ID_INPUT itself passes as well as
// ID_INPUT_TOUCHPAD.
bool keptProperty(const char* name) {
  return std::strncmp(name, "ID_INPUT", 8) == 0 || std::strncmp(name, "LIBINPUT_FUZZ_", 14) == 0;
}

// What udev says of an event node; the name and phys are the parent input device's.
DeviceInfo infoOf(udev_device* device) {
  DeviceInfo info;
  if (const char* node = udev_device_get_devnode(device)) info.devnode = node;
  if (info.devnode.empty()) {
    if (const char* name = udev_device_get_property_value(device, "DEVNAME")) info.devnode = name;
  }
  for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    const char* name = udev_list_entry_get_name(entry);
    const char* value = udev_list_entry_get_value(entry);
    if (name != nullptr && value != nullptr && keptProperty(name)) info.properties[name] = value;
  }
  // The parent is borrowed from `device` and must not be unreferenced. On a removal its sysfs
  // attributes may be gone already, which leaves name and phys empty, so a removed device is best
  // matched by its devnode.
  if (udev_device* parent =
          udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr)) {
    if (const char* name = udev_device_get_sysattr_value(parent, "name")) info.name = name;
    if (const char* phys = udev_device_get_sysattr_value(parent, "phys")) info.phys = phys;
  }
  info.shownName = printableName(info.name);
  return info;
}

// The input subsystem also lists the parent inputN devices and older nodes such as mouseN; only
// eventN nodes speak evdev.
bool isEventNode(udev_device* device) {
  const char* sysname = udev_device_get_sysname(device);
  return sysname != nullptr && std::strncmp(sysname, "event", 5) == 0;
}

// libevdev serves here for the device's capabilities and the grab only. Events are read from the
// descriptor directly, never through libevdev's own queue, so the values libevdev holds do not
// move with them; state_ follows the events instead, starting from a snapshot taken at
// construction.
class EvdevInputDevice final : public InputDevice {
 public:
  EvdevInputDevice(int fd, libevdev* device)
      : fd_(fd), device_(device), state_(snapshot(fd, device)) {}
  ~EvdevInputDevice() override {
    // libevdev does not close the descriptor it was given, so both are released here.
    libevdev_free(device_);
    ::close(fd_);
  }
  EvdevInputDevice(const EvdevInputDevice&) = delete;
  EvdevInputDevice& operator=(const EvdevInputDevice&) = delete;

  int fd() const override { return fd_; }

  // libevdev's values are those at the opening: the pad is read past it. They are the ones
  // read so far, as the frames that follow build on them.
  DeviceDescription description() const override {
    DeviceDescription d = describe(device_);
    const EvdevSnapshot& told = state_.told();
    for (unsigned code = 0; code < ABS_MT_SLOT && code < touchpad::abs::count; ++code)
      d.axes[code].value = told.abs[code];
    // A slot number outside the table would index past its end; in that case the per-slot axes
    // keep the values describe gave them.
    if (told.slot >= 0 && static_cast<std::size_t>(told.slot) < told.slots.size()) {
      d.axes[ABS_MT_SLOT].value = told.slot;
      for (unsigned code = EvdevSnapshot::firstSlotCode; code < touchpad::abs::count; ++code)
        d.axes[code].value =
            told.slots[static_cast<std::size_t>(told.slot)][code - EvdevSnapshot::firstSlotCode];
    }
    return d;
  }

  // Straight from the kernel, not from what was read: the grab must know the state now. The
  // keyboards are asked too, each time a key is to open the window: kept to the ioctls it needs.
  DeviceState state() const override {
    DeviceState state;
    // One bit per key code: KEY_MAX is 767, so 767 / 8 + 1 = 96 bytes hold codes 0 to 767.
    unsigned char keys[KEY_MAX / 8 + 1] = {};
    if (::ioctl(fd_, EVIOCGKEY(sizeof keys), keys) >= 0) {
      // The inner loop ends once no higher bit is set. With keys[41] equal to 4 it runs to bit 2
      // and yields 41 * 8 + 2 = 330, which is BTN_TOUCH.
      for (unsigned byte = 0; byte < sizeof keys; ++byte)
        for (unsigned bit = 0; keys[byte] >> bit != 0; ++bit)
          if ((keys[byte] >> bit) & 1)
            state.keysDown.push_back(static_cast<std::uint16_t>(byte * 8 + bit));
    }
    const int slots = libevdev_get_num_slots(device_);
    // A keyboard has no slots and leaves here, after a single ioctl.
    if (slots <= 0) return state;
    if (input_absinfo slot{}; ::ioctl(fd_, EVIOCGABS(ABS_MT_SLOT), &slot) >= 0)
      state.slot = slot.value;
    // The layout EVIOCGMTSLOTS expects: the code asked for in the first element, then one value
    // per slot. Five slots make six elements, 24 bytes, with slot 0's value at index 1.
    std::vector<std::int32_t> request(static_cast<std::size_t>(slots) + 1, -1);
    const auto bytes = static_cast<unsigned>(request.size() * sizeof(std::int32_t));
    for (unsigned code = ABS_MT_SLOT + 1; code < touchpad::abs::count; ++code) {
      if (!libevdev_has_event_code(device_, EV_ABS, code)) continue;
      // Cleared for each code, so that a value left from the previous code can never pass for this
      // one's.
      std::fill(request.begin(), request.end(), -1);
      request[0] = static_cast<std::int32_t>(code);
      if (::ioctl(fd_, EVIOCGMTSLOTS(bytes), request.data()) < 0) continue;
      if (code == ABS_MT_TRACKING_ID) {
        // Here the position is the slot number; the other codes carry their slot with them.
        state.trackingIds.assign(request.begin() + 1, request.end());
        continue;
      }
      for (int slot = 0; slot < slots; ++slot)
        state.slotValues.push_back(touchpad::SlotValue{
            slot, static_cast<std::uint16_t>(code), request[static_cast<std::size_t>(slot) + 1]});
    }
    return state;
  }

  // One read() of all that is pending: a frame, as a rule. Asking once more only to hear EAGAIN
  // would cost a system call before the frame is written; only a full buffer may leave more.
  ReadStatus read(std::vector<InputEvent>& events) override {
    input_event buffer[64];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // A signal interrupted the read before anything arrived; the device is still there.
      if (got < 0 && errno == EINTR) continue;
      // EAGAIN only means that nothing is pending. Any other error, such as ENODEV after an
      // unplug, counts as the device being gone; events appended by an earlier round stay in
      // `events`.
      if (got < 0) return errno == EAGAIN ? ReadStatus::ok : ReadStatus::gone;
      if (got == 0) return ReadStatus::gone;
      const std::size_t count = static_cast<std::size_t>(got) / sizeof buffer[0];
      for (std::size_t i = 0; i < count; ++i) {
        const InputEvent event = fromKernel(buffer[i]);
        // What came before the drop has been passed on already. The rest of this buffer is left
        // out, because the resync goes straight to the kernel's present state, and its events bear
        // the time of the drop.
        if (buffer[i].type == EV_SYN && buffer[i].code == SYN_DROPPED) {
          resync(event.timeUs, events);
          return ReadStatus::ok;
        }
        // Each event goes through state_ before it is passed on, since description() answers from
        // what state_ holds.
        if (state_.apply(event)) events.push_back(event);
      }
      // Fewer than 64 events means the queue was emptied; exactly 64 may have left some behind.
      if (count < std::size(buffer)) return ReadStatus::ok;
    }
  }

  bool grab(std::string& error) override {
    const int rc = libevdev_grab(device_, LIBEVDEV_GRAB);
    // libevdev returns a negative errno, hence the sign change.
    if (rc != 0) error = std::strerror(-rc);
    return rc == 0;
  }
  void ungrab() override { libevdev_grab(device_, LIBEVDEV_UNGRAB); }

 private:
  // The kernel dropped events: what is still queued is stale, and the frames that take the
  // filter to the state the kernel holds now go on like any other.
  void resync(std::int64_t timeUs, std::vector<InputEvent>& events) {
    // Emptied before the snapshot is taken, or old events would be read later on top of newer
    // state. The loop relies on the descriptor being non-blocking: the read that finds nothing
    // returns -1 and ends it.
    input_event stale[64];
    while (::read(fd_, stale, sizeof stale) > 0) {
    }
    state_.resync(snapshot(fd_, device_), timeUs, events);
  }

  // Static, with everything passed in, because the constructor calls it to initialise state_.
  // Unlike state(), it keeps tracking ids in the same table as the other per-slot values. An ioctl
  // that fails leaves the default in place and does not fail the whole.
  static EvdevSnapshot snapshot(int fd, libevdev* device) {
    EvdevSnapshot now;
    unsigned char keys[KEY_MAX / 8 + 1] = {};
    if (::ioctl(fd, EVIOCGKEY(sizeof keys), keys) >= 0) {
      for (unsigned byte = 0; byte < sizeof keys; ++byte)
        for (unsigned bit = 0; keys[byte] >> bit != 0; ++bit)
          if ((keys[byte] >> bit) & 1) now.keys.set(byte * 8 + bit);
    }
    for (unsigned code = 0; code < ABS_MT_SLOT && libevdev_has_event_type(device, EV_ABS); ++code) {
      input_absinfo info{};
      if (libevdev_has_event_code(device, EV_ABS, code) && ::ioctl(fd, EVIOCGABS(code), &info) == 0)
        now.abs[code] = info.value;
    }
    const int slots = libevdev_get_num_slots(device);
    if (slots <= 0) return now;
    // Slots start out empty, so a code the device lacks, or one whose ioctl fails below, keeps an
    // empty slot's value.
    now.slots.assign(static_cast<std::size_t>(slots), EvdevSnapshot::emptySlot());
    input_absinfo slot{};
    if (::ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slot) == 0) now.slot = slot.value;
    std::vector<std::int32_t> request(static_cast<std::size_t>(slots) + 1, -1);
    const auto bytes = static_cast<unsigned>(request.size() * sizeof(std::int32_t));
    for (unsigned code = EvdevSnapshot::firstSlotCode; code < ABS_CNT; ++code) {
      if (!libevdev_has_event_code(device, EV_ABS, code)) continue;
      request[0] = static_cast<std::int32_t>(code);
      if (::ioctl(fd, EVIOCGMTSLOTS(bytes), request.data()) < 0) continue;
      // The kernel answers one code for all slots, while the table is kept by slot and then by
      // code, counted from firstSlotCode.
      for (std::size_t s = 0; s < now.slots.size(); ++s)
        now.slots[s][code - EvdevSnapshot::firstSlotCode] = request[s + 1];
    }
    return now;
  }

  int fd_;
  libevdev* device_;
  EvdevState state_;
};

class UinputClone final : public CloneDevice {
 public:
  // Owns `fd`, the /dev/uinput descriptor that `uinput` writes through.
  UinputClone(int fd, libevdev* description, libevdev_uinput* uinput)
      : fd_(fd), description_(description), uinput_(uinput) {
    // Without a node name from libevdev, devnode_ stays empty.
    if (const char* node = libevdev_uinput_get_devnode(uinput_)) devnode_ = node;
  }
  ~UinputClone() override {
    // The order matters: destroying the uinput device still uses the descriptor, and since the
    // descriptor was supplied by the caller, libevdev leaves closing it to the line at the end.
    libevdev_uinput_destroy(uinput_);
    libevdev_free(description_);
    ::close(fd_);
  }
  UinputClone(const UinputClone&) = delete;
  UinputClone& operator=(const UinputClone&) = delete;

  const std::string& devnode() const override { return devnode_; }

  bool write(std::span<const InputEvent> events) override {
    // A member and not a local, so that its memory is reused from one write to the next.
    buffer_.resize(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) buffer_[i] = toKernel(events[i]);
    // One write for all the frames: uinput takes an array of events.
    const char* bytes = reinterpret_cast<const char*>(buffer_.data());
    std::size_t left = buffer_.size() * sizeof(input_event);
    // A short write goes on from the first byte not yet taken: of 72 bytes with 48 written, 24 are
    // left. An empty span writes nothing and succeeds.
    while (left > 0) {
      const ssize_t written = ::write(libevdev_uinput_get_fd(uinput_), bytes, left);
      if (written < 0 && errno == EINTR) continue;
      // Zero counts as failure too, since a write that makes no progress would keep the loop going
      // forever.
      if (written <= 0) return false;
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
    return true;
  }

 private:
  int fd_;
  libevdev* description_;
  libevdev_uinput* uinput_;
  std::string devnode_;
  std::vector<input_event> buffer_;
};

}  // namespace

// Copies identity, properties, codes and axes out of libevdev. The entry of `codes` for EV_SYN
// does not hold SYN codes: it is the set of event types the device has, and fill reads it back as
// such.
DeviceDescription describe(const libevdev* constDevice) {
  // libevdev's getters take a non-const pointer but only read.
  auto* device = const_cast<libevdev*>(constDevice);
  DeviceDescription d;
  if (const char* name = libevdev_get_name(device)) d.name = name;
  d.bustype = static_cast<std::uint16_t>(libevdev_get_id_bustype(device));
  d.vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(device));
  d.product = static_cast<std::uint16_t>(libevdev_get_id_product(device));
  d.version = static_cast<std::uint16_t>(libevdev_get_id_version(device));
  for (unsigned p = 0; p < touchpad::prop::count && p <= INPUT_PROP_MAX; ++p)
    if (libevdev_has_property(device, p)) d.properties.set(p);
  for (unsigned type = 0; type < touchpad::ev::count && type <= EV_MAX; ++type) {
    if (!libevdev_has_event_type(device, type)) continue;
    d.codes[touchpad::ev::syn].set(type);
    // Its own codes would land in the set of types: SYN_DROPPED is 3, and so is EV_ABS, so a
    // keyboard could seem to have axes.
    if (type == EV_SYN) continue;
    // For a type without a known maximum this is -1 and the loop does not run.
    const int max = libevdev_event_type_get_max(type);
    for (int code = 0; code <= max && code < 0x300; ++code) {
      if (!libevdev_has_event_code(device, type, static_cast<unsigned>(code))) continue;
      d.codes[type].set(static_cast<std::size_t>(code));
      if (type == EV_ABS && code < touchpad::abs::count) {
        const input_absinfo* info = libevdev_get_abs_info(device, static_cast<unsigned>(code));
        if (info != nullptr)
          d.axes[static_cast<std::size_t>(code)] = {info->value, info->minimum, info->maximum,
                                                    info->fuzz,  info->flat,    info->resolution};
      }
    }
  }
  return d;
}

// The reverse of describe, onto an empty libevdev device. It stops at the first thing libevdev
// refuses, leaving the device partly filled, so after a false result the caller can only free it.
bool fill(libevdev* device, const DeviceDescription& d, const std::string& phys) {
  libevdev_set_name(device, d.name.c_str());
  libevdev_set_phys(device, phys.c_str());
  libevdev_set_id_bustype(device, d.bustype);
  libevdev_set_id_vendor(device, d.vendor);
  libevdev_set_id_product(device, d.product);
  libevdev_set_id_version(device, d.version);
  for (unsigned p = 0; p < touchpad::prop::count && p <= INPUT_PROP_MAX; ++p)
    if (d.properties.test(p) && libevdev_enable_property(device, p) != 0) return false;
  // Starts at 1 because the entry for type 0, EV_SYN, holds the set of types and not codes to
  // enable.
  for (unsigned type = 1; type < touchpad::ev::count && type <= EV_MAX; ++type) {
    if (!d.codes[touchpad::ev::syn].test(type)) continue;
    if (libevdev_enable_event_type(device, type) != 0) return false;
    for (unsigned code = 0; code < 0x300; ++code) {
      if (!d.codes[type].test(code)) continue;
      int rc = 0;
      // libevdev wants different data by type: an input_absinfo for an axis, a pointer to an int
      // for EV_REP, and null for the others.
      if (type == EV_ABS) {
        // A code beyond the axis table has no range to hand over.
        if (code >= touchpad::abs::count) return false;
        const touchpad::AbsAxis& a = d.axes[code];
        const input_absinfo info{a.value, a.minimum, a.maximum, a.fuzz, a.flat, a.resolution};
        rc = libevdev_enable_event_code(device, type, code, &info);
      } else if (type == EV_REP) {
        const int zero = 0;
        rc = libevdev_enable_event_code(device, type, code, &zero);
      } else {
        rc = libevdev_enable_event_code(device, type, code, nullptr);
      }
      if (rc != 0) return false;
    }
  }
  return true;
}

// A failure is kept in error_ instead of being thrown, so the caller has to ask ready() before
// using the host.
EvdevDeviceHost::EvdevDeviceHost() : udev_(udev_new()) {
  if (udev_ == nullptr) {
    error_ = "udev_new failed";
    return;
  }
  // The "udev" source delivers events after udev's rules have run, so the ID_INPUT properties are
  // already there; the "kernel" source would come too early for them.
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  // Receiving starts here, before any enumeration, so a device plugged in between the two is not
  // missed. It may be reported by both.
  if (monitor_ == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    error_ = "cannot follow udev's input events";
    return;
  }
  // readChanges receives until nothing is left, and on a blocking descriptor that last call would
  // halt the whole loop.
  const int fd = udev_monitor_get_fd(monitor_);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

EvdevDeviceHost::~EvdevDeviceHost() {
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

bool EvdevDeviceHost::ready(std::string& error) const {
  error = error_;
  return error_.empty();
}

std::vector<DeviceInfo> EvdevDeviceHost::enumerate() {
  std::vector<DeviceInfo> devices;
  udev_enumerate* enumerate = udev_enumerate_new(udev_);
  if (enumerate == nullptr) return devices;
  udev_enumerate_add_match_subsystem(enumerate, "input");
  udev_enumerate_scan_devices(enumerate);
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    // Null when the device vanished between the scan and this lookup.
    udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
    if (device == nullptr) continue;
    // A node udev has not finished with comes again through the monitor.
    if (isEventNode(device) && udev_device_get_is_initialized(device) > 0)
      devices.push_back(infoOf(device));
    // infoOf has copied its strings, so the DeviceInfo outlives the udev device.
    udev_device_unref(device);
  }
  udev_enumerate_unref(enumerate);
  return devices;
}

int EvdevDeviceHost::monitorFd() const {
  return monitor_ != nullptr ? udev_monitor_get_fd(monitor_) : -1;
}

void EvdevDeviceHost::readChanges(std::vector<DeviceChange>& changes) {
  // Drains all that is pending, appending to `changes` in the order udev sent it. Each device
  // received is a reference of its own and is dropped at the end of the round, also when its
  // action is of no interest.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    if (isEventNode(device) && action != nullptr) {
      if (std::strcmp(action, "remove") == 0) {
        changes.push_back({DeviceChange::Action::remove, infoOf(device)});
      } else if (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0) {
        // A "change" carries the node's properties afresh and is passed on as an addition, so
        // whoever reads the list must expect additions of devices it already holds.
        changes.push_back({DeviceChange::Action::add, infoOf(device)});
      }
    }
    udev_device_unref(device);
  }
}

std::unique_ptr<InputDevice> EvdevDeviceHost::open(const DeviceInfo& info, std::string& error) {
  // Non-blocking is a condition for read() and the resync, both of which count on EAGAIN when the
  // queue is empty.
  const int fd = ::open(info.devnode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // Event times on the clock the timer uses, so that a window's end and an event compare.
  int clock = CLOCK_MONOTONIC;
  // Set before the first event is read, so that no event carries a time from the default realtime
  // clock.
  if (::ioctl(fd, EVIOCSCLOCKID, &clock) != 0) {
    error = std::string("EVIOCSCLOCKID: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  libevdev* device = nullptr;
  // On failure no libevdev device is handed back, so only the descriptor is left to close.
  const int rc = libevdev_new_from_fd(fd, &device);
  if (rc < 0) {
    error = std::string("libevdev: ") + std::strerror(-rc);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<EvdevInputDevice>(fd, device);
}

std::unique_ptr<CloneDevice> EvdevDeviceHost::createClone(const DeviceDescription& description,
                                                          const std::string& phys,
                                                          std::string& error) {
  libevdev* copy = libevdev_new();
  if (copy == nullptr || !fill(copy, description, phys)) {
    error = "the touchpad's description cannot be copied";
    // `copy` may be null here, which libevdev_free accepts.
    libevdev_free(copy);
    return nullptr;
  }
  // Opened here and not left to libevdev, because the phys has to be set on this descriptor before
  // the device is created; uinput refuses it afterwards.
  const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("/dev/uinput: ") + std::strerror(errno);
    libevdev_free(copy);
    return nullptr;
  }
  // libevdev never passes the phys on to uinput, and the phys is how udev's report of the
  // clone is known, by the daemon and by the packaged rule.
  if (::ioctl(fd, UI_SET_PHYS, phys.c_str()) != 0) {
    error = std::string("UI_SET_PHYS: ") + std::strerror(errno);
    ::close(fd);
    libevdev_free(copy);
    return nullptr;
  }
  libevdev_uinput* uinput = nullptr;
  // Creates the device in the kernel, from where udev sees it as a new node and reports it through
  // the monitor.
  const int rc = libevdev_uinput_create_from_device(copy, fd, &uinput);
  if (rc < 0) {
    error = std::string("/dev/uinput: ") + std::strerror(-rc);
    ::close(fd);
    libevdev_free(copy);
    return nullptr;
  }
  // From here the clone owns all three and releases them in its destructor.
  return std::make_unique<UinputClone>(fd, copy, uinput);
}

}  // namespace touchmute::daemon
