// The indicator's menu on the session bus, as com.canonical.dbusmenu describes it: the panel
// asks for the layout and the items' properties, draws the menu itself, and sends back the
// item the user chose. Written against GIO alone: the protocol is a handful of methods, and a
// toolkit's menu objects in between would cost more than they save. Items are numbered in the
// menu's order, so a change that keeps the menu's shape is sent as changed properties only and
// an open menu stays open; any other change is a new layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "menu/menu.h"

namespace touchmute::indicator {

class DbusMenu final {
 public:
  using Chosen = std::function<void(MenuAction action, std::int64_t tag)>;
  // Exports the menu at `path` on `bus`; nothing is shown until set().
  DbusMenu(GDBusConnection* bus, const char* path, std::string iconThemePath, Chosen chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  bool exported() const { return registration_ != 0; }
  // Shows `menu`, telling the panel only what changed.
  void set(const Menu& menu);

 private:
  struct Entry {
    int parent = 0;
    bool separator = false;
    bool submenu = false;
    MenuAction action = MenuAction::none;
    std::int64_t tag = 0;
    std::string label;
    bool enabled = true;
    bool on = false;
    std::vector<int> children;
    bool operator==(const Entry&) const = default;
  };
  void flatten(const Menu& menu, int parent, std::vector<Entry>& entries) const;
  static std::string shapeOf(const std::vector<Entry>& entries);
  GVariant* properties(int id) const;
  GVariant* layout(int id, int depth) const;
  void activate(int id);

  static void onMethod(GDBusConnection*, const char* sender, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* name, GError** error,
                                 gpointer self);

  GDBusConnection* bus_;
  std::string path_;
  std::string iconThemePath_;
  Chosen chosen_;
  guint registration_ = 0;
  guint revision_ = 1;
  // Index 0 is the root; the rest in the menu's order.
  std::vector<Entry> entries_;
};

}  // namespace touchmute::indicator
