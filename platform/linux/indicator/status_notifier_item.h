// The indicator's icon on the session bus, as org.kde.StatusNotifierItem describes it: the
// panel's StatusNotifierWatcher is told where the item is, and the panel's host reads its icon
// (a themed name, with the project's own icon directory), hover text and menu from it. Each
// change is signalled only when the text or icon really changed.
#pragma once

#include <string>

#include <gio/gio.h>

#include "platform/linux/indicator/indicator_menu.h"

namespace touchmute::indicator {

class StatusNotifierItem final {
 public:
  static constexpr const char* objectPath = "/StatusNotifierItem";

  StatusNotifierItem(GDBusConnection* bus, std::string iconThemePath, const char* menuPath);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  bool exported() const { return registration_ != 0; }
  // Asks the watcher (`watcherOwner`, its unique name) to show the item.
  void registerWith(const char* watcherOwner);
  void show(IndicatorIcon icon, const HoverText& hover, const std::string& description);

 private:
  void emit(const char* signal, GVariant* parameters = nullptr);
  static GVariant* onGetProperty(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* name, GError** error,
                                 gpointer self);
  static void onMethod(GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* bus_;
  std::string iconThemePath_;
  std::string menuPath_;
  guint registration_ = 0;
  IndicatorIcon icon_ = IndicatorIcon::problem;
  HoverText hover_{"TouchMute", ""};
  std::string description_ = "TouchMute";
};

}  // namespace touchmute::indicator
