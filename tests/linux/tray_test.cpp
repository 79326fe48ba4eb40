// The tray icon through the indicator: its menu as built, clicks reaching
// the handlers, and the icon showing in the tray host.

#include "platform/linux/tray_indicator.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <string>

#include "linux/desktop_fixture.hpp"

namespace sv::platform::linux_desktop {
namespace {

// What the two tray handlers recorded, in the order of the calls. The handlers made by spec() hold
// a reference to it, so it has to outlive every call to them.
struct Clicks {
  std::vector<std::string> items;
  std::vector<TrayIconEventKind> icon;
};

TrayIconSpec spec(Clicks& clicks, std::string id) {
  TrayIconSpec s;
  s.id = std::move(id);
  s.tooltip = "Sorvane";
  // Six entries, and the separator takes an index too: 0 open, 1 separator, 2 translate, 3
  // settings, 4 update, 5 quit. The update entry carries two edge cases, underscores in its label
  // and an accelerator that cannot be parsed.
  s.menu = {MenuEntry::item("open", "Mở Sorvane"),
            MenuEntry::separator(),
            MenuEntry::item("translate-selection", "Dịch văn bản đang chọn", "Shift+CmdOrCtrl+1"),
            MenuEntry::item("settings", "Cài đặt…", "CmdOrCtrl+,"),
            MenuEntry::item("install-update", "Restart to update (1.2_3)", "Nonsense+?"),
            MenuEntry::item("quit", "Thoát Sorvane", "CmdOrCtrl+Q")};
  s.on_menu = [&clicks](const std::string& id) { clicks.items.push_back(id); };
  s.on_icon = [&clicks](TrayIconEventKind kind) { clicks.icon.push_back(kind); };
  return s;
}

// The menu's item widgets in display order. GTK hands over the list cells but not the widgets, so
// the list alone is freed. The pointers are good while the menu keeps those items, which is why
// they are read again after set_menu().
std::vector<GtkWidget*> items_of(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
  g_list_free(children);
  return out;
}

// One com.canonical.dbusmenu GetLayout call on our own bus name; none when
// it fails.
GVariant* get_layout(GDBusConnection* bus, const char* path) {
  // The call is asynchronous because this same process answers it: a blocking call would hold up
  // the main loop that serves the menu.
  GVariant* reply = nullptr;
  // Ends the wait instead of `reply`, which stays null when the call fails.
  bool done = false;
  struct Call {
    GVariant** reply;
    bool* done;
  } call{&reply, &done};
  // Parent 0 is the root, depth -1 asks for the whole tree, and the empty name list asks for all
  // properties. The reply is a revision followed by the root's id, properties and children.
  g_dbus_connection_call(
      bus, g_dbus_connection_get_unique_name(bus), path, "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        *c->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        *c->done = true;
      },
      &call);
  EXPECT_TRUE(test::pump_until([&] { return done; }));
  return reply;
}

// The menu as the indicator exports it (com.canonical.dbusmenu GetLayout on
// our own bus name): each labelled item's "shortcut" joined as "Mod+Key".
// The indicator exports its menu from the main loop after the icon is made,
// so the first calls of a loaded machine can come before it.
std::map<std::string, std::string> exported_shortcuts(const char* path) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* reply = nullptr;
  // A failed call gives null and is tried again after 50 ms, until a layout arrives or pump_until
  // gives up.
  test::pump_until([&] {
    reply = get_layout(bus, path);
    if (!reply) test::pump_for(std::chrono::milliseconds(50));
    return reply != nullptr;
  });
  std::map<std::string, std::string> out;
  if (reply) {
    // Child 0 is the revision; the layout is child 1, and its own child 2 is the array of menu
    // items.
    GVariant* layout = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      // The children are an array of variants, so each has to be unwrapped before its properties
      // can be read.
      GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
      GVariant* props = g_variant_get_child_value(child, 1);
      const char* label = nullptr;
      // "&s" borrows the text from `props` without a copy. An item without a label is left out of
      // the map.
      if (!g_variant_lookup(props, "label", "&s", &label)) continue;
      std::string joined;
      // "shortcut" is a list of key combinations, of which the first is read: [["Control",
      // "Shift", "1"]] becomes "Control+Shift+1". A labelled item without one is entered with an
      // empty string.
      if (GVariant* shortcut = g_variant_lookup_value(props, "shortcut", G_VARIANT_TYPE("aas"))) {
        GVariant* first = g_variant_get_child_value(shortcut, 0);
        gsize n = 0;
        const char** keys = g_variant_get_strv(first, &n);
        for (gsize k = 0; k < n; ++k) joined += (k ? "+" : "") + std::string(keys[k]);
        // g_variant_get_strv allocates the array but not the strings in it, so the array alone is
        // freed.
        g_free(keys);
      }
      out[label] = joined;
    }
  }
  // ASSERT_TRUE would not compile here, as it returns without a value.
  EXPECT_TRUE(reply) << "no layout at " << path;
  return out;
}

