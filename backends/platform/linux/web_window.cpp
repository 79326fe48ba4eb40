/*
 * Owns a GTK window with one WebKit view and carries traffic between its page and the program.
 * Script messages from the page go to the gate with a source judged by the view's address; events
 * and channel messages go the other way as tasks posted to the loop, which end in call_page and
 * wait there until a first page has committed. Window operations run on the loop through query and
 * fail once the window is gone. A page generation, raised at each committed load, ties a channel
 * to the page that opened it.
 */
#include "platform/linux/web_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/linux/bridge_script.hpp"
#include "platform/linux/caret_rest.hpp"
#include "platform/linux/page_reply.hpp"
#include "platform/linux/page_server.hpp"
#include "platform/linux/web_window_signals.hpp"
#include "platform/linux/window_geometry.hpp"
#include "platform/linux/window_settings.hpp"

namespace sv::platform::linux_desktop {
namespace {

constexpr const char* kHandlerName = "sv";
constexpr std::string_view kPlatformName = "linux";

const Status kGone = err("the window is gone");

// Holds the window weakly, so a channel kept by long work does not keep the window alive; sending
// then reports that it is gone. The generation is that of the page that made the invocation.
class PageChannel final : public Channel {
 public:
  PageChannel(std::weak_ptr<WebWindow> window, uint64_t generation, uint64_t id)
      : window_(std::move(window)), generation_(generation), id_(id) {}
  Status send(std::string json_text) override {
    auto window = window_.lock();
    if (!window) return kGone;
    return window->post_channel_message(generation_, id_, std::move(json_text));
  }

 private:
  std::weak_ptr<WebWindow> window_;
  uint64_t generation_;
  uint64_t id_;
};

}  // namespace

// ---- creation ---------------------------------------------------------------

WebWindow::WebWindow(const config::WindowConfig& config, WindowServices& services)
    : label_(config.label), config_(config), services_(services) {}

std::shared_ptr<WebWindow> WebWindow::create(const config::WindowConfig& config, WindowServices& services,
                                             WebKitWebView* related) {
  std::shared_ptr<WebWindow> window(new WebWindow(config, services));
  // Runs once a shared pointer owns the object, because the signal callbacks it connects rely on
  // weak_from_this.
  window->build(related);
  return window;
}

WebWindow::~WebWindow() {
  if (window_) {
    // All handlers carry `this` and are cut before the widget is destroyed, or its last signals
    // would call into an object being torn down. The screen outlives the window, so its handler
    // would stay behind. When GTK destroyed the window first, on_destroyed has cleared the
    // pointers and nothing is left to do.
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) {
      g_signal_handlers_disconnect_by_data(view_, this);
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    }
    gtk_widget_destroy(window_);
  }
}

void WebWindow::build(WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = bridge_script(label_, kPlatformName);
  // Only top frames at these addresses get the bridge script, and they get it before their own
  // scripts run.
  const char* allow[] = {"sorvane-ui://app/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  connect_script_messages(content, this);

  // Each view keeps a content manager of its own, so a message tells which
  // window it came from; related views still share one web process.
  // A related view takes its web context from the view it is related to.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, related ? "related-view" : "web-context",
                                       related ? static_cast<gpointer>(related) : services_.web_context,
                                       "user-content-manager", content, "settings", services_.web_settings,
                                       "is-controlled-by-automation", services_.automation ? TRUE : FALSE,
                                       nullptr));
  // The view holds its own reference to the content manager.
  g_object_unref(content);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_config(window_, view_, config_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // Dropped files and links would otherwise navigate the view.
  gtk_drag_dest_unset(GTK_WIDGET(view_));

  // Connected before the load starts, so the first commit is not missed: call_page holds
  // everything back until then.
  connect_view_signals(view_, this);
  connect_window_signals(window_, this);

  webkit_web_view_load_uri(view_, page_address(config_.page).c_str());
}

// ---- signal handling --------------------------------------------------------

