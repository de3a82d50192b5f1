// The command channel: messages from the pages, the permission check, and the
// framework's own commands (events, file-open dialog, window actions, log).
#include <cstring>

#include "base/excerpt.h"
#include "platform/json/json.h"
#include "platform/shell/guard.h"
#include "platform/shell/permissions.h"
#include "platform/shell/runtime.h"

namespace vellora::shell {

namespace {

// These names are compared exactly in serve_framework_command; one that matches no branch there is
// answered as not found.
constexpr const char* kListen = "plugin:event|listen";
constexpr const char* kUnlisten = "plugin:event|unlisten";
constexpr const char* kOpenDialog = "plugin:dialog|open";
constexpr const char* kStartDragging = "plugin:window|start_dragging";
constexpr const char* kStartResizeDragging = "plugin:window|start_resize_dragging";
constexpr const char* kToggleMaximize = "plugin:window|toggle_maximize";
constexpr const char* kLog = "plugin:log|log";

// One pending reply: the page's promise and the JavaScript context to make
// the answer in. Answered on the main thread.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Takes its own reference on both objects, so an answer can be sent long after the message
  // signal has returned.
  Reply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Reply() {
    // The last reference may go on a task thread; WebKit objects are
    // released on the main loop.
    if (g_main_context_is_owner(nullptr)) {
      release(this->reply, this->context);
      return;
    }
    // This object is about to vanish, so the two pointers travel in a heap pair that the idle
    // callback deletes after releasing them.
    auto* pair = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply, context);
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* p = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data);
          release(p->first, p->second);
          delete p;
          // Run once; staying installed would release the same references again.
          return G_SOURCE_REMOVE;
        },
        pair);
  }
  static void release(WebKitScriptMessageReply* r, JSCContext* c) {
    webkit_script_message_reply_unref(r);
    g_object_unref(c);
  }
  // A copy would hold the same pointers without references of its own and release them twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // The page reads "1<json>" as success and "0<json>" as failure.
  void send(bool ok, const std::string& json) {
    // The prefix carries the outcome within a single string: send(true, "null") returns "1null".
    std::string text;
    text.reserve(json.size() + 1);
    text += ok ? '1' : '0';
    text += json;
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    // The reply does not take over our reference to the value, so drop it here.
    g_object_unref(value);
  }
};

std::string args_error(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string missing_key(std::string_view command, std::string_view key) {
  // The key appears twice in the result, once in the common prefix and once in the reason.
  return args_error(
      key, command,
      "command " + std::string(command) + " missing required key " + std::string(key));
}

std::optional<GdkWindowEdge> resize_edge(std::string_view name) {
  static constexpr std::pair<std::string_view, GdkWindowEdge> kEdges[] = {
      {"North", GDK_WINDOW_EDGE_NORTH}, {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"East", GDK_WINDOW_EDGE_EAST},   {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"South", GDK_WINDOW_EDGE_SOUTH}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
      {"West", GDK_WINDOW_EDGE_WEST},   {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
  };
  // The match is case-sensitive: "NorthEast" is found, "northeast" is not and the caller rejects
  // it.
  for (const auto& [edge_name, edge] : kEdges) {
    if (edge_name == name) return edge;
  }
  return std::nullopt;
}

// The press that started the drag, or the pointer now when none is known.
LastPress drag_origin(WindowHost& host) {
  if (host.last_press.known) return host.last_press;
  LastPress press;
  // Without a recorded press, assume the primary button. The time is GDK_CURRENT_TIME when no
  // event is being handled.
  press.button = 1;
  press.time = gtk_get_current_event_time();
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(host.window)));
  // If there is no seat or no pointer, the coordinates keep the defaults of LastPress.
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    gdk_device_get_position(pointer, nullptr, &press.x_root, &press.y_root);
  }
  return press;
}

}  // namespace

