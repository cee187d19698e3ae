// The page side of the bridge, the same on every platform but for how a message is posted:
// defines window.quorvane.call(method, ...args) -> Promise before the page's own scripts.
#pragma once

#include <string>
#include <string_view>

namespace qv::main_web {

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
