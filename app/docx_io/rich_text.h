// Formatted answers as Word paragraphs: the value type readers capture and writers place.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace qv::docx_io {

// The tree that new rich values keep their paragraphs in: the open RichArena's, else a
// fresh one.
std::shared_ptr<pugi::xml_document> rich_holder();

// While alive, every rich value created on this thread shares one holder. A reader makes
// hundreds of small rich values, and each holder of its own would cost a memory page.
class RichArena {
 public:
  RichArena();
  ~RichArena();
  RichArena(const RichArena&) = delete;
  RichArena& operator=(const RichArena&) = delete;

 private:
  std::shared_ptr<pugi::xml_document> prev_;
};

// Formatted paragraphs: detached copies of w:p elements owned by `holder`.
struct RichText {
  std::shared_ptr<pugi::xml_document> holder = rich_holder();
  std::vector<pugi::xml_node> paragraphs;
  bool empty() const { return paragraphs.empty(); }
};
// Absent by default; an empty list counts as absent (see has_rich).
using Rich = std::optional<RichText>;
inline bool has_rich(const Rich& r) { return r && !r->empty(); }

}  // namespace qv::docx_io
