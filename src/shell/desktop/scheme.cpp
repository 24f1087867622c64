// The embedded page at ferrule://app/, and the policy that keeps the window on it.
#include <libsoup/soup.h>

#include <string>

#include "shell/desktop/gtk_shell.hpp"
#include "shell/link.hpp"
#include "shell/page_policy.hpp"

namespace shell::desktop {

namespace {

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GError* e = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// "text/html; charset=utf-8" → "text/html"
std::string media_type(std::string_view mime) {
  std::string_view type = mime.substr(0, mime.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return std::string(type);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const Shell& shell = *static_cast<const Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || link_kind(uri) != LinkKind::app) {
    refuse(request, G_IO_ERROR_PERMISSION_DENIED, "not an address of the application");
    return;
  }
  // The path as sent, still escaped: the page's files have plain ASCII names,
  // so an escaped or ".." path simply names no file.
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto asset = shell.host->asset(path.empty() ? std::string_view("index.html") : path);
  if (!asset) {
    refuse(request, G_IO_ERROR_NOT_FOUND, "no such file");
    return;
  }
  // The file lives as long as the process: the stream borrows it.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      asset->data.data(), static_cast<gssize>(asset->data.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->data.size()));
  webkit_uri_scheme_response_set_content_type(response, media_type(asset->mime).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(asset->mime).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(PAGE_CSP).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

const char* request_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
}

// Every navigation and new window is decided here (WebKit would allow what
// this leaves undecided): the app's pages load in place, web links go to the
// system's browser, everything else goes nowhere.
gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // only app pages get here
  const Shell& shell = *static_cast<const Shell*>(data);
  const char* uri = request_uri(decision);
  const LinkKind kind = uri != nullptr ? link_kind(uri) : LinkKind::other;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && kind == LinkKind::app) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (kind == LinkKind::web) shell.services->open_url(uri);
  return TRUE;
}

// A new web view is never made (window.open, target=_blank): the policy above
// has already sent web links to the browser.
GtkWidget* no_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void install_scheme(Shell& shell, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(APP_SCHEME).c_str(), serve, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(APP_SCHEME).c_str());
}

void install_navigation_policy(Shell& shell) {
  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decide), &shell);
  g_signal_connect(shell.view, "create", G_CALLBACK(no_new_view), &shell);
}

bool showing_app_page(const Shell& shell) {
  const char* uri = webkit_web_view_get_uri(shell.view);
  return uri != nullptr && link_kind(uri) == LinkKind::app;
}

}  // namespace shell::desktop
