#include "platform/linux/indicator/status_notifier_item.h"

namespace touchmute::indicator {

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

constexpr const char* introspection = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="IconAccessibleDesc" type="s" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate">
    <arg type="i" direction="in"/><arg type="i" direction="in"/>
  </method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg type="s"/></signal>
</interface>
</node>)xml";

GVariant* noPixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::string iconThemePath,
                                       const char* menuPath)
    : bus_(bus), iconThemePath_(std::move(iconThemePath)), menuPath_(menuPath) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  static const GDBusInterfaceVTable vtable{
      &StatusNotifierItem::onMethod, &StatusNotifierItem::onGetProperty, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus_, objectPath, node->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
}

void StatusNotifierItem::registerWith(const char* watcherOwner) {
  // By object path: the watcher pairs it with our unique name.
  g_dbus_connection_call(bus_, watcherOwner, "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                         g_variant_new("(s)", objectPath), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         -1, nullptr, nullptr, nullptr);
}

void StatusNotifierItem::show(IndicatorIcon icon, const HoverText& hover,
                              const std::string& description) {
  const bool newIcon = icon != icon_ || description != description_;
  const bool newTitle = hover.title != hover_.title;
  const bool newToolTip = newIcon || !(hover == hover_);
  icon_ = icon;
  hover_ = hover;
  description_ = description;
  if (newIcon) emit("NewIcon");
  if (newTitle) emit("NewTitle");
  if (newToolTip) emit("NewToolTip");
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, objectPath, itemInterface, signal, parameters,
                                nullptr);
}

GVariant* StatusNotifierItem::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                            const char* name, GError** error, gpointer data) {
  const auto* self = static_cast<const StatusNotifierItem*>(data);
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("Hardware");
  if (property == "Id") return g_variant_new_string("touchmute");
  if (property == "Title") return g_variant_new_string(self->hover_.title.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string(iconName(self->icon_));
  if (property == "IconThemePath") return g_variant_new_string(self->iconThemePath_.c_str());
  if (property == "IconAccessibleDesc") return g_variant_new_string(self->description_.c_str());
  if (property == "OverlayIconName" || property == "AttentionIconName" ||
      property == "AttentionMovieName")
    return g_variant_new_string("");
  if (property == "IconPixmap" || property == "OverlayIconPixmap" ||
      property == "AttentionIconPixmap")
    return noPixmaps();
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", iconName(self->icon_), noPixmaps(),
                         self->hover_.title.c_str(), self->hover_.body.c_str());
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(TRUE);
  if (property == "Menu") return g_variant_new_object_path(self->menuPath_.c_str());
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

void StatusNotifierItem::onMethod(GDBusConnection*, const char*, const char*, const char*,
                                  const char*, GVariant*, GDBusMethodInvocation* invocation,
                                  gpointer) {
  // The item is its menu (ItemIsMenu): the host opens it on any click.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace touchmute::indicator
