#include "platform/linux/region_snip.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/linux/app_icon.hpp"

namespace sv::platform::linux_desktop {
namespace {

// The one overlay on screen; a second launch while it shows keeps it.
struct Overlay {
  SnipDone done;
  std::string hint;
  GdkPixbuf* screen = nullptr;  // the frozen screen, physical pixels
  int scale = 1;
  GtkWidget* window = nullptr;
  GdkSeat* grabbed = nullptr;
  bool dragging = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // logical
};
Overlay* g_overlay = nullptr;

GdkRectangle marked(const Overlay& o) {
  double left = std::min(o.x0, o.x1), top = std::min(o.y0, o.y1);
  return GdkRectangle{int(std::floor(left)), int(std::floor(top)), int(std::ceil(std::abs(o.x1 - o.x0))),
                      int(std::ceil(std::abs(o.y1 - o.y0)))};
}

RgbaImage crop(const Overlay& o, GdkRectangle r) {
  int width = gdk_pixbuf_get_width(o.screen), height = gdk_pixbuf_get_height(o.screen);
  int x = std::clamp(r.x * o.scale, 0, width), y = std::clamp(r.y * o.scale, 0, height);
  int w = std::clamp(r.width * o.scale, 0, width - x), h = std::clamp(r.height * o.scale, 0, height - y);
  RgbaImage image;
  image.width = uint32_t(w);
  image.height = uint32_t(h);
  image.pixels.resize(size_t(w) * size_t(h) * 4);
  const guchar* pixels = gdk_pixbuf_read_pixels(o.screen);
  int stride = gdk_pixbuf_get_rowstride(o.screen), channels = gdk_pixbuf_get_n_channels(o.screen);
  for (int row = 0; row < h; ++row) {
    const guchar* in = pixels + size_t(y + row) * stride + size_t(x) * channels;
    uint8_t* out = image.pixels.data() + size_t(row) * w * 4;
    for (int col = 0; col < w; ++col, in += channels, out += 4) {
      out[0] = in[0], out[1] = in[1], out[2] = in[2];
      out[3] = 255;
    }
  }
  return image;
}

void finish(std::optional<RgbaImage> image) {
  Overlay* o = g_overlay;
  if (!o) return;
  g_overlay = nullptr;
  if (o->grabbed) gdk_seat_ungrab(o->grabbed);
  gtk_widget_destroy(o->window);
  g_object_unref(o->screen);
  SnipDone done = std::move(o->done);
  delete o;
  if (done) done(std::move(image));
}

// A dark label at the top centre, until the drag starts.
void draw_hint(GtkWidget* widget, cairo_t* cr, const std::string& hint, int width) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, hint.c_str());
  PangoFontDescription* font = pango_font_description_from_string("Sans 13");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  int text_w = 0, text_h = 0;
  pango_layout_get_pixel_size(layout, &text_w, &text_h);
  const double pad_x = 16, pad_y = 9, top = 24, radius = 8;
  const double box_w = text_w + 2 * pad_x, box_h = text_h + 2 * pad_y;
  const double x = (width - box_w) / 2;
  rounded_rect(cr, x, top, box_w, box_h, radius);
  cairo_set_source_rgba(cr, 0.08, 0.09, 0.12, 0.85);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, x + pad_x, top + pad_y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
  Overlay* o = g_overlay;
  if (!o) return FALSE;
  cairo_save(cr);
  cairo_scale(cr, 1.0 / o->scale, 1.0 / o->scale);
  gdk_cairo_set_source_pixbuf(cr, o->screen, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  // Dim everything but the marked region, and outline it.
  int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  GdkRectangle r = marked(*o);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, 0, 0, w, h);
  if (o->dragging) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  if (o->dragging) {
    cairo_set_source_rgb(cr, 0.2, 0.6, 1.0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, std::max(0, r.width - 1), std::max(0, r.height - 1));
    cairo_stroke(cr);
  } else if (!o->hint.empty()) {
    draw_hint(widget, cr, o->hint, w);
  }
  return TRUE;
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  Overlay* o = g_overlay;
  if (!o || event->type != GDK_BUTTON_PRESS) return TRUE;
  if (event->button == 3) {
    finish(std::nullopt);
  } else if (event->button == 1) {
    o->dragging = true;
    o->x0 = o->x1 = event->x;
    o->y0 = o->y1 = event->y;
    gtk_widget_queue_draw(widget);
  }
  return TRUE;
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
  Overlay* o = g_overlay;
  if (!o || !o->dragging) return TRUE;
  o->x1 = event->x;
  o->y1 = event->y;
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer) {
  Overlay* o = g_overlay;
  if (!o || event->button != 1 || !o->dragging) return TRUE;
  o->x1 = event->x;
  o->y1 = event->y;
  o->dragging = false;
  GdkRectangle r = marked(*o);
  // A click without a drag marks nothing; the overlay stays for another try.
  if (r.width < 3 || r.height < 3) {
    gtk_widget_queue_draw(widget);
    return TRUE;
  }
  RgbaImage image = crop(*o, r);
  finish(std::move(image));
  return TRUE;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  if (event->keyval == GDK_KEY_Escape) finish(std::nullopt);
  return TRUE;
}

