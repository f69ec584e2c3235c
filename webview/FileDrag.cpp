/*
 * Offers one file as a drag from a GTK widget, driven by GTK's callbacks. start() checks the file
 * and the held button, stores the file's URI and begins the drag; dataWanted() hands out that URI
 * when it is asked for, and ended() resets the state so that another start() can succeed. The
 * signals and the redraw timer hold a plain pointer to this object, so the destructor has to
 * remove them.
 */
#include "FileDrag.h"

#include "Signals.h"

#include <cairo.h>

#include <utility>

namespace halden::webview {

FileDrag::FileDrag(GtkWidget* source) : source_(source) {
    g_signal_connect(source_, "drag-data-get", signalHandler(dataWanted), this);
    g_signal_connect(source_, "drag-end", signalHandler(ended), this);
}

FileDrag::~FileDrag() {
    if (redraw_ != 0)
        g_source_remove(redraw_);
    g_signal_handlers_disconnect_by_data(source_, this);
}

bool FileDrag::start(const std::string& path) {
    GdkWindow* window = gtk_widget_get_window(source_);
    // A second start during a drag is refused; it would replace the uri_ that dataWanted() still
    // hands out.
    if (dragging_ || window == nullptr || !g_path_is_absolute(path.c_str()) ||
        !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    int x = 0;
    int y = 0;
    GdkModifierType buttons{};
    gdk_window_get_device_position(window, pointer, &x, &y, &buttons);
    // The drag carries on a press. Held in another program, that program
    // keeps the pointer and the drag does not begin.
    if ((buttons & GDK_BUTTON1_MASK) == 0)
        return false;

    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr)
        return false;
    uri_ = uri;
    g_free(uri);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    // The 1 is the mouse button, the same one whose mask was tested above.
    GdkDragContext* context = gtk_drag_begin_with_coordinates(source_, targets, GDK_ACTION_COPY, 1, nullptr, x, y);
    gtk_target_list_unref(targets);
    dragging_ = context != nullptr;
    if (dragging_) {
        showIcon(context);
        // Every 40 ms, so about 25 times a second, until ended() or the destructor removes it.
        redraw_ = g_timeout_add(40, redrawSource, this);
    }
    return dragging_;
}

void FileDrag::showIcon(GdkDragContext* context) {
    // A label of its own: the drag looks the same whatever icon theme the
    // desktop has, or none.
    constexpr int width = 56;
    constexpr int height = 24;
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(icon);
    cairo_set_source_rgb(cr, 0.09, 0.11, 0.13);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.35, 0.85, 0.75);
    cairo_set_line_width(cr, 2.0);
    // A 2-pixel line is centred on its path, so an inset of 1 keeps the whole frame inside the
    // surface.
    cairo_rectangle(cr, 1.0, 1.0, width - 2.0, height - 2.0);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12.0);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, "MIDI", &extents);
    // The bearing is the gap between the pen and the ink. With a width of 32 and a bearing of 1
    // the pen starts at 11 and the ink spans 12 to 44, leaving 12 on each side.
    cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing,
                  (height - extents.height) / 2 - extents.y_bearing);
    cairo_show_text(cr, "MIDI");
    cairo_destroy(cr);
    // Puts the pointer at (28, 28) of the label: centred across it and 4 pixels below its lower
    // edge.
    cairo_surface_set_device_offset(icon, -width / 2.0, -height - 4.0);
    gtk_drag_set_icon_surface(context, icon);
    cairo_surface_destroy(icon);
}

void FileDrag::dataWanted(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    const auto& drag = *static_cast<FileDrag*>(self);
    gchar* uris[] = {const_cast<gchar*>(drag.uri_.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

gboolean FileDrag::redrawSource(gpointer self) {
    gtk_widget_queue_draw(static_cast<FileDrag*>(self)->source_);
    return G_SOURCE_CONTINUE;
}

void FileDrag::ended(GtkWidget* source, GdkDragContext*, gpointer self) {
    auto& drag = *static_cast<FileDrag*>(self);
    drag.dragging_ = false;
    // The id is zeroed as it is used, so the destructor does not remove the same timer again.
    if (drag.redraw_ != 0)
        g_source_remove(std::exchange(drag.redraw_, 0));
    gtk_widget_queue_draw(source);
}

} // namespace halden::webview