void WebWindow::on_destroyed() {
  // The widgets are going away by GTK's hand, so the pointers are dropped at once. The flag makes
  // later operations fail and posted tasks return without effect.
  gone_ = true;
  window_ = nullptr;
  view_ = nullptr;
}

void WebWindow::on_load_committed() {
  // The first commit finds 0 and releases the waiting calls. A reload goes from 1 to 2, has
  // nothing to release, and makes channels opened under 1 refuse their messages.
  uint64_t previous = page_generation_.fetch_add(1);
  if (previous == 0) {
    // Moved out before running, so the list being walked cannot change. The generation is already
    // 1, so a call made meanwhile goes straight to the page.
    auto waiting = std::move(before_first_page_);
    before_first_page_.clear();
    for (auto& call : waiting) call();
  }
}

void WebWindow::tell_compositing() {
  if (!config_.transparent || !window_) return;
  // The window's shape depends on compositing too, so it is set again before the page is told.
  apply_input_area();
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_));
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  // The page's functions take numbers, texts and dictionaries, no booleans.
  g_variant_builder_add(&b, "{sv}", "composited", g_variant_new_int32(composited ? 1 : 0));
  call_page("if (window.__SV__) window.__SV__._composited(composited);", g_variant_builder_end(&b));
}

void WebWindow::on_mapped() {
  // A hidden window's move can lose against the position GTK remembered
  // when it was hidden; once mapped, a move holds.
  if (!move_on_map_ || !window_) return;
  auto [x, y] = *move_on_map_;
  // Used once: later maps leave the window where it is.
  move_on_map_.reset();
  gtk_window_move(GTK_WINDOW(window_), x, y);
}

void WebWindow::on_button(int button, double x_root, double y_root, uint32_t time, bool pressed) {
  if (pressed) {
    // Kept for start_dragging, which the page asks for later, when GTK's event is past. A release
    // clears only `held`, and only for the button pressed last.
    press_ = Press{button, x_root, y_root, time, true};
    wake_caret();
  } else if (button == press_.button) {
    press_.held = false;
  }
}

void WebWindow::on_key_press() { wake_caret(); }

void WebWindow::wake_caret() {
  if (services_.caret_rest && view_) services_.caret_rest->wake(GTK_WIDGET(view_));
}

bool WebWindow::on_delete() {
  // The callback can set prevent_close to keep the window; without a callback it stays false and
  // the window may close.
  WindowEvent event{WindowEventKind::CloseRequested, false};
  if (services_.window_event) services_.window_event(*this, event);
  return event.prevent_close;
}

// The caret is woken or left first, then the program's callback hears of the change, and the page
// last, through a posted event.
void WebWindow::on_focus(bool gained) {
  if (gained)
    wake_caret();
  else if (services_.caret_rest && view_)
    services_.caret_rest->leave(GTK_WIDGET(view_));
  WindowEvent event{gained ? WindowEventKind::FocusGained : WindowEventKind::FocusLost, false};
  if (services_.window_event) services_.window_event(*this, event);
  (void)emit("sv://window-focus", gained ? "true" : "false");
}

void WebWindow::on_script_message(const std::string& text, WebKitScriptMessageReply* reply,
                                  JSCContext* js_context) {
  // The view, not the message, says where the invocation comes from.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  // A view without an address counts as foreign.
  PageSource source{label_,
                    uri && is_local_page(uri) ? config::PageOrigin::Local : config::PageOrigin::Foreign};
  std::weak_ptr<WebWindow> self = weak_from_this();
  uint64_t generation = page_generation_.load();
  // The generation is taken when the message arrives, so a channel opened later by the same
  // invocation still belongs to the page that asked, even if another has loaded by then.
  auto open_channel = [self, generation](const Json& value) -> Result<std::shared_ptr<Channel>> {
    auto id = channel_argument_id(value);
    if (!id) return err(id.error());
    return std::shared_ptr<Channel>(std::make_shared<PageChannel>(self, generation, *id));
  };
  WindowOperations operations{[this] { start_dragging(); }, [this] { toggle_maximize(); }};
  services_.gate->invoke_text(text, source, page_responder(*services_.loop, reply, js_context),
                              std::move(open_channel), operations);
}

