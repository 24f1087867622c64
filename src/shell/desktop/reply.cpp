#include "shell/desktop/reply.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace shell::desktop {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void PendingReply::resolve(const std::string& json) {
  JSCValue* value = jsc_value_new_string(context_, json.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
}

void PendingReply::reject(const std::string& message) {
  webkit_script_message_reply_return_error_message(reply_, message.c_str());
}

namespace {

// A rejection's answer is a JSON string holding the message text.
std::string message_of(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : json;
}

void answer(PendingReply* pending, const app::Answer& a) {
  if (a.kind == app::Answer::Kind::ok) {
    pending->resolve(a.json);
  } else {
    pending->reject(message_of(a.json));
  }
  delete pending;
}

struct Delivery {
  PendingReply* pending;
  app::Answer answer;
};

gboolean deliver(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  answer(d->pending, d->answer);
  delete d;
  return G_SOURCE_REMOVE;
}

}  // namespace

app::Reply reply_to_page(PendingReply* pending) {
  return [pending](app::Answer a) {
    // The thread running the main loop owns its context; any other thread
    // (a background command's) must not touch WebKit and hands the answer over.
    if (g_main_context_is_owner(g_main_context_default())) {
      answer(pending, a);
    } else {
      g_idle_add(deliver, new Delivery{pending, std::move(a)});
    }
  };
}

}  // namespace shell::desktop
