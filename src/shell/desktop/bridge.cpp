// The page's message channels: "ferrule" carries commands to the dispatcher,
// "batch" several of them in the form web mode's POST /batch takes (its
// refresh, answered with digests), "shell" asks for the window's facilities.
// Each message is JSON text; each is answered through its Promise.
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "shell/desktop/gtk_shell.hpp"
#include "shell/desktop/reply.hpp"
#include "util/json_depth.hpp"

namespace shell::desktop {

namespace {

// Ordered, so that the arguments reach the dispatcher in the page's key order.
using json = nlohmann::ordered_json;

constexpr const char* NOT_OWN_PAGE = "messages are accepted only from the application's own page";

// The message's object, or the text saying why there is none.
util::Result<json> message_object(JSCValue* value) {
  if (!jsc_value_is_string(value)) return util::fail("the message must be JSON text");
  char* text = jsc_value_to_string(value);
  // The arguments are written out again for the dispatcher, recursively.
  const bool shallow = util::json_depth_within(text);
  json parsed = shallow ? json::parse(text, nullptr, false) : json();
  g_free(text);
  if (!shallow)
    return util::fail("the message nests deeper than " + std::to_string(util::MAX_JSON_DEPTH) +
                      " levels");
  if (!parsed.is_object()) return util::fail("the message is not the JSON text of an object");
  return parsed;
}

// The text value of `key`, or none when it is missing or not text.
std::optional<std::string> text_of(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string json_text(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  auto* pending = new PendingReply(reply, jsc_value_get_context(value));
  if (!showing_app_page(shell)) {
    pending->reject(NOT_OWN_PAGE);
    delete pending;
    return TRUE;
  }
  auto message = message_object(value);
  const auto cmd = message ? text_of(*message, "cmd") : std::nullopt;
  if (!cmd) {
    pending->reject(message ? "the message has no command name (\"cmd\" text)" : message.error());
    delete pending;
    return TRUE;
  }
  // Missing arguments are an empty object; anything else the dispatcher judges.
  const auto args = message->find("args");
  const std::string args_text =
      args == message->end() ? "{}" : args->dump(-1, ' ', false, json::error_handler_t::replace);
  try {
    shell.host->dispatch(*cmd, args_text, reply_to_page(pending));
  } catch (const std::exception&) {
    // Nothing may unwind through WebKit's C frames; a dispatcher that threw
    // before answering leaves this one call unanswered.
  }
  return TRUE;
}

// A batch's text is the body web mode's POST /batch takes; so is its answer.
gboolean on_batch(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  auto* pending = new PendingReply(reply, jsc_value_get_context(value));
  if (!showing_app_page(shell) || !jsc_value_is_string(value)) {
    pending->reject(showing_app_page(shell) ? "the message must be JSON text" : NOT_OWN_PAGE);
    delete pending;
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  const std::string batch = text;
  g_free(text);
  try {
    shell.services->batch(batch, reply_to_page(pending));
  } catch (const std::exception&) {
    // As for a single command: nothing may unwind through WebKit's C frames.
  }
  return TRUE;
}

// --- facilities ------------------------------------------------------------

struct FolderPick {
  PendingReply* pending;
  GtkFileChooserNative* dialog;
};

void on_folder_chosen(GtkNativeDialog*, gint response, gpointer data) {
  auto* pick = static_cast<FolderPick*>(data);
  std::string answer = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pick->dialog))) {
      answer = json_text(path);
      g_free(path);
    }
  }
  pick->pending->resolve(answer);
  delete pick->pending;
  g_object_unref(pick->dialog);
  delete pick;
}

void pick_folder(Shell& shell, const std::string& title, PendingReply* pending) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), shell.window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pick = new FolderPick{pending, dialog};
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_chosen), pick);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Starts moving the window from where the pointer is now, as a press on a
// title bar would.
void start_drag(Shell& shell) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(shell.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(shell.window, 1, x, y, gtk_get_current_event_time());
}

// Zoom factors the page can ask for; the page's own steps stay well inside.
constexpr double MIN_ZOOM = 0.25;
constexpr double MAX_ZOOM = 5.0;

// Answers one facility request; the reply is passed on only by pick_folder.
void run_facility(Shell& shell, const json& message, PendingReply* pending) {
  const auto op = text_of(message, "op");
  if (!op) return pending->reject("the message has no operation (\"op\" text)");
  if (*op == "version") return pending->resolve(json_text(shell.host->version));
  if (*op == "open_url") {
    const auto url = text_of(message, "url");
    if (!url) return pending->reject("open_url: \"url\" must be text");
    shell.services->open_url(*url);  // web links only; anything else opens nothing
    return pending->resolve("null");
  }
  if (*op == "zoom") {
    const auto f = message.find("factor");
    if (f == message.end() || !f->is_number() || !std::isfinite(f->get<double>()) ||
        f->get<double>() < MIN_ZOOM || f->get<double>() > MAX_ZOOM) {
      return pending->reject("zoom: \"factor\" must be a number from 0.25 to 5");
    }
    webkit_web_view_set_zoom_level(shell.view, f->get<double>());
    return pending->resolve("null");
  }
  if (*op == "drag") {
    start_drag(shell);
    return pending->resolve("null");
  }
  pending->reject("unknown operation \"" + *op + "\"");
}

gboolean on_facility(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                     gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  auto* pending = new PendingReply(reply, jsc_value_get_context(value));
  auto message = message_object(value);
  if (!showing_app_page(shell) || !message) {
    pending->reject(!message ? message.error() : NOT_OWN_PAGE);
    delete pending;
    return TRUE;
  }
  if (text_of(*message, "op") == "pick_folder") {
    const auto title = message->find("title");
    if (title == message->end() || title->is_null() || title->is_string()) {
      pick_folder(shell,
                  title != message->end() && title->is_string() ? title->get<std::string>() : "",
                  pending);  // answered when the dialog closes
      return TRUE;
    }
    pending->reject("pick_folder: \"title\" must be text");
  } else {
    run_facility(shell, *message, pending);
  }
  delete pending;
  return TRUE;
}

}  // namespace

void install_bridge(Shell& shell, WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ferrule",
                                                                         nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "batch", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "shell", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::ferrule", G_CALLBACK(on_command),
                   &shell);
  g_signal_connect(content, "script-message-with-reply-received::batch", G_CALLBACK(on_batch),
                   &shell);
  g_signal_connect(content, "script-message-with-reply-received::shell", G_CALLBACK(on_facility),
                   &shell);
}

}  // namespace shell::desktop
