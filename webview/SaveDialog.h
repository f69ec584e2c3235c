#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace halden::webview {

// Lets the user choose where a download from the page goes, with the name the
// page gave it, starting in the download folder. Cancelling the dialog cancels
// the download.
void offerToSave(WebKitDownload* download, GtkWindow* parent);

} // namespace halden::webview
