// Message and file-open dialogs, both without a nested main loop so that an
// exit asked for meanwhile ends the application's loop, not the dialog's.
#include "platform/shell/guard.h"
#include "platform/shell/runtime.h"

#ifdef VELLORA_AUTOMATION
#include <cstdlib>
#include <fstream>
#include <iterator>
#endif

namespace vellora::shell {

#ifdef VELLORA_AUTOMATION
namespace {

// Automation builds only: a WebDriver test cannot reach the native dialog, so when
// VELLORA_AUTOMATION_OPEN_FILE names a file, the dialog is not shown and that file's
// text is the chosen path (a final line break dropped; empty text means cancelled).
std::optional<FileOpenResult> scripted_file_choice() {
  // The outer optional tells whether a script is in force, the inner one whether a file was
  // chosen. A file that cannot be opened reads as empty text and so counts as cancelled.
  const char* answer_file = std::getenv("VELLORA_AUTOMATION_OPEN_FILE");
  if (answer_file == nullptr || *answer_file == '\0') return std::nullopt;
  std::ifstream in(answer_file, std::ios::binary);
  std::string path((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only one line break goes: a lone "\n" becomes empty, hence cancelled.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  // in_place makes the outer optional hold an absent result; a plain default would mean that the
  // real dialog should be shown.
  std::optional<FileOpenResult> choice(std::in_place);  // cancelled
  if (!path.empty()) *choice = std::vector<std::string>{path};
  return choice;
}

}  // namespace
#endif

void Runtime::show_message(const MessageDialog& dialog) {
  GtkMessageType type = dialog.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : dialog.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                              : GTK_MESSAGE_INFO;
  GtkWindow* parent = nullptr;
  // The first window in hosts_ that is alive, visible and decorated becomes the parent; with none,
  // the dialog stands alone.
  for (const auto& host : hosts_) {
    if (host->alive() && gtk_widget_get_visible(GTK_WIDGET(host->window)) &&
        host->config.decorations) {
      parent = host->window;
      break;
    }
  }
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* widget = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_OK, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  // Any response destroys the dialog. Nothing waits for it here: the function returns as soon as
  // the dialog is shown.
  g_signal_connect(widget, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(widget);
}

void Runtime::open_file_dialog(const FileOpenOptions& options, GtkWindow* parent,
                               std::function<void(FileOpenResult)> done) {
#ifdef VELLORA_AUTOMATION
  if (auto scripted = scripted_file_choice()) {
    // Goes through post instead of calling done directly, so the scripted answer is delivered as a
    // separate task.
    post([done = std::move(done), choice = std::move(*scripted)]() mutable {
      done(std::move(choice));
    });
    return;
  }
#endif
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), parent,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& extension : f.extensions) {
      std::string pattern = "*." + extension;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      // Patterns are case-sensitive; accept the upper-case spelling too.
      gchar* up = g_ascii_strup(extension.c_str(), -1);
      std::string upper = std::string("*.") + up;
      g_free(up);
      // An extension without lower-case letters, such as "001", gives the same pattern twice; add
      // it once.
      if (upper != pattern) gtk_file_filter_add_pattern(filter, upper.c_str());
    }
    // The chooser takes over the filter's floating reference, so there is nothing to release here.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  // A C signal handler carries only a pointer, so the callback moves to the heap. The closure's
  // destroy function below deletes it when the handler is disconnected, at the latest when the
  // chooser is finalized.
  auto* callback = new std::function<void(FileOpenResult)>(std::move(done));
  g_signal_connect_data(
      chooser, "response", as_callback(+[](GtkNativeDialog* native, gint response, gpointer data) {
        auto* finish = static_cast<std::function<void(FileOpenResult)>*>(data);
        FileOpenResult result;
        // Any other response, such as cancel or closing the dialog, leaves the result absent.
        if (response == GTK_RESPONSE_ACCEPT) {
          std::vector<std::string> chosen;
          // The caller owns both the list and its strings, so each string is freed in the loop and
          // the nodes after it.
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
          for (GSList* f = files; f != nullptr; f = f->next) {
            chosen.emplace_back(static_cast<const char*>(f->data));
            g_free(f->data);
          }
          g_slist_free(files);
          result = std::move(chosen);
        }
        // Move the callback out before running it, so that what it captured is released when this
        // handler returns and does not wait for the closure.
        auto run = std::move(*finish);
        *finish = nullptr;
        run_guarded("the file dialog's handler", [&] { run(std::move(result)); });
        // Gives back the reference from gtk_file_chooser_native_new. It has to come after the file
        // names are read.
        g_object_unref(native);
      }),
      callback,
      [](gpointer data, GClosure*) {
        delete static_cast<std::function<void(FileOpenResult)>*>(data);
      },
      GConnectFlags(0));
  // Modal only makes sense with a parent window to block.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace vellora::shell
