// The bridge between the page and the host, the same on every platform but for how a
// message is posted and how a script is run in the page.
#pragma once

#include "api/api.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::main_web {

// One call of the page: window.quorvane.call(method, ...args).
struct PageCall {
  long id = 0;
  std::string method;
  api::json args;
};

// The call in a message from the page, or nullopt for anything else (the "ready" note included).
inline std::optional<PageCall> parse_page_call(const api::json& msg) {
  if (!msg.is_object() || !msg.contains("id") || !msg["id"].is_number_integer() || !msg.contains("method") ||
      !msg["method"].is_string())
    return std::nullopt;
  return PageCall{msg["id"].get<long>(), msg["method"].get<std::string>(),
                  msg.contains("args") ? msg["args"] : api::json::array()};
}

// Runs the call (on the worker) and returns the script that settles the page's promise.
inline std::string answer_page_call(api::Api& api, const PageCall& call) {
  bool ok = true;
  api::json out;
  try {
    out = api.call(call.method, call.args);
  } catch (const std::exception& e) {
    ok = false;
    out = e.what();
  }
  return "window.__quorvane_settle(" + std::to_string(call.id) + "," + (ok ? "true" : "false") + "," +
         out.dump(-1, ' ', true, api::json::error_handler_t::replace) + ");";
}

// Defines window.quorvane.call(method, ...args) -> Promise before the page's own scripts.
// `post_message` is the platform's call that hands one string to the host, e.g.
// "window.webkit.messageHandlers.quorvane.postMessage".
inline std::string bridge_script(std::string_view post_message) {
  std::string s = R"JS((() => {
  const pending = new Map();
  let next = 1;
  const post = (msg) => )JS";
  s.append(post_message);
  s += R"JS((JSON.stringify(msg));
  Object.defineProperty(window, '__quorvane_settle', {
    value: (id, ok, value) => {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(new Error(value));
    },
  });
  window.quorvane = Object.freeze({
    call: (method, ...args) => new Promise((resolve, reject) => {
      const id = next++;
      pending.set(id, { resolve, reject });
      post({ id, method, args });
    }),
    ready: (info) => post({ ready: info || {} }),
  });
})();)JS";
  return s;
}

}  // namespace qv::main_web
