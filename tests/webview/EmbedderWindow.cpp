// The embedding side of the helper's tests: a window holding a GtkSocket,
// which speaks the same XEmbed protocol to the helper's plug as the program's
// XEmbedComponent does, above a text field that has the window's keyboard
// focus.
//
//     korvo-webview-embedder PLUG_WINDOW_ID WIDTH HEIGHT
//
// Prints "embedded" once the plug is in, and "plug removed" (then quits) when
// the helper's window leaves; quits on SIGTERM.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function> GCallback signalHandler(Function* function) {
    return reinterpret_cast<GCallback>(function);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void plugAdded(GtkSocket*, gpointer) { say("embedded"); }

gboolean plugRemoved(GtkSocket*, gpointer) {
    say("plug removed");
    gtk_main_quit();
    return FALSE;
}

gboolean terminated(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvo-webview-embedder PLUG_WINDOW_ID WIDTH HEIGHT\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    const auto plug = static_cast<Window>(std::strtoul(argv[1], nullptr, 10));
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "korvo-webview-embedder");
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* socket = gtk_socket_new();
    gtk_widget_set_size_request(socket, width, height);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), socket, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(socket, "plug-added", signalHandler(plugAdded), nullptr);
    g_signal_connect(socket, "plug-removed", signalHandler(plugRemoved), nullptr);
    g_signal_connect(window, "destroy", signalHandler(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGTERM, terminated, nullptr);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    gtk_socket_add_id(GTK_SOCKET(socket), plug);
    gtk_main();
    return 0;
}
