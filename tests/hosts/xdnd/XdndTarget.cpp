// A program that takes files dropped on it over XDND, as a sequencer or a
// file manager would: a window that accepts "text/uri-list". For each drop it
// appends the dropped file's path to OUT and copies the file's bytes as they
// were at the drop to OUT.N (N counting from 1), then prints "dropped N".
// It prints "over" when a drag first moves over it.
//
//     korvo_xdnd_target OUT X Y WIDTH HEIGHT
//
// It prints "ready" once its window is shown and takes drops until killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string out;
int drops = 0;

bool copyFile(const char* from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream copy(to, std::ios::binary | std::ios::trunc);
    if (!in || !copy)
        return false;
    copy << in.rdbuf();
    return static_cast<bool>(copy);
}

void received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, gpointer) {
    gchar** uris = gtk_selection_data_get_uris(data);
    bool ok = uris != nullptr && uris[0] != nullptr;
    for (int i = 0; ok && uris[i] != nullptr; ++i) {
        gchar* path = g_filename_from_uri(uris[i], nullptr, nullptr);
        ok = path != nullptr;
        if (ok) {
            ++drops;
            std::ofstream paths(out, std::ios::app);
            paths << path << '\n';
            ok = static_cast<bool>(paths) && copyFile(path, out + "." + std::to_string(drops));
            std::printf("dropped %d\n", drops);
            std::fflush(stdout);
        }
        g_free(path);
    }
    g_strfreev(uris);
    gtk_drag_finish(context, ok, FALSE, time);
}

bool over = false;

gboolean moved(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer) {
    if (!over) {
        over = true;
        std::printf("over\n");
        std::fflush(stdout);
    }
    return FALSE; // the destination's default handling answers the source
}

void left(GtkWidget*, GdkDragContext*, guint, gpointer) { over = false; }

void shown(GtkWidget*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: korvo_xdnd_target OUT X Y WIDTH HEIGHT\n");
        return 2;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "korvo_xdnd_target: no display\n");
        return 1;
    }
    out = argv[1];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Drop target");
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[4]), std::atoi(argv[5]));
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    static const GtkTargetEntry uriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(received), nullptr);
    g_signal_connect(window, "drag-motion", G_CALLBACK(moved), nullptr);
    g_signal_connect(window, "drag-leave", G_CALLBACK(left), nullptr);
    g_signal_connect(window, "map", G_CALLBACK(shown), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
