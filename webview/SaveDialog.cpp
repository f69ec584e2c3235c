/*
 * Answers a download's question about its destination with a file dialog that does not block the
 * main loop. decideDestination() shows the dialog and returns while the download waits.
 * responded() later finds the download through the dialog and either sets the destination or
 * cancels, so that the wait ends either way.
 */
#include "SaveDialog.h"

#include "Signals.h"

namespace halden::webview {

namespace {

const char* downloadFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The home folder stands in when no download folder is configured or the configured one does
    // not exist.
    return folder != nullptr && g_file_test(folder, G_FILE_TEST_IS_DIR) ? folder : g_get_home_dir();
}

void responded(GtkDialog* dialog, int response, gpointer) {
    auto* download = static_cast<WebKitDownload*>(g_object_get_data(G_OBJECT(dialog), "download"));
    if (response == GTK_RESPONSE_ACCEPT) {
        char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
        // The dialog has asked before replacing a file.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri);
        g_free(uri);
    } else {
        // Closing the window also arrives here, as a response other than ACCEPT.
        webkit_download_cancel(download);
    }
    // Comes last, because the dialog holds the reference that keeps `download` valid.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean decideDestination(WebKitDownload* download, char* suggestedName, gpointer parent) {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("Save File", static_cast<GtkWindow*>(parent), GTK_FILE_CHOOSER_ACTION_SAVE,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, downloadFolder());
    gtk_file_chooser_set_current_name(chooser, suggestedName != nullptr && *suggestedName != '\0' ? suggestedName
                                                                                                  : "Korvo file");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The dialog outlives this call, so it takes its own reference, released along with it.
    g_object_set_data_full(G_OBJECT(dialog), "download", g_object_ref(download), g_object_unref);
    g_signal_connect(dialog, "response", signalHandler(responded), nullptr);
    gtk_widget_show(dialog);
    // The download waits for webkit_download_set_destination or its cancel.
    return TRUE;
}

} // namespace

void offerToSave(WebKitDownload* download, GtkWindow* parent) {
    // `parent` is passed on without a reference and must stay valid until the signal has been
    // handled.
    g_signal_connect(download, "decide-destination", signalHandler(decideDestination), parent);
}

} // namespace halden::webview