void WebWindow::start_dragging() {
  // Only a left button still held can start a move. The request comes from the page and may arrive
  // after the release.
  if (!window_ || !press_.held || press_.button != 1) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), press_.button, static_cast<int>(press_.x_root),
                             static_cast<int>(press_.y_root), press_.time);
  // The window manager takes the pointer over and the release may never reach this window, so the
  // press counts as used up.
  press_.held = false;
}

void WebWindow::toggle_maximize() {
  // The popup and the bubble have a fixed size: maximizing them makes no
  // sense, even from a double click on their drag regions.
  if (!window_ || !config_.resizable) return;
  if (gtk_window_is_maximized(GTK_WINDOW(window_)))
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

// ---- to the page ------------------------------------------------------------

void WebWindow::call_page(const char* function_body, GVariant* args) {
  // Fresh arguments come with a floating reference. Sinking it keeps them alive while the call
  // waits, and the call releases them after it ran, even when the view is gone.
  g_variant_ref_sink(args);
  auto call = [this, body = std::string(function_body), args] {
    if (view_)
      webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, args, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    g_variant_unref(args);
  };
  // Until a page has committed there is no bridge to call, so calls wait and later run in the
  // order they came. The list has no lock: this runs on the loop thread only.
  if (page_generation_.load() == 0)
    before_first_page_.push_back(std::move(call));
  else
    call();
}

Status WebWindow::emit(std::string_view event, std::string_view payload_json) {
  // An early answer for the caller; the posted task checks again, since the window can go in
  // between. Success means the event was queued, not that the page received it.
  if (gone_) return kGone;
  std::string name = valid_text(std::string(event));
  // JSON.parse fails on an empty text, so an empty payload is sent as null.
  std::string payload = payload_json.empty() ? "null" : valid_text(std::string(payload_json));
  // A weak pointer, so a waiting task does not prolong the window's life.
  std::weak_ptr<WebWindow> self = weak_from_this();
  services_.loop->post([self, name = std::move(name), payload = std::move(payload)] {
    auto window = self.lock();
    if (!window || window->gone_) return;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    // The texts travel as arguments, not as part of the script, so quotes and line breaks in them
    // need no escaping.
    window->call_page("window.__SV__._event(name, JSON.parse(payload));", g_variant_builder_end(&b));
  });
  return ok();
}

Status WebWindow::post_channel_message(uint64_t page_generation, uint64_t channel_id, std::string json_text) {
  if (gone_) return kGone;
  // Checked here to tell the sender, and again in the task: a new page may commit while the
  // message waits, and the same channel id could mean something else there.
  if (page_generation != page_generation_.load()) return err("the page that opened the channel is gone");
  std::weak_ptr<WebWindow> self = weak_from_this();
  services_.loop->post([self, page_generation, channel_id, text = valid_text(std::move(json_text))] {
    auto window = self.lock();
    if (!window || window->gone_ || window->page_generation_.load() != page_generation) return;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // The script's numbers are doubles, which hold whole numbers exactly up to 2^53.
    g_variant_builder_add(&b, "{sv}", "id", g_variant_new_double(static_cast<double>(channel_id)));
    g_variant_builder_add(&b, "{sv}", "message", g_variant_new_string(text.c_str()));
    window->call_page("window.__SV__._channel(id, JSON.parse(message));", g_variant_builder_end(&b));
  });
  return ok();
}

// ---- window operations ------------------------------------------------------

template <class T>
Result<T> WebWindow::query(const std::function<Result<T>()>& fn) {
  // Stands as the answer when the window is gone. Otherwise `fn` runs on the loop thread, where
  // the widget pointers cannot change under it; the call waits for it, so the callers' lambdas may
  // capture by reference.
  Result<T> result = err("the window is gone");
  services_.loop->invoke_sync([&] {
    if (!gone_) result = fn();
  });
  return result;
}

Status WebWindow::on_loop(const std::function<Status()>& fn) { return query<void>(fn); }

Status WebWindow::show() {
  return on_loop([&] {
    gtk_widget_show(window_);
    return ok();
  });
}

Status WebWindow::hide() {
  return on_loop([&] {
    gtk_widget_hide(window_);
    return ok();
  });
}

Status WebWindow::unminimize() {
  return on_loop([&] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return ok();
  });
}