void Runtime::receive_message(WindowHost& host, JSCValue* message,
                              WebKitScriptMessageReply* script_reply) {
  // Shared, because the responder and any posted answer may both hold it; the last one to let go
  // releases the WebKit objects. Refusals before the responder exists are sent through it
  // directly.
  auto reply = std::make_shared<Reply>(script_reply, jsc_value_get_context(message));
  // Only our own pages may call: a page of any other origin never loads, but
  // check the document the call came from all the same.
  const char* page = host.alive() ? webkit_web_view_get_uri(host.view) : nullptr;
  // The slash closes the origin; without it, a longer origin that merely begins with the same text
  // would match too.
  std::string own_prefix = std::string(kOrigin) + "/";
  if (page == nullptr || std::strncmp(page, own_prefix.c_str(), own_prefix.size()) != 0) {
    reply->send(false, json::quote("calls are only accepted from the application's own pages"));
    return;
  }
  if (!jsc_value_is_string(message)) {
    reply->send(false, json::quote("invalid IPC message: expected a JSON text"));
    return;
  }
  gchar* raw = jsc_value_to_string(message);
  auto parsed = json::parse(raw);
  g_free(raw);
  // The order of the tests below matters: cmd is null when parsing failed, so it must not be
  // dereferenced before both have been checked.
  const json::Value* cmd = parsed ? parsed->find("cmd") : nullptr;
  if (!parsed || cmd == nullptr || !cmd->is_string()) {
    reply->send(false, json::quote("invalid IPC message: expected {cmd, args}"));
    return;
  }
  std::string command = cmd->as_string();
  json::Value args;
  // Args may be left out; the command then gets a default value and complains about the keys it
  // needs.
  if (const json::Value* a = parsed->find("args")) args = *a;

  // Held weakly, so that a command still at work does not keep the runtime alive. If the runtime
  // is gone by the time of the answer, the answer is dropped.
  auto self = weak_from_this();
  Responder responder(command, [self, reply](bool ok, std::string json) {
    auto runtime = self.lock();
    if (!runtime) return;
    // A command may finish on another thread, but the JavaScript value has to be made on the main
    // one. There the answer goes out at once; from elsewhere it is posted, and the posted task
    // keeps the reply alive.
    if (runtime->on_main_thread()) {
      reply->send(ok, json);
    } else {
      runtime->post([reply, ok, json = std::move(json)] { reply->send(ok, json); });
    }
  });

  // The permission check covers the framework's commands only. The others go to the application's
  // invoke hook, which gets the window's label and can decide for itself.
  if (is_framework_command(command)) {
    if (!context.permissions.allows(host.config.label, command)) {
      responder.reject(refusal_text(host.config.label, command));
      return;
    }
    serve_framework_command(host, command, args, std::move(responder));
    return;
  }
  // The command is copied, not moved, because the not-found text below still needs it.
  Invocation invocation{command, std::move(args), host.config.label, std::move(responder)};
  AppHandle app = handle();
  bool taken = false;
  // Taken stays false both without a hook and when the hook declines, and either way the page is
  // told that the command was not found. Once the hook returns true, answering is its task.
  if (!run_guarded("the command handler",
                   [&] { taken = hooks.invoke && hooks.invoke(app, invocation); })) {
    // Answers nothing when the handler answered before it threw.
    invocation.responder.reject(kInternalErrorText);
    return;
  }
  if (!taken) invocation.responder.reject("Command " + excerpt(command) + " not found");
}

