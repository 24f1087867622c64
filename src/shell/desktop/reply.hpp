#pragma once
// Answering a page's message: a kept reply, answered on the user-interface
// thread whichever thread the answer comes from.
#include <webkit2/webkit2.h>

#include <string>

#include "command/dispatch.hpp"

namespace shell::desktop {

/// A reply the page waits for, with the script context its value is made in.
/// Owns a reference to both; `answer` gives them up.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply();

  /// Resolves the page's Promise with `json` as text (the page parses it, which
  /// keeps every key order) or rejects it with `message`.
  void resolve(const std::string& json);
  void reject(const std::string& message);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

/// An app::Reply that answers `pending` (taken over) with the command's answer:
/// at once on the user-interface thread, else handed to the main loop.
app::Reply reply_to_page(PendingReply* pending);

}  // namespace shell::desktop
