/*
 * Keeps one optional shared document per thread; rich values hold their own reference to it, so
 * they stay valid after the arena ends.
 */
#include "docx_io/rich_text.h"

namespace qv::docx_io {

namespace {
thread_local std::shared_ptr<pugi::xml_document> open_arena;
}  // namespace

std::shared_ptr<pugi::xml_document> rich_holder() {
  return open_arena ? open_arena : std::make_shared<pugi::xml_document>();
}

RichArena::RichArena() : prev_(std::move(open_arena)) { open_arena = std::make_shared<pugi::xml_document>(); }
RichArena::~RichArena() { open_arena = std::move(prev_); }

}  // namespace qv::docx_io
