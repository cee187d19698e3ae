// Answer texts of the Chambers form, both ways: cutting free-text answers into model
// values and rendering model values as answer text. Pure string functions.
#pragma once

#include "model/model.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::chambers {

// Pieces that are never a jurisdiction (compared lower-cased).
extern const std::vector<std::string> JURIS_SKIP;
// Country names containing the word "and" that must not be cut there.
extern const std::vector<std::string> AND_COUNTRIES;
// Guidance phrases of the blank form (compared lower-cased).
extern const std::vector<std::string> BOILERPLATE;

// One line cut at , ; & and a stand-alone "and" outside parentheses; raw pieces.
std::vector<std::string> split_people_parts(std::string_view s);
// Person entries of an answer; a "(...)" piece rejoins the entry before it.
std::vector<std::string> split_people(std::string_view val);
// The cross-border answer as written, or "" when it says no more than yes/no/n/a.
std::string cross_text(std::string_view val);
// (cross-border flag, jurisdictions).
std::pair<bool, std::vector<std::string>> parse_cross(std::string_view val);
std::string format_cross(const model::Matter& m);
std::vector<std::string> split_firms(std::string_view val);
// "Law LLP – counsel" -> "Law LLP, counsel".
std::string firm_commas(std::string_view s);
// (start date or "", status).
std::pair<std::string, std::string> parse_status_dates(std::string_view val);
std::string format_dates_status(const model::Matter& m);
bool looks_boilerplate(std::string_view text);
bool real_matter(const model::Matter& m);
// "Y", "N" or "".
std::string yn_short(std::string_view v);

}  // namespace qv::chambers
