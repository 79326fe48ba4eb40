#pragma once
// One window of the application: a GtkWindow holding a WebKit web view that
// shows our page, with the page's end of the bridge. Every Window operation
// runs on the GTK thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "platform/invocation_gate.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/shell.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;
typedef struct _GVariant GVariant;

namespace sv::platform::linux_desktop {

class CaretRest;

// What every window shares: the loop, the application's handlers and the
// web view set-up.
struct WindowServices {
  GtkLoop* loop = nullptr;
  std::function<void(Window&, WindowEvent&)> window_event;
  // Every message the pages post goes through it.
  const InvocationGate* gate = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitSettings* web_settings = nullptr;
  CaretRest* caret_rest = nullptr;  // the text boxes' caret blinking
  bool automation = false;          // views driven by WebKitWebDriver (tests)
};

class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // Creates the hidden window and starts loading its page. `related` is an
  // existing view whose web process the new one shares (null for the first).
  static std::shared_ptr<WebWindow> create(const config::WindowConfig& config, WindowServices& services,
                                           WebKitWebView* related);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<Position> outer_position() override;
  Result<Size> outer_size() override;
  Status set_outer_position(Position p) override;
  Status set_logical_size(double width, double height) override;
  Status set_input_area(std::optional<RoundedArea> area) override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status set_theme(Theme theme) override;
  Status emit(std::string_view event, std::string_view payload_json) override;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }

  // Posts a channel message to the page that opened the channel; fails when
  // that page or the window is gone.
  Status post_channel_message(uint64_t page_generation, uint64_t channel_id, std::string json_text);

  // Signal handlers (GTK thread).
  void on_script_message(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* js_context);
  void on_load_committed();
  // The page is loaded, or the screen's compositing manager came or went:
  // a see-through window tells its page whether it can be see-through.
  void tell_compositing();
  void on_destroyed();
  void on_button(int button, double x_root, double y_root, uint32_t time, bool pressed);
  void on_key_press();
  bool on_delete();
  void on_focus(bool gained);
  void on_mapped();

 private:
  WebWindow(const config::WindowConfig& config, WindowServices& services);
  void build(WebKitWebView* related);
  // Runs `fn` on the GTK thread; fails when the window is gone.
  Status on_loop(const std::function<Status()>& fn);
  template <class T>
  Result<T> query(const std::function<Result<T>()>& fn);
  // Calls a function of the page's bridge (loop thread) with `args` (a
  // floating a{sv} GVariant); before the first page exists, the call waits.
  void call_page(const char* function_body, GVariant* args);
  void start_dragging();
  void toggle_maximize();
  // A key, a click or the focus in this window: its caret blinks again.
  void wake_caret();

  std::string label_;
  const config::WindowConfig& config_;
  WindowServices& services_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> gone_{false};
  // Grows at every new document; channels and early events are tied to it.
  std::atomic<uint64_t> page_generation_{0};
  std::vector<std::function<void()>> before_first_page_;
  std::optional<RoundedArea> input_area_;
  void apply_input_area();
  // A move asked for while the window was hidden, made again once it maps.
  std::optional<std::pair<int, int>> move_on_map_;
  struct Press {
    int button = 0;
    double x_root = 0, y_root = 0;
    uint32_t time = 0;
    bool held = false;
  } press_;
};

}  // namespace sv::platform::linux_desktop
