/*
 * Tells its owner when GameMode starts or stops having clients, by following the service's
 * ClientCount over D-Bus. When the bus name appears, the watch subscribes to property changes and
 * asks for the current count; when the name vanishes, the count is taken as 0. The three sources
 * meet in setCount(), which calls back only when the answer to "is there any client" changes.
 * Callbacks that may come late are held off by the alive_ token or by the cancellable.
 */
#include "platform/linux/indicator/game_mode_watch.h"

#include <memory>

namespace touchmute::indicator {

namespace {
constexpr const char* gameModeName = "com.feralinteractive.GameMode";
constexpr const char* gameModePath = "/com/feralinteractive/GameMode";
}  // namespace

GameModeWatch::GameModeWatch(GDBusConnection* bus, std::function<void(bool)> changed)
    : bus_(bus),
      changed_(std::move(changed)),
      cancellable_(g_cancellable_new()),
      alive_(std::make_shared<GameModeWatch*>(this)) {
  watch_ = g_bus_watch_name_on_connection(bus_, gameModeName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          &GameModeWatch::onAppeared, &GameModeWatch::onVanished,
                                          this, nullptr);
}

GameModeWatch::~GameModeWatch() {
  *alive_ = nullptr;
  // The pending Get call carries a bare `this`; once cancelled, it finishes with an error and
  // onCount() returns without using the pointer.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_bus_unwatch_name(watch_);
}

void GameModeWatch::setCount(gint32 count) {
  const bool running = count > 0;
  // Going from 1 client to 2 reports nothing, from 1 to 0 reports false. The new state is stored
  // before the callback, so a nested call compares against it.
  if (running == running_) return;
  running_ = running;
  changed_(running);
}

void GameModeWatch::onAppeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
  auto* self = static_cast<GameModeWatch*>(data);
  // Made once and kept when the service goes away: it is bound to the well-known name, so it also
  // serves a later owner.
  if (self->subscription_ == 0) {
    // A signal already queued may still be delivered after unsubscribing: it finds the token
    // cleared instead of a watch that is gone.
    self->subscription_ = g_dbus_connection_signal_subscribe(
        self->bus_, gameModeName, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        gameModePath, gameModeName, G_DBUS_SIGNAL_FLAGS_NONE, &GameModeWatch::onPropertiesChanged,
        new std::weak_ptr<GameModeWatch*>(self->alive_),
        [](gpointer token) { delete static_cast<std::weak_ptr<GameModeWatch*>*>(token); });
  }
  // Asked after subscribing, so that a change between the two is not missed. The call goes to the
  // owner that just appeared, and the no-auto-start flag keeps the question from launching the
  // service.
  g_dbus_connection_call(self->bus_, owner, gameModePath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", gameModeName, "ClientCount"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self->cancellable_,
                         &GameModeWatch::onCount, self);
}

void GameModeWatch::onVanished(GDBusConnection*, const char*, gpointer data) {
  static_cast<GameModeWatch*>(data)->setCount(0);
}

void GameModeWatch::onPropertiesChanged(GDBusConnection*, const char*, const char*, const char*,
                                        const char*, GVariant* parameters, gpointer token) {
  // The locked token stays allocated for the rest of this function, even if the callback destroys
  // the watch.
  const auto self = static_cast<std::weak_ptr<GameModeWatch*>*>(token)->lock();
  if (!self || *self == nullptr) return;
  GVariant* changed = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
  gint32 count = 0;
  // Fails when the signal is about other properties or the type is not int32; the last known state
  // then stands.
  if (g_variant_lookup(changed, "ClientCount", "i", &count)) (*self)->setCount(count);
  g_variant_unref(changed);
}

void GameModeWatch::onCount(GObject* bus, GAsyncResult* result, gpointer data) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  // Cancelled with the watch: `data` is gone.
  if (reply == nullptr) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
    static_cast<GameModeWatch*>(data)->setCount(g_variant_get_int32(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

}  // namespace touchmute::indicator
