/*
 * Keeps a pointer to each thread's current context, and the setting guards change whatever
 * settings() returns at that moment. A guard must therefore end inside the context scope it began
 * in, or its destructor writes to another context.
 */
#include "docx_io/settings.h"

namespace qv::docx_io {

namespace {
thread_local Context* t_current = nullptr;
}  // namespace

Context& settings() {
  if (t_current) return *t_current;
  thread_local Context fallback;
  return fallback;
}

ContextScope::ContextScope() : prev_(t_current), prefixes_(ctx_.prefixes) { t_current = &ctx_; }
ContextScope::~ContextScope() { t_current = prev_; }

ActiveFontScope::ActiveFontScope(const std::string& font) { settings().active_font = font; }
// Clears instead of restoring, so an inner scope's end also ends an outer scope's font.
ActiveFontScope::~ActiveFontScope() { settings().active_font.reset(); }

ColorMapScope::ColorMapScope(ColorMap m) { settings().color_map = std::move(m); }
ColorMapScope::~ColorMapScope() { settings().color_map.clear(); }

NoColorCtx::NoColorCtx() : prev_(settings().no_color) { settings().no_color = true; }
NoColorCtx::~NoColorCtx() { settings().no_color = prev_; }

FlagScope::FlagScope(bool Context::*flag, bool on) : flag_(flag), prev_(settings().*flag) { settings().*flag = on; }
FlagScope::~FlagScope() { settings().*flag_ = prev_; }

}  // namespace qv::docx_io
