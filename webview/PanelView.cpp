#include "PanelView.h"

#include "SaveDialog.h"
#include "Signals.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace halden::webview {

namespace {

// The page process's memory limit for pressure, in MB: about twice what the
// panel takes after a long session of playing (200 MB), so that pressure is
// felt from 165 MB (conservative) and 350 MB (strict) on.
constexpr unsigned kPageMemoryLimitMB = 500;

GdkRGBA toRgba(Colour colour) { return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0}; }

std::string backgroundCss(Colour colour) {
    return "* { background-color: rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue) + "); }";
}

bool devToolsWanted() {
    const char* value = std::getenv("KORVO_WEBVIEW_DEVTOOLS");
    return value != nullptr && std::string_view(value) == "1";
}

const char* uriOf(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// The parent of `window`, 0 for the root or when it cannot be known.
Window parentOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree(children);
    return parent == root ? 0 : parent;
}

// The window on the root that holds `window`: the embedder's top level.
Window topLevelOf(Display* display, Window window) {
    for (Window parent = parentOf(display, window); parent != 0; parent = parentOf(display, window))
        window = parent;
    return window;
}

// Whether `window` is `ancestor` or inside it (the toolkit gives the focus
// to a window of its own inside the plug).
bool isWithin(Display* display, Window window, Window ancestor) {
    for (; window != 0; window = parentOf(display, window))
        if (window == ancestor)
            return true;
    return false;
}

} // namespace