Status WebWindow::set_focus() {
  return on_loop([&]() -> Status {
    // A window set up not to take the focus is refused before it is presented, which would also
    // show it if hidden.
    if (!config_.focusable) return err("this window does not take the keyboard focus");
    gtk_window_present(GTK_WINDOW(window_));
    return ok();
  });
}

Result<bool> WebWindow::is_visible() {
  return query<bool>([&]() -> Result<bool> { return gtk_widget_get_visible(window_) != FALSE; });
}

Result<Position> WebWindow::outer_position() {
  return query<Position>([&]() -> Result<Position> { return window_position(window_); });
}

Result<Size> WebWindow::outer_size() {
  return query<Size>([&]() -> Result<Size> { return window_size(window_); });
}

Status WebWindow::set_outer_position(Position p) {
  return on_loop([&] {
    auto logical = move_window(window_, p);
    // A mapped window has moved already, and a position remembered earlier must not bring it back
    // at the next map. An unmapped one keeps the position for on_mapped to apply.
    if (gtk_widget_get_mapped(window_))
      move_on_map_.reset();
    else
      move_on_map_ = logical;
    return ok();
  });
}

Status WebWindow::set_logical_size(double width, double height) {
  // Written as a negation so that NaN fails as well. The upper bound keeps the rounded values well
  // within an int.
  if (!(width >= 1 && height >= 1 && width < 1e5 && height < 1e5)) return err("invalid window size");
  return on_loop([&] {
    int w = static_cast<int>(std::lround(width));
    int h = static_cast<int>(std::lround(height));
    // A window that cannot be resized takes its size from what its content asks for, so the view's
    // request has to change too; the resize below would not be enough.
    if (!config_.resizable) {
      gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
      // A hidden window takes its default size again when it maps: it
      // would grow back to the size it was made with.
      gtk_window_set_default_size(GTK_WINDOW(window_), w, h);
    }
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    return ok();
  });
}

Status WebWindow::set_input_area(std::optional<RoundedArea> area) {
  return on_loop([&] {
    // Kept so that tell_compositing can apply it again when compositing changes. No area means the
    // whole window takes input.
    input_area_ = area;
    apply_input_area();
    return ok();
  });
}

void WebWindow::apply_input_area() {
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_));
  // A null region removes a shape set earlier. Without a compositor the window stays a full
  // rectangle, and the area waits until there is one.
  if (!input_area_ || !composited) {
    gtk_widget_input_shape_combine_region(window_, nullptr);
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  cairo_region_t* region = rounded_region(*input_area_);
  gtk_widget_input_shape_combine_region(window_, region);
  // A window manager's frame takes the clicks its client's input shape
  // leaves out; it copies the bounding shape, which clips what the
  // compositor draws to the same area.
  gtk_widget_shape_combine_region(window_, region);
  // GTK keeps copies of the region, so this one is released here.
  cairo_region_destroy(region);
}

Result<double> WebWindow::scale_factor() {
  // GTK reports whole factors only, such as 1 or 2, so a fractional desktop scale does not show
  // here.
  return query<double>(
      [&]() -> Result<double> { return static_cast<double>(gtk_widget_get_scale_factor(window_)); });
}

Result<std::optional<Monitor>> WebWindow::current_monitor() {
  return query<std::optional<Monitor>>(
      [&]() -> Result<std::optional<Monitor>> { return window_monitor(window_); });
}

Status WebWindow::set_theme(Theme theme) {
  return on_loop([&] {
    // The preference is set without naming a window, so it is not limited to this one; still, the
    // call fails once this window is gone.
    set_dark_preference(theme);
    return ok();
  });
}

}  // namespace sv::platform::linux_desktop
