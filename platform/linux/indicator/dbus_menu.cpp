/*
 * Publishes a menu over D-Bus and turns the panel's clicks into calls of chosen_. set() flattens
 * the menu tree into entries_, where an item's index is its id on the bus, compares the result
 * with the entries shown before, and emits a layout signal, a properties signal or none. The
 * panel's calls arrive in onMethod, which answers from entries_ through layout() and properties()
 * and hands clicks to activate(). Ids have meaning only against the current entries_, so an id
 * from the bus is range-checked before it is used as an index.
 */
#include "platform/linux/indicator/dbus_menu.h"

namespace touchmute::indicator {

namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";

// GIO checks incoming calls against this text before onMethod runs, so the format strings used
// there must match the argument types declared here. The constructor registers the first interface
// in it.
constexpr const char* introspection = R"xml(<node>
<interface name="com.canonical.dbusmenu">
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
</interface>
</node>)xml";

// Decides both the 'c' in shapeOf() and the checkmark in properties(). A switch action left out
// here would be sent without a toggle state, and the panel would have no mark to draw.
bool isSwitch(MenuAction action) {
  return action == MenuAction::toggle || action == MenuAction::toggleScroll ||
         action == MenuAction::toggleCursor || action == MenuAction::toggleLogin ||
         action == MenuAction::toggleGameHold;
}

// An underscore in a dbusmenu label marks the access key; a literal one is doubled.
std::string labelOf(const std::string& title) {
  std::string label;
  for (const char c : title) {
    label += c;
    if (c == '_') label += '_';
  }
  return label;
}

}  // namespace

// The connection is kept without taking a reference, so it must outlive this object.
DbusMenu::DbusMenu(GDBusConnection* bus, const char* path, std::string iconThemePath, Chosen chosen)
    : bus_(bus), path_(path), iconThemePath_(std::move(iconThemePath)), chosen_(std::move(chosen)) {
  // The root exists from the start, so GetLayout for id 0 has an answer before the first set().
  entries_.push_back(Entry{});
  entries_[0].submenu = true;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable{
      &DbusMenu::onMethod, &DbusMenu::onGetProperty, nullptr, {}};
  // Returns 0 on failure, for instance when the path already has this interface; exported() and
  // the destructor rely on that.
  registration_ = g_dbus_connection_register_object(bus_, path, node->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
  // The registration holds its own reference to the interface description.
  g_dbus_node_info_unref(node);
}

DbusMenu::~DbusMenu() {
  // The registration carries a bare `this`, so it must end before the object does.
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
}

void DbusMenu::flatten(const Menu& menu, int parent, std::vector<Entry>& entries) const {
  for (const MenuItem& item : menu.items()) {
    // The id is the index the entry is about to get. Numbering is depth first: a submenu with id 3
    // and two items gives them 4 and 5, and the item after the submenu gets 6.
    const int id = static_cast<int>(entries.size());
    Entry entry;
    entry.parent = parent;
    entry.separator = item.separator;
    entry.submenu = item.submenu != nullptr;
    entry.action = item.action;
    entry.tag = item.tag;
    entry.label = labelOf(item.title);
    entry.enabled = item.enabled;
    entry.on = item.on;
    entries.push_back(entry);
    // The parent is looked up by index each time because push_back, here or in the recursion, may
    // move the vector's storage.
    entries[static_cast<std::size_t>(parent)].children.push_back(id);
    if (item.submenu) flatten(*item.submenu, id, entries);
  }
}

std::string DbusMenu::shapeOf(const std::vector<Entry>& entries) {
  // One letter per item with its parent: two menus of the same shape differ only in words,
  // marks and enabled flags.
  std::string shape;
  // A root holding a plain item, a separator and a submenu of two window choices gives
  // "m0,i0,s0,m0,r3,r3,". Adding a third choice changes the string, renaming one does not.
  for (const Entry& entry : entries) {
    shape += entry.separator                         ? 's'
             : entry.submenu                         ? 'm'
             : isSwitch(entry.action)                ? 'c'
             : entry.action == MenuAction::setWindow ? 'r'
                                                     : 'i';
    shape += std::to_string(entry.parent) + ',';
  }
  return shape;
}

void DbusMenu::set(const Menu& menu) {
  std::vector<Entry> entries(1);
  entries[0].submenu = true;
  flatten(menu, 0, entries);
  // With equal shapes each id stands for an item of the same kind under the same parent, so
  // comparing entries id by id below is meaningful. Otherwise the ids may have shifted and the
  // panel has to fetch the layout again.
  if (shapeOf(entries) != shapeOf(entries_)) {
    entries_ = std::move(entries);
    // Raised before the signal, so that the signal and any GetLayout it prompts carry the same
    // number. Changes to properties alone leave it as it is.
    ++revision_;
    g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), menuInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
    return;
  }
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a(ia{sv})"));
  bool any = false;
  const std::vector<Entry> before = std::move(entries_);
  // The new entries must be in place before the loop, because properties() reads entries_ and not
  // the local vector.
  entries_ = std::move(entries);
  // Starts after the root, which has no label or state; its children are the same whenever the
  // shapes are.
  for (std::size_t id = 1; id < entries_.size(); ++id) {
    if (entries_[id] == before[id]) continue;
    any = true;
    g_variant_builder_add(&changed, "(i@a{sv})", static_cast<int>(id),
                          properties(static_cast<int>(id)));
  }
  if (!any) {
    // A builder that is never ended still holds memory, which has to be released by hand.
    g_variant_builder_clear(&changed);
    return;
  }
  // The null stands for an empty list of removed properties. A property that went back to its
  // default needs no removal, since label, enabled and toggle state are sent with their values
  // each time.
  g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), menuInterface,
                                "ItemsPropertiesUpdated",
                                g_variant_new("(a(ia{sv})a(ias))", &changed, nullptr), nullptr);
}

