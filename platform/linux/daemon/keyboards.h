// Every keyboard the daemon reads: its device, the keys read from it and not yet handed on, and
// the check of the modifiers against the kernel before they decide something. Keys go on down
// to the frame pipeline in time order; the record of what they mean is kept below it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/daemon/device_host.h"
#include "platform/linux/daemon/event_loop.h"
#include "platform/linux/daemon/frame_pipeline.h"
#include "platform/linux/daemon/log.h"
#include "touchpad/input_event.h"

namespace touchmute::daemon {

class Keyboards final {
 public:
  // `read` runs after keys were read from a keyboard, so that they are decided.
  Keyboards(DeviceHost& host, EventLoop& loop, const Log& log, FramePipeline& pipeline,
            std::function<void()> read);
  Keyboards(const Keyboards&) = delete;
  Keyboards& operator=(const Keyboards&) = delete;

  bool has(const std::string& devnode) const;
  void take(const DeviceInfo& device);
  // The keyboard goes; what it held is let go.
  void drop(const std::string& devnode, const char* why);
  void dropAll(const char* why);

  // Hands down every key read that is stamped at or before `timeUs`, oldest first.
  void passUpTo(std::int64_t timeUs);
  // Brings the modifiers in line with the kernel, at `timeUs`: a change it shows that was not
  // read and is not queued (a release, or a press made behind another program's grab) is taken
  // as made now.
  void confirmModifiers(std::int64_t timeUs);

  std::size_t count() const { return keyboards_.size(); }
  // In their printable form.
  std::vector<std::string> names() const;

 private:
  struct Keyboard {
    int id = 0;
    DeviceInfo info;
    std::unique_ptr<InputDevice> device;
    std::vector<touchpad::InputEvent> queue;
    bool heard = false;  // it has sent the daemon events: no other program holds it for good
  };

  void readable(int id);
  void dropAt(std::vector<Keyboard>::iterator keyboard, const char* why);
  void feed(int keyboard, touchpad::InputEvent event);

  DeviceHost& host_;
  EventLoop& loop_;
  const Log& log_;
  FramePipeline& pipeline_;
  std::function<void()> read_;
  std::vector<Keyboard> keyboards_;
  int nextId_ = 1;
  // Some queue may hold a key: set by each read, cleared once every queue was found empty, so
  // that a frame does not look into every keyboard's queue while nobody types.
  bool maybeQueued_ = false;
};

}  // namespace touchmute::daemon
