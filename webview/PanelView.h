#pragma once

#include "FileDrag.h"
#include "Options.h"
#include "Origin.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halden::webview {

// The panel page in a web view filling an XEmbed plug window. The view stays
// on the panel's origin: it opens no other windows, follows no link away, and
// saves only the files that the page itself makes, where the user chooses.
class PanelView {
  public:
    using Report = std::function<void(std::string_view)>;

    // `report` receives the protocol lines; `onUnembedded` runs when the plug
    // window is taken away from its embedder or destroyed.
    PanelView(const Options& options, Report report, std::function<void()> onUnembedded);
    ~PanelView();
    PanelView(const PanelView&) = delete;
    PanelView& operator=(const PanelView&) = delete;

    // Realises the plug, reports its window and starts loading the page.
    void start();
    // Loads the page afresh, as after its web process ended.
    void reload();
    // Takes the keyboard focus into the view, or hands it back to the window
    // that embeds the plug.
    void setFocus(bool focused);
    // Drags the file at `path` out of the view to another program, from the
    // press held in it; false when no drag started.
    bool dragFile(const std::string& path);

  private:
    static gboolean unembedded(GtkWidget*, GdkEvent*, gpointer self);
    static void destroyed(GtkWidget*, gpointer self);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self);
    static void webProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
    static gboolean contextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer self);
    static void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);

    std::string url_;
    PanelOrigin origin_;
    Report report_;
    std::function<void()> onUnembedded_;
    bool devTools_ = false;
    bool loadFailed_ = false;
    bool closing_ = false;
    WebKitWebContext* context_ = nullptr;
    GtkWidget* plug_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkCssProvider* plugStyle_ = nullptr;
    // The X window that had the keys before the view took them.
    unsigned long focusBefore_ = 0;
    std::unique_ptr<FileDrag> drag_;
};

} // namespace halden::webview