void Runtime::serve_framework_command(WindowHost& host, const std::string& command,
                                      const json::Value& args, Responder responder) {
  // Owns the responder from here on. Each branch answers it before returning, except the file
  // dialog, which hands it to a callback. Both event commands share the checks and differ only in
  // the key that carries the id.
  if (command == kListen || command == kUnlisten) {
    const char* id_key = command == kListen ? "handler" : "eventId";
    const json::Value* event = args.find("event");
    const json::Value* id = args.find(id_key);
    if (event == nullptr) return responder.reject(missing_key(command, "event"));
    if (id == nullptr) return responder.reject(missing_key(command, id_key));
    auto name = json::read_string(*event);
    if (!name) return responder.reject(args_error("event", command, name.error().text()));
    auto number = json::read_u64(*id);
    if (!number) return responder.reject(args_error(id_key, command, number.error().text()));
    if (command == kListen) {
      host.listeners[*name].insert(*number);
    } else if (auto found = host.listeners.find(*name); found != host.listeners.end()) {
      found->second.erase(*number);
      // Drop the name along with its last id, so that no empty entries pile up. Removing an
      // unknown name or id is not an error; the page still gets null.
      if (found->second.empty()) host.listeners.erase(found);
    }
    return responder.resolve("null");
  }

  if (command == kStartDragging || command == kStartResizeDragging) {
    // Stays empty for a move; a resize either sets it or is rejected, so below it alone tells the
    // two apart.
    std::optional<GdkWindowEdge> edge;
    if (command == kStartResizeDragging) {
      const json::Value* value = args.find("value");
      if (value == nullptr) return responder.reject(missing_key(command, "value"));
      auto name = json::read_string(*value);
      if (!name) return responder.reject(args_error("value", command, name.error().text()));
      edge = resize_edge(*name);
      if (!edge) {
        return responder.reject(
            args_error("value", command, "unknown direction " + json::quote(excerpt(*name))));
      }
      // Asks the live window rather than the configuration, since it can have changed after
      // creation.
      if (!gtk_window_get_resizable(host.window))
        return responder.reject("the window is not resizable");
    }
    LastPress press = drag_origin(host);
    if (edge) {
      gtk_window_begin_resize_drag(host.window, *edge, static_cast<gint>(press.button),
                                   press.x_root, press.y_root, press.time);
    } else {
      gtk_window_begin_move_drag(host.window, static_cast<gint>(press.button), press.x_root,
                                 press.y_root, press.time);
    }
    return responder.resolve("null");
  }

  if (command == kToggleMaximize) {
    // A window that may not be maximized is left alone, yet the page still gets a success. The
    // current state is read from GTK, so a change made through the window manager counts as well.
    if (host.config.maximizable && host.config.resizable) {
      if (gtk_window_is_maximized(host.window)) {
        gtk_window_unmaximize(host.window);
      } else {
        gtk_window_maximize(host.window);
      }
    }
    return responder.resolve("null");
  }

  if (command == kLog) {
    PageLogRecord record;
    if (const json::Value* level = args.find("level")) {
      auto n = json::read_u32(*level);
      // n is empty when the value is not a fitting number, and then its own error is reported; 0
      // or 6 parses but gets the range text. Without a level, the record keeps its default.
      if (!n || *n < 1 || *n > 5) {
        return responder.reject(args_error(
            "level", command, n ? "invalid value: level must be 1 to 5" : n.error().text()));
      }
      record.level = static_cast<int>(*n);
    }
    if (const json::Value* message = args.find("message")) {
      auto text = json::read_string(*message);
      if (!text) return responder.reject(args_error("message", command, text.error().text()));
      record.message = std::move(*text);
    } else {
      return responder.reject(missing_key(command, "message"));
    }
    if (const json::Value* location = args.find("location")) {
      // The location is optional, and one of another type is ignored, not rejected.
      if (location->is_string()) record.location = location->as_string();
    }
    if (hooks.page_log) {
      // The outcome is not looked at: the page gets null even if the handler throws.
      run_guarded("the page log handler", [&] { hooks.page_log(host.config.label, record); });
    }
    return responder.resolve("null");
  }

  // Without the dialog service this branch is skipped, and the command ends in the not-found
  // answer at the bottom.
  if (command == kOpenDialog && services.dialogs) {
    FileOpenOptions options;
    // A null counts as absent here and for filters. Any other wrong type is rejected, whereas a
    // title that is not a string is ignored.
    if (const json::Value* multiple = args.find("multiple"); multiple && !multiple->is_null()) {
      auto flag = json::read_bool(*multiple);
      if (!flag) return responder.reject(args_error("multiple", command, flag.error().text()));
      options.multiple = *flag;
    }
    if (const json::Value* title = args.find("title"); title && title->is_string())
      options.title = title->as_string();
    if (const json::Value* filters = args.find("filters"); filters && !filters->is_null()) {
      if (!filters->is_array()) {
        return responder.reject(
            args_error("filters", command, json::invalid_type(*filters, "a sequence").text()));
      }
      for (const json::Value& f : filters->as_array()) {
        FileFilter filter;
        const json::Value* name = f.find("name");
        const json::Value* extensions = f.find("extensions");
        if (name == nullptr || !name->is_string() || extensions == nullptr ||
            !extensions->is_array()) {
          return responder.reject(
              args_error("filters", command, "each filter needs a name and a list of extensions"));
        }
        filter.name = name->as_string();
        for (const json::Value& e : extensions->as_array()) {
          // Entries that are not strings are skipped, so a filter can end up with fewer extensions
          // than the page listed.
          if (e.is_string()) filter.extensions.push_back(e.as_string());
        }
        options.filters.push_back(std::move(filter));
      }
    }
    // std::function needs a copyable callable. Sharing the responder keeps the lambda copyable
    // while there is still just one responder to answer.
    auto shared = std::make_shared<Responder>(std::move(responder));
    // Copied out, because options is gone by the time the user answers.
    bool multiple = options.multiple;
    open_file_dialog(options, host.window, [shared, multiple](FileOpenResult result) {
      // Cancelled or empty gives null. Otherwise the shape follows the request, not the number of
      // files: one path gives a plain string without multiple, but an array of one with it.
      if (!result || result->empty()) return shared->resolve("null");
      if (!multiple) return shared->resolve(json::quote(result->front()));
      json::Array list;
      for (auto& p : *result) list.emplace_back(std::move(p));
      shared->resolve(json::to_compact(json::Value(std::move(list))));
    });
    return;
  }

  responder.reject("Command " + excerpt(command) + " not found");
}

}  // namespace vellora::shell
