// X errors about windows that no longer exist.
//
// Another program can destroy our windows without asking them to close
// (`xdotool windowclose`, a kill of the window). Requests already on their
// way about such a window then fail, and GDK ends the process on any X error
// it was not told to expect, before the window's destruction is even seen.
#pragma once

namespace vellora::shell {

// Lets errors about vanished windows and drawables pass (logged at debug
// level) and leaves every other X error to GDK. Call on the main thread once
// GTK has opened its display; does nothing on other backends or when called
// again.
void tolerate_vanished_window_errors();

}  // namespace vellora::shell
