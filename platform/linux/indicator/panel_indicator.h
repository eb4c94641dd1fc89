// The indicator in the panel: an AppIndicator (StatusNotifierItem with its D-Bus menu, through
// libayatana-appindicator) whose GTK menu mirrors the model's. A change that keeps the menu's
// shape updates the items in place, so an open menu stays open; any other rebuilds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/indicator/indicator_model.h"

namespace touchmute::indicator {

class PanelIndicator final {
 public:
  // `iconThemePath`, when not empty, is searched for the icons before the theme.
  PanelIndicator(IndicatorModel& model, const std::string& iconThemePath);
  ~PanelIndicator();
  PanelIndicator(const PanelIndicator&) = delete;
  PanelIndicator& operator=(const PanelIndicator&) = delete;

  // Shows the model's current icon and menu.
  void show();

 private:
  struct Binding {
    PanelIndicator* panel;
    GtkWidget* widget;
    MenuAction action;
    std::int64_t tag;
  };
  void build(GtkWidget* shell, const Menu& menu);
  void update(const Menu& menu, std::size_t& next);
  static void onActivate(GtkMenuItem* item, gpointer binding);

  IndicatorModel& model_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::string shape_;
  std::vector<std::unique_ptr<Binding>> bindings_;  // every item, in the menu's order
  bool applying_ = false;
};

}  // namespace touchmute::indicator