TEST(Tray, MenuIsBuiltInOrderWithItsAccelerators) {
  auto& shell = *test::test_shell().shell;
  Clicks clicks;
  // The hyphen of this id becomes an underscore in the object path read further down, since D-Bus
  // path elements take only letters, digits and underscores.
  auto created = shell.create_tray(spec(clicks, "test-tray"));
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(shell.tray_by_id("test-tray"), *created);
  EXPECT_FALSE(shell.create_tray(spec(clicks, "test-tray")).ok()) << "two icons with one id";
  auto* tray = dynamic_cast<IndicatorTray*>(created->get());
  ASSERT_TRUE(tray);

  auto items = items_of(tray->menu_widget());
  ASSERT_EQ(items.size(), 6u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "Mở Sorvane");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[4])), "Restart to update (1.2_3)")
      << "an underscore was read as a mnemonic";
  // GTK keeps the accelerator on the item's child label, not on the item. A key of 0 means that
  // none is set.
  auto accel = [&](int i) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(items[i]))), &key, &mods);
    return std::pair<guint, GdkModifierType>(key, mods);
  };
  // CmdOrCtrl becomes Control here. The modifiers are a bit mask, so their order in the spec does
  // not matter.
  EXPECT_EQ(accel(2), (std::pair<guint, GdkModifierType>(
                          GDK_KEY_1, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK))));
  EXPECT_EQ(accel(3).first, static_cast<guint>(GDK_KEY_comma));
  EXPECT_EQ(accel(4).first, 0u) << "an accelerator that cannot be read is dropped";

  // Activated out of menu order, so that the recorded ids show each item sending its own id and
  // not its position.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  EXPECT_EQ(clicks.items, (std::vector<std::string>{"settings", "open"}));
  // A middle click opens the main window: it activates the first item.
  EXPECT_EQ(app_indicator_get_secondary_activate_target(tray->indicator()), items[0]);

  // What a panel reads over D-Bus carries the accelerators as "shortcut".
  auto shortcuts = exported_shortcuts("/org/ayatana/NotificationItem/test_tray/Menu");
  // The exported order is Control before Shift, although the spec wrote Shift first. Keys go by
  // their GDK names, hence "comma" and the small "q" below.
  EXPECT_EQ(shortcuts["Dịch văn bản đang chọn"], "Control+Shift+1");
  EXPECT_EQ(shortcuts["Cài đặt…"], "Control+comma");
  EXPECT_EQ(shortcuts["Thoát Sorvane"], "Control+q");
  EXPECT_EQ(shortcuts["Mở Sorvane"], "");
  EXPECT_EQ(shortcuts["Restart to update (1.2_3)"], "");

  ASSERT_TRUE((*created)->set_menu({MenuEntry::item("quit", "Quit Sorvane", "CmdOrCtrl+Q")}).ok());
  items = items_of(tray->menu_widget());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "Quit Sorvane");
  // The indicator has to point at the menu now in use, or the panel would go on showing the old
  // one.
  EXPECT_EQ(app_indicator_get_menu(tray->indicator()), GTK_MENU(tray->menu_widget()));
  // The new item still reports through the on_menu handler given at creation.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  EXPECT_EQ(clicks.items.back(), "quit");
}

}  // namespace
}  // namespace sv::platform::linux_desktop