PanelView::PanelView(const Options& options, Report report, std::function<void()> onUnembedded)
    : url_(options.url), origin_(options.port), report_(std::move(report)), onUnembedded_(std::move(onUnembedded)),
      devTools_(devToolsWanted()) {
    // Nothing the page does is kept on disk, and the panel is reached
    // directly, never through a proxy from the environment. The page
    // process keeps what clicks and presses leave behind until memory
    // pressure makes it let go; by default that is a share of the machine's
    // memory (up to 3 GB), so it is told to feel the pressure far sooner.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kPageMemoryLimitMB);
    // The conservative threshold must stay below the strict one, so the
    // strict one is raised first.
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.7);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.33);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                               "memory-pressure-settings", pressure, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(pressure);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context_),
                                                           WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_signal_connect(context_, "download-started", signalHandler(downloadStarted), this);

    plug_ = gtk_plug_new(0);
    plugStyle_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(plugStyle_, backgroundCss(options.background).c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(plug_), GTK_STYLE_PROVIDER(plugStyle_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(plug_, "delete-event", signalHandler(unembedded), this);
    g_signal_connect(plug_, "destroy", signalHandler(destroyed), this);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    const GdkRGBA background = toRgba(options.background);
    webkit_web_view_set_background_color(view_, &background);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, devTools_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // The panel is drawn on the processor: measured under software GL, the
    // composited path costs a core and a half while playing, against a
    // fraction of one for painting only what changed. The panel scrolls
    // nothing and uses neither WebGL nor a canvas.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);

    g_signal_connect(view_, "load-changed", signalHandler(loadChanged), this);
    g_signal_connect(view_, "load-failed", signalHandler(loadFailed), this);
    g_signal_connect(view_, "web-process-terminated", signalHandler(webProcessEnded), this);
    g_signal_connect(view_, "create", signalHandler(createWindow), this);
    g_signal_connect(view_, "decide-policy", signalHandler(decidePolicy), this);
    g_signal_connect(view_, "context-menu", signalHandler(contextMenu), this);
    gtk_container_add(GTK_CONTAINER(plug_), GTK_WIDGET(view_));
    drag_ = std::make_unique<FileDrag>(plug_);
}

PanelView::~PanelView() {
    closing_ = true;
    drag_.reset();
    if (plug_ != nullptr)
        gtk_widget_destroy(plug_);
    g_object_unref(plugStyle_);
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
}

void PanelView::start() {
    // Shown, the plug only marks itself as ready to map: the embedder maps
    // it, inside its own window.
    gtk_widget_show_all(plug_);
    // The keys the plug receives go to the view. Set before the plug is
    // embedded, this asks nothing of the embedder.
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    report_("plug " + std::to_string(gtk_plug_get_id(GTK_PLUG(plug_))));
    webkit_web_view_load_uri(view_, url_.c_str());
}

void PanelView::reload() {
    if (view_ != nullptr)
        webkit_web_view_load_uri(view_, url_.c_str());
}

void PanelView::setFocus(bool focused) {
    if (plug_ == nullptr)
        return;
    GdkWindow* window = gtk_widget_get_window(plug_);
    if (window == nullptr)
        return;
    GdkDisplay* display = gdk_window_get_display(window);
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    const Window plugWindow = GDK_WINDOW_XID(window);
    // The X input focus moves directly, as the embedder moves it when the
    // view is clicked: asking the embedder over XEmbed would leave it to a
    // host window that may keep the keys for itself.
    Window holder = None;
    int revert = 0;
    gdk_x11_display_error_trap_push(display);
    XGetInputFocus(xDisplay, &holder, &revert);
    const bool held = holder != None && holder != PointerRoot && isWithin(xDisplay, holder, plugWindow);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (focused) {
        if (!held)
            focusBefore_ = holder;
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(xDisplay, plugWindow, RevertToParent, CurrentTime);
        gdk_x11_display_error_trap_pop_ignored(display);
        return;
    }
    if (!held)
        return;
    // Back where the keys were: hosts often take them in a small window of
    // their own, and a top-level window would pass them on to the window
    // under the pointer, which may be this one.
    const Window before = std::exchange(focusBefore_, None);
    if (before != None && before != PointerRoot) {
        gdk_x11_display_error_trap_push(display);
        XSetInputFocus(xDisplay, before, RevertToParent, CurrentTime);
        XSync(xDisplay, False);
        if (gdk_x11_display_error_trap_pop(display) == 0)
            return;
    }
    const Window topLevel = topLevelOf(xDisplay, plugWindow);
    if (topLevel == plugWindow)
        return;
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(xDisplay, topLevel, RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
}

bool PanelView::dragFile(const std::string& path) { return drag_ != nullptr && drag_->start(path); }

gboolean PanelView::unembedded(GtkWidget*, GdkEvent*, gpointer self) {
    auto& panel = *static_cast<PanelView*>(self);
    if (!panel.closing_ && panel.onUnembedded_)
        panel.onUnembedded_();
    // The plug stays until the helper quits.
    return TRUE;
}

void PanelView::destroyed(GtkWidget*, gpointer self) {
    auto& panel = *static_cast<PanelView*>(self);
    panel.drag_.reset();
    panel.plug_ = nullptr;
    panel.view_ = nullptr;
    if (!panel.closing_ && panel.onUnembedded_)
        panel.onUnembedded_();
}

void PanelView::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto& panel = *static_cast<PanelView*>(self);
    if (event == WEBKIT_LOAD_STARTED)
        panel.loadFailed_ = false;
    if (event == WEBKIT_LOAD_FINISHED && !panel.loadFailed_)
        panel.report_("loaded");
}

gboolean PanelView::loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self) {
    auto& panel = *static_cast<PanelView*>(self);
    // Stopped by a newer load, kept by the policy from leaving the origin,
    // or turned into a download: nothing failed.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    panel.loadFailed_ = true;
    std::string line = "load failed ";
    for (const char* c = error->message; *c != '\0'; ++c)
        line += *c == '\n' || *c == '\r' ? ' ' : *c;
    panel.report_(line);
    // No error page: the embedding program says what went wrong.
    return TRUE;
}

void PanelView::webProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<PanelView*>(self)->report_("web process ended");
}

GtkWidget* PanelView::createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    std::fprintf(stderr, "korvo-webview: no new window for %s\n", uriOf(action));
    return nullptr;
}

gboolean PanelView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    const auto& panel = *static_cast<PanelView*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    const char* uri = uriOf(webkit_navigation_policy_decision_get_navigation_action(navigation));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && panel.origin_.contains(uri)) {
        webkit_policy_decision_use(decision);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && panel.origin_.ownsPageData(uri)) {
        // The page saves a file it made: <a download href="blob:...">.
        webkit_policy_decision_download(decision);
    } else {
        std::fprintf(stderr, "korvo-webview: the panel does not leave for %s\n", uri);
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

gboolean PanelView::contextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                gpointer self) {
    const auto& panel = *static_cast<PanelView*>(self);
    // A browser's menu (back, reload, open link) has no place in the panel;
    // text fields keep theirs for cutting and pasting.
    return panel.devTools_ || webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

void PanelView::downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    const auto& panel = *static_cast<PanelView*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (!panel.origin_.ownsPageData(uri)) {
        std::fprintf(stderr, "korvo-webview: not downloading %s\n", uri);
        webkit_download_cancel(download);
        return;
    }
    offerToSave(download, panel.plug_ != nullptr ? GTK_WINDOW(panel.plug_) : nullptr);
}

} // namespace halden::webview
