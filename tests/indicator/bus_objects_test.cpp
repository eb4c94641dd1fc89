// The indicator's objects on the bus, as a panel sees them: the menu's layout and properties
// (com.canonical.dbusmenu), the item's icon and hover text (org.kde.StatusNotifierItem), and
// which signals each change sends. Over a private peer-to-peer D-Bus connection on a socket
// pair, so no bus daemon is needed; the main loop runs until each answer is in.
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/linux/indicator/dbus_menu.h"
#include "platform/linux/indicator/status_notifier_item.h"

namespace touchmute::indicator {
namespace {

// Each test drives the exported menu or status item directly and then looks at it through the
// other end of the connection. Both ends share one thread and the default main context, so
// everything that waits, from the opening handshake to method calls and property reads, starts
// asynchronously and turns that context until its callback sets a flag. Signals pile up in the
// fixture as they arrive; a test clears them, makes a change, collects the names after a round
// trip, and may then unpack the stored parameters.
struct Opening {
  GDBusConnection* connection = nullptr;
  bool done = false;
};

void openConnection(int fd, bool server, Opening& opening) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(fd, &error);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  // The stream holds its own reference to the socket, as the D-Bus connection does to the stream,
  // so dropping the local ones here and below closes nothing.
  g_object_unref(socket);
  gchar* guid = g_dbus_generate_guid();
  // Only starts the opening: each end's authentication needs answers from the other, so a blocking
  // open on this one thread would never finish. `opening` must stay alive until its `done` is set.
  // Only the server side brings a guid.
  g_dbus_connection_new(
      G_IO_STREAM(stream), server ? guid : nullptr,
      server ? G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER
             : G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer out) {
        auto* opened = static_cast<Opening*>(out);
        GError* failure = nullptr;
        opened->connection = g_dbus_connection_new_finish(result, &failure);
        if (failure != nullptr) {
          ADD_FAILURE() << failure->message;
          g_error_free(failure);
        }
        // Set after a failure too, so the waiting loop ends with the failure recorded and a null
        // connection instead of turning forever.
        opened->done = true;
      },
      &opening);
  g_free(guid);
  g_object_unref(stream);
}

struct Signal {
  // Copied, since the name handed to the signal callback is only borrowed for that call.
  std::string name;
  // An owned reference, taken in the subscription callback and given back by `clearSignals`.
  GVariant* parameters;
};

// The indicator's side and the panel's side of one connection.
struct BusFixture : ::testing::Test {
  BusFixture() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Opening indicator;
    Opening panel;
    // Both openings are started before either is waited for, because neither handshake can
    // complete alone.
    openConnection(fds[0], true, indicator);
    openConnection(fds[1], false, panel);
    while (!indicator.done || !panel.done) g_main_context_iteration(nullptr, TRUE);
    indicatorSide_ = indicator.connection;
    panelSide_ = panel.connection;
    // With every filter null, each signal that reaches the panel's side is recorded, so a test
    // that compares the whole list also catches signals it did not expect.
    g_dbus_connection_signal_subscribe(
        panelSide_, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* name,
           GVariant* parameters, gpointer self) {
          static_cast<BusFixture*>(self)->signals.push_back({name, g_variant_ref(parameters)});
        },
        this, nullptr);
  }
  ~BusFixture() override {
    clearSignals();
    g_dbus_connection_close_sync(panelSide_, nullptr, nullptr);
    g_object_unref(panelSide_);
    g_object_unref(indicatorSide_);
  }

  GVariant* call(const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    // Stays null when the call fails or gets no answer within the 5000 ms below; otherwise the
    // caller owns the reply and must unref it.
    GVariant* reply = nullptr;
    bool done = false;
    struct Out {
      GVariant** reply;
      bool* done;
    } out{&reply, &done};
    // The object that answers is served from the same main context, so a synchronous call would
    // block the very loop that has to produce the reply. `out` can live on the stack because the
    // function returns only after the callback has set `done`. A floating `parameters` is consumed
    // by the call.
    g_dbus_connection_call(
        panelSide_, nullptr, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          *o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          *o->done = true;
        },
        &out);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return reply;
  }
  GVariant* property(const char* path, const char* interface, const char* name) {
    GVariant* reply = call(path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface, name));
    GVariant* value = nullptr;
    if (reply != nullptr) {
      // Takes the value out of its variant wrapper with a reference of its own, so it outlives the
      // reply; the caller unrefs it.
      g_variant_get(reply, "(v)", &value);
      g_variant_unref(reply);
    }
    return value;
  }
  // Whatever signals were sent until now: a round trip delivers them all.
  std::vector<std::string> signalNames() {
    // Messages on one connection keep their order, so signals sent before the answer to this ping
    // arrive ahead of it. The names are copied and `signals` is left as it is, so its parameters
    // can still be read afterwards.
    GVariant* ping = call("/", "org.freedesktop.DBus.Peer", "Ping", nullptr);
    if (ping != nullptr) g_variant_unref(ping);
    std::vector<std::string> names;
    for (const Signal& signal : signals) names.push_back(signal.name);
    return names;
  }
  void clearSignals() {
    for (const Signal& signal : signals) g_variant_unref(signal.parameters);
    signals.clear();
  }

  GDBusConnection* indicatorSide_ = nullptr;
  GDBusConnection* panelSide_ = nullptr;
  std::vector<Signal> signals;
};

