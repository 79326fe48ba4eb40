// A small GTK program other tests select text in, copy from and read:
//   text_window [--view | --label] TITLE TEXT
// default: a focused entry with all its text selected (it owns PRIMARY);
// --view: a text view with all its text selected that does not take PRIMARY
//         (the copy shortcut is then the only way to its text);
// --label: the text in large print, for reading it off the screen.
// It prints "ready" once its window is mapped and focused.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

gboolean on_focus(GtkWidget*, GdkEvent*, gpointer) {
  static bool told = false;
  if (!told) {
    told = true;
    std::puts("ready");
    std::fflush(stdout);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* mode = "entry";
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
    mode = argv[1] + 2;
    first = 2;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: text_window [--view | --label] TITLE TEXT\n");
    return 2;
  }
  const char* title = argv[first];
  const char* text = argv[first + 1];

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 200);
  gtk_window_move(GTK_WINDOW(window), 100, 150);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), nullptr);

  GtkWidget* child = nullptr;
  if (std::strcmp(mode, "view") == 0) {
    child = gtk_text_view_new();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(child));
    gtk_text_buffer_set_text(buffer, text, -1);
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_widget_realize(child);
    gtk_text_buffer_remove_selection_clipboard(buffer,
                                               gtk_widget_get_clipboard(child, GDK_SELECTION_PRIMARY));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_select_range(buffer, &start, &end);
  } else if (std::strcmp(mode, "label") == 0) {
    child = gtk_label_new(nullptr);
    char* markup = g_markup_printf_escaped("<span font=\"DejaVu Sans 28\">%s</span>", text);
    gtk_label_set_markup(GTK_LABEL(child), markup);
    g_free(markup);
    gtk_container_add(GTK_CONTAINER(window), child);
  } else {
    child = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(child), text);
    gtk_container_add(GTK_CONTAINER(window), child);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(child);
  if (GTK_IS_ENTRY(child)) gtk_editable_select_region(GTK_EDITABLE(child), 0, -1);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
