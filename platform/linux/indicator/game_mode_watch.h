// Whether a game runs, as GameMode's daemon on the session bus counts its clients. Only
// watched: the name is never started (a bus could start gamemoded on a call), a missing or
// vanished daemon counts as no game, and the count arrives by PropertiesChanged, not polling.
#pragma once

#include <functional>
#include <memory>

#include <gio/gio.h>

namespace touchmute::indicator {

class GameModeWatch final {
 public:
  GameModeWatch(GDBusConnection* bus, std::function<void(bool running)> changed);
  ~GameModeWatch();
  GameModeWatch(const GameModeWatch&) = delete;
  GameModeWatch& operator=(const GameModeWatch&) = delete;

 private:
  void setCount(gint32 count);
  static void onAppeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
  static void onVanished(GDBusConnection*, const char* name, gpointer self);
  static void onPropertiesChanged(GDBusConnection*, const char* sender, const char* path,
                                  const char* interface, const char* signal, GVariant* parameters,
                                  gpointer self);
  static void onCount(GObject* bus, GAsyncResult* result, gpointer self);

  GDBusConnection* bus_;
  std::function<void(bool)> changed_;
  guint watch_ = 0;
  guint subscription_ = 0;
  GCancellable* cancellable_ = nullptr;
  bool running_ = false;
  // The PropertiesChanged subscription's token; a watch being destroyed clears it.
  std::shared_ptr<GameModeWatch*> alive_;
};

}  // namespace touchmute::indicator
