#pragma once

#include <gtk/gtk.h>

#include <string>

namespace halden::webview {

// Drags one file out of the helper's window to another program over XDND,
// as "text/uri-list", to be copied. The drag goes on from the press that is
// already held in the window: the helper owns that pointer, so it alone can
// carry the drag on to other windows.
class FileDrag {
  public:
    // `source` is the widget the drag comes from; it must outlive this.
    explicit FileDrag(GtkWidget* source);
    ~FileDrag();
    FileDrag(const FileDrag&) = delete;
    FileDrag& operator=(const FileDrag&) = delete;

    // Starts dragging the file at the absolute `path`. False, with no drag,
    // when the path is not an existing file or the first mouse button is not
    // held for this program.
    bool start(const std::string& path);

  private:
    static void showIcon(GdkDragContext* context);
    static gboolean redrawSource(gpointer self);
    static void dataWanted(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self);
    static void ended(GtkWidget*, GdkDragContext*, gpointer self);

    GtkWidget* source_;
    std::string uri_;
    bool dragging_ = false;
    guint redraw_ = 0;
};

} // namespace halden::webview
