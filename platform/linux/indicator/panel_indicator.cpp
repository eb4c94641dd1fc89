/*
 * Mirrors the model's menu and icon into GTK widgets and sends the user's clicks back to the
 * model. show() is the single entry for drawing: it compares the menu's shape with the last one
 * built, then either updates the widgets in place or destroys and rebuilds them. Each menu item
 * has a Binding, stored in the order the menu is walked, which update() uses to find the widget
 * and onActivate() to find the action. The applying_ flag is up while show() changes widgets, so
 * that signals caused by the program are not taken for clicks.
 */
#include "platform/linux/indicator/panel_indicator.h"

namespace touchmute::indicator {

namespace {

// These actions are drawn as check items. shapeOf() and build() both ask here, so a shape letter
// and the kind of widget built for it stay in agreement.
bool isSwitch(MenuAction action) {
  return action == MenuAction::toggle || action == MenuAction::toggleScroll ||
         action == MenuAction::toggleCursor || action == MenuAction::toggleLogin;
}

// One letter per item, nested for submenus: two menus of the same shape differ only in
// titles, states and enabled flags.
std::string shapeOf(const Menu& menu) {
  // For example, a switch, a separator and a plain item whose submenu has two window choices give
  // "csp(rr)". A third choice gives "csp(rrr)", which no longer matches and forces a rebuild.
  std::string shape;
  for (const MenuItem& item : menu.items()) {
    shape += item.separator                         ? 's'
             : isSwitch(item.action)                ? 'c'
             : item.action == MenuAction::setWindow ? 'r'
                                                    : 'p';
    if (item.submenu) {
      shape += '(';
      shape += shapeOf(*item.submenu);
      shape += ')';
    }
  }
  return shape;
}

}  // namespace

PanelIndicator::PanelIndicator(IndicatorModel& model, const std::string& iconThemePath)
    : model_(model) {
  indicator_ =
      app_indicator_new("touchmute", iconName(model_.icon()), APP_INDICATOR_CATEGORY_HARDWARE);
  if (!iconThemePath.empty()) app_indicator_set_icon_theme_path(indicator_, iconThemePath.c_str());
  app_indicator_set_title(indicator_, "TouchMute");
  menu_ = gtk_menu_new();
  // A new menu carries a floating reference; sinking it makes this object an owner, which the
  // destructor relies on when it uses menu_ after the destroy.
  g_object_ref_sink(menu_);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

// The bindings are members and so are freed after this body, when the widgets whose signal
// handlers point at them have already been destroyed.
PanelIndicator::~PanelIndicator() {
  g_object_unref(indicator_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

void PanelIndicator::show() {
  const IndicatorIcon icon = model_.icon();
  // The description is what a screen reader says, and what the panel shows on hover.
  const std::optional<std::string> problem = model_.problem();
  const std::string description = problem                     ? "TouchMute: " + *problem
                                  : icon == IndicatorIcon::on ? std::string("TouchMute: on")
                                                              : std::string("TouchMute: off");
  app_indicator_set_icon_full(indicator_, iconName(icon), description.c_str());
  // Setting a check mark from code emits "activate" just as a click does. With the flag up,
  // onActivate() ignores it; otherwise a redraw would send commands to the model.
  applying_ = true;
  const std::string shape = shapeOf(model_.menu());
  // shape_ starts empty, so the first menu with items takes the rebuild branch. Equal shapes mean
  // the same number and kinds of items in the same order, which update() needs to pair items with
  // bindings by position.
  if (shape == shape_) {
    std::size_t next = 0;
    update(model_.menu(), next);
  } else {
    // The widgets go before their bindings, since each connected handler holds a raw pointer to a
    // Binding.
    gtk_container_foreach(
        GTK_CONTAINER(menu_), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); },
        nullptr);
    bindings_.clear();
    build(menu_, model_.menu());
    shape_ = shape;
  }
  applying_ = false;
}

void PanelIndicator::build(GtkWidget* shell, const Menu& menu) {
  // The radio group is local to one call, so the window choices of one menu exclude each other but
  // not those of another submenu.
  GSList* radios = nullptr;
  for (const MenuItem& item : menu.items()) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else if (isSwitch(item.action)) {
      widget = gtk_check_menu_item_new_with_label(item.title.c_str());
    } else if (item.action == MenuAction::setWindow) {
      widget = gtk_radio_menu_item_new_with_label(radios, item.title.c_str());
      radios = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(widget));
    } else {
      widget = gtk_menu_item_new_with_label(item.title.c_str());
    }
    // Bindings are held through unique_ptr so that their addresses, given to the signal handlers,
    // stay fixed while the vector grows.
    auto binding = std::make_unique<Binding>(Binding{this, widget, item.action, item.tag});
    if (!item.separator) {
      if (GTK_IS_CHECK_MENU_ITEM(widget))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.on);
      gtk_widget_set_sensitive(widget, item.enabled);
      // Connecting after the mark is set keeps the item's own first mark silent. Marking a later
      // radio item still activates an earlier, connected one, so applying_ is needed here too.
      g_signal_connect(widget, "activate", G_CALLBACK(&PanelIndicator::onActivate), binding.get());
    }
    // The binding is stored before the submenu is built, so a parent precedes its children.
    // Separators get one as well; update() counts on both.
    bindings_.push_back(std::move(binding));
    if (item.submenu) {
      GtkWidget* submenu = gtk_menu_new();
      build(submenu, *item.submenu);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    gtk_widget_show(widget);
  }
}

// Walks the menu in build()'s order. next is shared by reference through the recursion, so after a
// submenu it stands at the parent's next sibling.
void PanelIndicator::update(const Menu& menu, std::size_t& next) {
  for (const MenuItem& item : menu.items()) {
    Binding& binding = *bindings_.at(next++);
    if (!item.separator) {
      GtkWidget* widget = binding.widget;
      if (item.title != gtk_menu_item_get_label(GTK_MENU_ITEM(widget)))
        gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item.title.c_str());
      if (GTK_IS_CHECK_MENU_ITEM(widget) &&
          gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != item.on)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.on);
      if (gtk_widget_get_sensitive(widget) != item.enabled)
        gtk_widget_set_sensitive(widget, item.enabled);
      // Items of equal shape may still carry another action or tag, such as a different window
      // choice, so these are refreshed along with the looks.
      binding.action = item.action;
      binding.tag = item.tag;
    }
    if (item.submenu) update(*item.submenu, next);
  }
}

void PanelIndicator::onActivate(GtkMenuItem* item, gpointer data) {
  const Binding& binding = *static_cast<Binding*>(data);
  // The panel is taken out of the binding first, because a redraw below may rebuild the menu and
  // free the binding.
  PanelIndicator& panel = *binding.panel;
  if (panel.applying_) return;
  // A radio item is also activated when it loses its mark to another: only the new one counts.
  if (binding.action == MenuAction::setWindow &&
      !gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)))
    return;
  panel.model_.activate(binding.action, binding.tag);
  // GTK flipped the item's mark itself; until the daemon answers, show what the model holds.
  panel.show();
}

}  // namespace touchmute::indicator