// Pointer and keyboard come to the overlay alone. An override-redirect
// window never gets the focus otherwise: without the keyboard grab Escape
// would go to the program in front. The grab fails while another client
// holds the keyboard (the shortcut's own grab lasts until its key is up, a
// held key repeats it), so it is tried again until it holds.
bool try_grab(Overlay& o) {
  GdkWindow* window = gtk_widget_get_window(o.window);
  if (!window) return false;
  GdkDisplay* display = gdk_window_get_display(window);
  GdkCursor* cross = gdk_cursor_new_from_name(display, "crosshair");
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, TRUE, cross, nullptr, nullptr, nullptr) ==
      GDK_GRAB_SUCCESS)
    o.grabbed = seat;
  if (cross) g_object_unref(cross);
  return o.grabbed != nullptr;
}

constexpr guint kGrabRetryMs = 30;

gboolean retry_grab(gpointer overlay) {
  // The overlay may have ended (or another begun) meanwhile.
  if (g_overlay != overlay || g_overlay->grabbed) return G_SOURCE_REMOVE;
  return try_grab(*g_overlay) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  Overlay* o = g_overlay;
  if (!o) return FALSE;
  if (!try_grab(*o)) g_timeout_add(kGrabRetryMs, retry_grab, o);
  return FALSE;
}

}  // namespace

Status start_region_snip(std::string hint, SnipDone done) {
  if (g_overlay) return ok();
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return err("no screen to mark a region on");
  int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!screen) return err("the screen cannot be read");

  auto* o = new Overlay;
  o->done = std::move(done);
  o->hint = std::move(hint);
  o->screen = screen;
  o->scale = std::max(1, gdk_pixbuf_get_width(screen) / std::max(1, width));
  o->window = gtk_window_new(GTK_WINDOW_POPUP);  // override-redirect: above everything, no decorations
  g_overlay = o;
  GtkWindow* window = GTK_WINDOW(o->window);
  gtk_window_move(window, 0, 0);
  gtk_window_set_default_size(window, width, height);
  gtk_widget_set_app_paintable(o->window, TRUE);
  gtk_widget_set_can_focus(o->window, TRUE);
  gtk_widget_add_events(o->window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(o->window, "draw", G_CALLBACK(on_draw), nullptr);
  g_signal_connect(o->window, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(o->window, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(o->window, "button-release-event", G_CALLBACK(on_release), nullptr);
  g_signal_connect(o->window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(o->window, "map-event", G_CALLBACK(on_map), nullptr);
  gtk_widget_show_all(o->window);
  return ok();
}

bool region_snip_showing() { return g_overlay != nullptr; }

}  // namespace sv::platform::linux_desktop
