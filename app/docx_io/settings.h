// The Word layer's settings for one conversion, all in one place.
//
// Formatting options are not passed through every text write; writers set them around
// their work instead. They live in a Context that a conversion owns: every entry point
// that reads or writes documents (the driver's convert, the host operations) opens a
// ContextScope for its duration, which installs a fresh Context as the calling thread's
// current one and frees it at the end, pictures and all. Conversions on different
// threads therefore share nothing, and nothing of one conversion reaches the next.
//
// A thread with no scope installed (tests, benchmarks and tools that call the layer
// directly) uses a Context of its own that lives as long as the thread and is never
// shared with another thread.
//
// The pairs that must never outlive a write (active font, colour map, no-colour flag)
// are set through the scope guards below, which clear them on every exit path,
// failures included.
#pragma once

#include "opc/xml.h"
#include "util/zip.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qv::docx_io {

class Document;

// Run text (trimmed) -> colour value ("C00000"), as found in a source document.
using ColorMap = std::map<std::string, std::string>;

// A captured picture: its bytes (or, when set, `stored`: the Deflate stream its package
// stored, copied as it is once a save has checked it) and its lower-case extension without the dot.
struct StashedImage {
  std::string data;
  std::string ext;
  std::optional<zip::Stored> stored = std::nullopt;
};

struct Context {
  // Font forced onto the runs of every write; absent leaves fonts as they are.
  std::optional<std::string> active_font;
  // Colour for a written run whose whole trimmed text is a key.
  ColorMap color_map;
  // While on, the colour map is not applied.
  bool no_color = false;
  // Package that pictures are read from during capture; a Document clears it when it dies.
  const Document* img_src = nullptr;
  // Stash id ("qvimg7") -> picture, for the pictures captured in this conversion.
  std::map<std::string, StashedImage> img_stash;
  std::uint64_t img_seq = 0;
  // Fields that reach outside the document, stripped from captured answers since the
  // conversion last took the count.
  std::uint64_t stripped_fields = 0;
  // Last content-control id issued; the first new id is "800000001".
  std::uint64_t id_counter = 800000000;
  // While on, a capture marks pictures without reading them: an output read back to be
  // checked must not inflate its pictures or grow the stash.
  bool mark_images_only = false;
  // While on, a matter description is read whole, its links and press lines included.
  bool whole_descriptions = false;
  // Namespace prefixes of the written parts (Word and spreadsheet alike).
  xml::PrefixRegistry prefixes;
};

// Its earlier name.
using Settings = Context;

// The calling thread's current context.
Context& settings();

// Installs a fresh Context as the calling thread's current one for its lifetime (its
// prefix registry included) and frees it at the end. Scopes nest: the previous context
// returns when an inner one ends.
class ContextScope {
 public:
  ContextScope();
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  Context& context() { return ctx_; }

 private:
  Context ctx_;
  Context* prev_;
  xml::RegistryScope prefixes_;
};

// Sets the active font for its lifetime; clears it (absent) when it ends.
class ActiveFontScope {
 public:
  explicit ActiveFontScope(const std::string& font);
  ~ActiveFontScope();
  ActiveFontScope(const ActiveFontScope&) = delete;
  ActiveFontScope& operator=(const ActiveFontScope&) = delete;
};

// Installs a colour map for its lifetime; empties the map when it ends.
class ColorMapScope {
 public:
  explicit ColorMapScope(ColorMap m);
  ~ColorMapScope();
  ColorMapScope(const ColorMapScope&) = delete;
  ColorMapScope& operator=(const ColorMapScope&) = delete;
};

// Turns the no-colour flag on for its lifetime and restores the previous value, so scopes nest.
class NoColorCtx {
 public:
  NoColorCtx();
  ~NoColorCtx();
  NoColorCtx(const NoColorCtx&) = delete;
  NoColorCtx& operator=(const NoColorCtx&) = delete;

 private:
  bool prev_;
};

// Sets one of the flags above for its lifetime and restores the previous value.
class FlagScope {
 public:
  FlagScope(bool Context::*flag, bool on = true);
  ~FlagScope();
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool Context::*flag_;
  bool prev_;
};

}  // namespace qv::docx_io