// Returns a floating reference: a builder or g_variant_new takes it over, any other caller must
// sink it. The id must be valid, as at() throws otherwise.
GVariant* DbusMenu::properties(int id) const {
  const Entry& entry = entries_.at(static_cast<std::size_t>(id));
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (entry.submenu)
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  if (id == 0) return g_variant_builder_end(&props);
  if (entry.separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
  const bool check = isSwitch(entry.action);
  if (check || entry.action == MenuAction::setWindow) {
    g_variant_builder_add(&props, "{sv}", "toggle-type",
                          g_variant_new_string(check ? "checkmark" : "radio"));
    g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(entry.on ? 1 : 0));
  }
  return g_variant_builder_end(&props);
}

// Depth counts the levels of children to include: 0 gives the item alone, 1 its direct children
// with empty child lists, and a negative number the whole tree below it.
GVariant* DbusMenu::layout(int id, int depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (const int child : entries_.at(static_cast<std::size_t>(id)).children)
      g_variant_builder_add(&children, "v", layout(child, depth < 0 ? -1 : depth - 1));
  }
  return g_variant_new("(i@a{sv}av)", id, properties(id), &children);
}

void DbusMenu::activate(int id) {
  // The id may come from a layout the panel has not refreshed yet, so one past the end is dropped
  // quietly; the root cannot be chosen either.
  if (id <= 0 || static_cast<std::size_t>(id) >= entries_.size()) return;
  const Entry& entry = entries_[static_cast<std::size_t>(id)];
  if (entry.separator || !entry.enabled) return;
  // The radio item already marked was chosen again: nothing to change.
  if (entry.action == MenuAction::setWindow && entry.on) return;
  // Action and tag are passed by value and `entry` is not touched afterwards, so the callback may
  // call set(), which replaces the entries.
  chosen_(entry.action, entry.tag);
}

void DbusMenu::onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  const std::string name = method;
  const auto known = [self](int id) {
    return id >= 0 && static_cast<std::size_t>(id) < self->entries_.size();
  };
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    // The list of wanted property names is skipped; the answer carries the properties of each item
    // in full.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    if (!known(parent)) {
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_INVALID_ARGS, "no such item");
    }
    return g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parent, depth)));
  }
  if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    // An empty id list asks for all items, the root included. Ids that are not known are left out
    // of the answer instead of failing the call.
    const bool all = g_variant_iter_n_children(ids) == 0;
    gint32 id = 0;
    if (all) {
      for (std::size_t each = 0; each < self->entries_.size(); ++each)
        g_variant_builder_add(&found, "(i@a{sv})", static_cast<int>(each),
                              self->properties(static_cast<int>(each)));
    }
    while (!all && g_variant_iter_next(ids, "i", &id)) {
      if (known(id)) g_variant_builder_add(&found, "(i@a{sv})", id, self->properties(id));
    }
    g_variant_iter_free(ids);
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
  }
  if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* value = nullptr;
    if (known(id)) {
      // properties() returns a floating value, so it is sunk here to be owned and released; the
      // looked-up value has a reference of its own and outlives it.
      GVariant* props = g_variant_ref_sink(self->properties(id));
      value = g_variant_lookup_value(props, property, nullptr);
      g_variant_unref(props);
    }
    if (value == nullptr) {
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                   G_DBUS_ERROR_INVALID_ARGS, "no such property");
    }
    // The tuple takes its own reference to the value, so ours is still to be released.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
    // Compared before answering: the answer gives up the invocation, and `event` points into the
    // parameters that it holds.
    const bool clicked = std::string(event) == "clicked";
    // Answer first: the choice may end the program (Quit).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (clicked) self->activate(id);
    return;
  }
  if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    // Ids are copied out for the same reason, and the choices are acted on only after the answer,
    // in the order the events came.
    std::vector<int> clicked;
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&s@vu)", &id, &event, nullptr, nullptr)) {
      if (std::string(event) == "clicked") clicked.push_back(id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    for (const int each : clicked) self->activate(each);
    return;
  }
  if (name == "AboutToShow") {
    // set() announces changes as they happen, so nothing is left to update when a menu is about to
    // open.
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  }
  if (name == "AboutToShowGroup") {
    return g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  }
  // GIO itself refuses methods missing from the introspection text. This answers one declared
  // there without a branch above, whose caller would otherwise wait until its timeout.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "unknown method");
}

GVariant* DbusMenu::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                  const char* name, GError**, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  const std::string property = name;
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  // IconThemePath is what remains of the four declared properties. An empty path is sent as an
  // empty list, not as a list holding an empty string.
  const char* dirs[] = {self->iconThemePath_.c_str(), nullptr};
  return g_variant_new_strv(dirs, self->iconThemePath_.empty() ? 0 : 1);
}

}  // namespace touchmute::indicator
