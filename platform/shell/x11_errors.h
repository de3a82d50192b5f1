// X errors about windows that no longer exist.
//
// Another program can destroy our windows without asking them to close
// (`xdotool windowclose`, a kill of the window). Requests already on their
// way about such a window then fail, and GDK ends the process on any X error
// it was not told to expect, before the window's destruction is even seen.
#pragma once

#include <gtk/gtk.h>

namespace vellora::shell {

// Lets errors about vanished windows, drawables and their render pictures
// pass (logged at debug level) and leaves every other X error to GDK. Call on the main thread once
// GTK has opened its display; does nothing on other backends or when called
// again.
void tolerate_vanished_window_errors();

// Lets the errors pass that GTK's teardown of `window` brings when another
// program destroyed it. Call once the window is realized; does nothing on
// other backends.
void tolerate_destruction_of(GtkWidget* window);

}  // namespace vellora::shell