Menu sample(bool on, const std::string& counters) {
  Menu menu;
  // An underscore marks a mnemonic in dbusmenu labels, so this one must reach the panel with each
  // underscore doubled.
  menu.addItem("Not_a_mnemonic", MenuAction::none, "").enabled = false;
  menu.addSeparator();
  // `on` and `counters` change only what two items show, never how many items there are or how
  // they nest, so any two samples have the same shape.
  menu.addItem("Ignore Clicks While Typing", MenuAction::toggle, "").on = on;
  auto delays = std::make_shared<Menu>();
  for (const std::int64_t ms : {250, 500}) {
    MenuItem& choice = delays->addItem(std::to_string(ms) + " ms", MenuAction::setWindow, "");
    choice.tag = ms;
    // Marks 500 ms as the current choice: its radio state reads 1 and that of 250 ms reads 0.
    choice.on = ms == 500;
  }
  menu.setSubmenu(delays, menu.addItem("Delay After Typing", MenuAction::none, ""));
  menu.addItem(counters, MenuAction::none, "").enabled = false;
  menu.addItem("Quit", MenuAction::terminate, "q");
  return menu;
}

// "id label type toggle-type:state enabled [children]" for every item, depth first.
void describe(GVariant* node, std::vector<std::string>& out) {
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariantIter* children = nullptr;
  g_variant_get(node, "(i@a{sv}av)", &id, &props, &children);
  // A lookup leaves its variable alone when the key is absent, so these defaults show up in the
  // text: a state of -1 means that no toggle state was sent.
  const char* label = "";
  const char* type = "standard";
  const char* toggle = "";
  gint32 state = -1;
  gboolean enabled = TRUE;
  const char* display = "";
  g_variant_lookup(props, "label", "&s", &label);
  g_variant_lookup(props, "type", "&s", &type);
  g_variant_lookup(props, "toggle-type", "&s", &toggle);
  g_variant_lookup(props, "toggle-state", "i", &state);
  g_variant_lookup(props, "enabled", "b", &enabled);
  g_variant_lookup(props, "children-display", "&s", &display);
  // The looked-up strings point into `props`, so they are copied into the line before `props` is
  // released. A separator with id 2 and no label gives "2  separator :-1 ", the empty fields
  // leaving their spaces behind.
  out.push_back(std::to_string(id) + " " + label + " " + type + " " + toggle + ":" +
                std::to_string(state) + (enabled ? "" : " disabled") + " " + display);
  GVariant* child = nullptr;
  while (g_variant_iter_next(children, "v", &child)) {
    describe(child, out);
    g_variant_unref(child);
  }
  g_variant_iter_free(children);
  g_variant_unref(props);
}

TEST_F(BusFixture, TheMenuAsThePanelReadsItAndWhatEachChangeSignals) {
  std::vector<std::pair<MenuAction, std::int64_t>> chosen;
  DbusMenu menu(indicatorSide_, "/MenuBar", "/icons",
                [&chosen](MenuAction action, std::int64_t tag) {
                  chosen.push_back({action, tag});
                });
  ASSERT_TRUE(menu.exported());
  menu.set(sample(true, "Clicks blocked: 0"));
  // Asks for the children of item 0, the root, to unlimited depth (-1); the empty list of names
  // asks for every property.
  GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(reply, nullptr);
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  std::vector<std::string> items;
  describe(root, items);
  // Ids run depth first from the root's 0: the submenu's choices take 5 and 6, between their
  // parent 4 and the counters item 7.
  EXPECT_EQ(items, (std::vector<std::string>{
                       "0  standard :-1 submenu", "1 Not__a__mnemonic standard :-1 disabled ",
                       "2  separator :-1 ", "3 Ignore Clicks While Typing standard checkmark:1 ",
                       "4 Delay After Typing standard :-1 submenu", "5 250 ms standard radio:0 ",
                       "6 500 ms standard radio:1 ", "7 Clicks blocked: 0 standard :-1 disabled ",
                       "8 Quit standard :-1 "}));
  g_variant_unref(root);
  g_variant_unref(reply);

  // Same shape: only the items that changed, and no new layout; nothing at all for no change.
  clearSignals();
  // Against the menu before, only the checkmark of item 3 and the label of item 7 differ. The
  // second, identical call must add no signal, so one name is expected for the two calls.
  menu.set(sample(false, "Clicks blocked: 2"));
  menu.set(sample(false, "Clicks blocked: 2"));
  EXPECT_EQ(signalNames(), std::vector<std::string>{"ItemsPropertiesUpdated"});
  GVariantIter* updated = nullptr;
  g_variant_get(signals[0].parameters, "(a(ia{sv})@a(ias))", &updated, nullptr);
  std::vector<int> ids;
  gint32 id = 0;
  GVariant* props = nullptr;
  while (g_variant_iter_next(updated, "(i@a{sv})", &id, &props)) {
    ids.push_back(id);
    g_variant_unref(props);
  }
  g_variant_iter_free(updated);
  EXPECT_EQ(ids, (std::vector<int>{3, 7}));

  // Another shape: a new layout, with a new revision.
  clearSignals();
  Menu shorter;
  shorter.addItem("Quit", MenuAction::terminate, "q");
  menu.set(shorter);
  ASSERT_EQ(signalNames(), std::vector<std::string>{"LayoutUpdated"});
  guint32 newRevision = 0;
  g_variant_get(signals[0].parameters, "(ui)", &newRevision, nullptr);
  EXPECT_GT(newRevision, revision);

  // Clicks: an item that can be chosen reaches the model; a greyed one or the radio item
  // already marked does not.
  menu.set(sample(true, "Clicks blocked: 0"));
  // In turn: the toggle, the greyed label, the marked 500 ms, the unmarked 250 ms, Quit, and an id
  // that no item has. Each call is waited for, so `chosen` keeps the order of the clicks.
  for (const int clicked : {3, 1, 6, 5, 8, 42}) {
    GVariant* done =
        call("/MenuBar", "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", clicked, "clicked", g_variant_new_string(""), 0u));
    if (done != nullptr) g_variant_unref(done);
  }
  EXPECT_EQ(chosen, (std::vector<std::pair<MenuAction, std::int64_t>>{{MenuAction::toggle, 0},
                                                                      {MenuAction::setWindow, 250},
                                                                      {MenuAction::terminate, 0}}));
}

TEST_F(BusFixture, TheItemSignalsANewTitleOrTooltipOnlyWhenItChanges) {
  StatusNotifierItem item(indicatorSide_, "/usr/share/touchmute/icons", "/MenuBar");
  ASSERT_TRUE(item.exported());
  struct Step {
    IndicatorIcon icon;
    HoverText hover;
    std::vector<std::string> signalled;
  };
  // `on` and `more` differ only in the count at the end of the body, 3 against 4, which is what
  // separates a tooltip change from a title change.
  const HoverText on{"TouchMute \u2014 on", "Ignores clicks for 500 ms after typing \u00b7 3"};
  const HoverText more{"TouchMute \u2014 on", "Ignores clicks for 500 ms after typing \u00b7 4"};
  const HoverText off{"TouchMute \u2014 off", "Lets clicks through while typing \u00b7 4"};
  // The first step counts as a change of everything, since nothing was shown before it. The second
  // repeats it and must be silent, the third changes only the body, and the fourth changes icon,
  // title and body.
  for (const Step& step :
       {Step{IndicatorIcon::on, on, {"NewIcon", "NewTitle", "NewToolTip"}},
        Step{IndicatorIcon::on, on, {}}, Step{IndicatorIcon::on, more, {"NewToolTip"}},
        Step{IndicatorIcon::off, off, {"NewIcon", "NewTitle", "NewToolTip"}}}) {
    SCOPED_TRACE(step.hover.body);
    clearSignals();
    item.show(step.icon, step.hover, step.hover.title);
    EXPECT_EQ(signalNames(), step.signalled);
    // Read after every step, the silent one included, so the properties must match what was last
    // shown whether or not a signal announced it.
    GVariant* title =
        property(StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem", "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(g_variant_get_string(title, nullptr)), step.hover.title);
    g_variant_unref(title);
    GVariant* tip =
        property(StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem", "ToolTip");
    ASSERT_NE(tip, nullptr);
    const char* icon = nullptr;
    const char* tipTitle = nullptr;
    const char* body = nullptr;
    // The strings are borrowed from `tip`, so it is released only after the comparisons; the array
    // of pixmaps is skipped.
    g_variant_get(tip, "(&s@a(iiay)&s&s)", &icon, nullptr, &tipTitle, &body);
    EXPECT_EQ(std::string(icon), iconName(step.icon));
    EXPECT_EQ(std::string(tipTitle), step.hover.title);
    EXPECT_EQ(std::string(body), step.hover.body);
    g_variant_unref(tip);
  }
  GVariant* name =
      property(StatusNotifierItem::objectPath, "org.kde.StatusNotifierItem", "IconThemePath");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(g_variant_get_string(name, nullptr)), "/usr/share/touchmute/icons");
  g_variant_unref(name);
}

}  // namespace
}  // namespace touchmute::indicator
