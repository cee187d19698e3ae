// Tag vocabulary and value grammar shared by every Legal 500 reader and writer.
//
// The current form keeps each answer in a content control named by its w:tag; lists are
// repeating sections. A matter's people and other firms are one string each in the model
// but a row of three cells in both Legal 500 forms: the split/join pairs convert between
// the two. Every string function here is total: no input makes it fail.
#pragma once

#include "model/model.h"

#include "docx_io/element.h"
#include "util/text.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::legal500 {

// ---- simple fields: one control each, the first with the tag anywhere in the document

inline constexpr const char* TAG_FIRM_NAME = "input_firm_name";
inline constexpr const char* TAG_COUNTRY = "input_country";
inline constexpr const char* TAG_PRACTICE_DROPDOWN = "dropdown_practice_area";
inline constexpr const char* TAG_PRACTICE_TEXT = "input_practice_area";
inline constexpr const char* TAG_TEAM_NAME = "input_team_name";
inline constexpr const char* TAG_NUM_PARTNERS = "input_num_partners";
inline constexpr const char* TAG_NUM_NON_PARTNERS = "input_num_non_partners";
inline constexpr const char* TAG_DIFFERENTIATOR = "input_practice_differentiator";
inline constexpr const char* TAG_INITIATIVES = "input_initiatives_innovation";
inline constexpr const char* TAG_RANKINGS_FEEDBACK = "input_rankings_feedback";

// ---- table sections: repeating sections by their own tag, one table row per item

inline constexpr const char* TAG_CONTACT = "table_contact_details";
inline constexpr const char* TAG_HEADS = "table_heads";
inline constexpr const char* TAG_ARRIVALS = "table_significant_arrivals";
inline constexpr const char* TAG_CLIENTS_PUBLISHABLE = "table_publishable_clients";
inline constexpr const char* TAG_CLIENTS_CONFIDENTIAL = "table_non_publishable_clients";

inline const std::vector<std::string> CONTACT_KEYS = {"name", "job", "email", "phone"};
inline const std::vector<std::string> HEAD_KEYS = {"name", "location"};
inline const std::vector<std::string> HIRE_KEYS = {"name", "position", "change", "firm", "date"};
inline const std::vector<std::string> CLIENT_KEYS = {"name", "new"};

// ---- matter sections

inline constexpr const char* KIND_PUBLISHABLE = "publishable";
inline constexpr const char* KIND_CONFIDENTIAL = "non_publishable";

// The eleven tags of one work-highlight item of a kind.
struct MatterTags {
  std::string name, industry, description, value, cross, start, end, juris, lead, team, firms;
};
MatterTags matter_tags(std::string_view kind);

// ---- lawyer slots: field -> candidate tags, the first candidate present in the scope wins

struct SlotField {
  std::string field;  // "name", "location", "ranked_prev", "supporting"
  std::vector<std::string> tags;
};
using SlotMap = std::vector<SlotField>;

extern const std::vector<SlotMap> LEADING_FIXED;
extern const SlotMap LEADING_REPEAT;
extern const char* const LEADING_INNER;
extern const std::vector<SlotMap> NEXTGEN_FIXED;
extern const SlotMap NEXTGEN_REPEAT;
extern const char* const NEXTGEN_INNER;
extern const std::vector<SlotMap> RISING_FIXED;
extern const SlotMap RISING_REPEAT;
extern const char* const RISING_INNER;

// ---- vocabulary of the grammar

extern const std::vector<std::string> FIRM_ROLE_WORDS;
extern const std::vector<std::string> PRACTICE_KW;
extern const std::vector<std::string> PRACTICE_ABBR;
// The characters that separate list entries.
extern const char* const PERSON_TRAIL;

const text::Regex& firm_role_start_re();
const text::Regex& firm_advised_re();
const text::Regex& spaced_dash_re();
const text::Regex& person_title_re();
const text::Regex& matter_hdr_re();
const text::Regex& matter_label_re();
const text::Regex& matter_num_re();
const text::Regex& matter_title_re();

// ---- firm entries ("Law LLP – counsel to the lenders")

// First match of `re` that starts outside parentheses.
std::optional<text::Match> depth0(std::string_view text, const text::Regex& re);
bool looks_like_role(std::string_view text);
// (role details, advising party) of what follows the firm name.
std::pair<std::string, std::string> route_firm_rest(std::string_view rest);
// {firm name, role details, advising}.
std::array<std::string, 3> split_firm(std::string_view entry);
// Cells: firm name, role details, advising; missing cells count as empty.
std::string join_firm(const std::vector<std::string>& cells);

// ---- person entries ("Ann Lee (Tax, London)")

std::string norm_abbr(std::string_view text);
bool is_practice(std::string_view part);
bool is_title(std::string_view part);
std::string strip_entry_end(std::string_view text);
// {name, office, practice area}; job titles are dropped.
std::array<std::string, 3> split_person(std::string_view entry);
// Cells: name, office, practice area; missing cells count as empty.
std::string join_person(const std::vector<std::string>& cells);

// ---- cross-border answers

// "Yes – France, Germany" -> "France, Germany"; a bare "Yes" -> "".
std::string strip_cross_marker(std::string_view text);

// ---- matter header ("Publishable matter 3: Refinancing")

// The item's first table row in document order (the item itself when it is a row); null when none.
docx_io::Node first_row(docx_io::Node item);
// First cell of the first table of a matter item when it reads as a matter header; null otherwise.
docx_io::Node matter_header_cell(docx_io::Node item);
// Digits after the label, or "".
std::string read_matter_number(std::string_view header_text);
// Title after the label (and number) and its separator, or "".
std::string read_matter_title_text(std::string_view header_text);
// The label as the cell spells it ("Non-publishable matter"), or "".
std::string matter_header_label(std::string_view header_text);
// Label, number and, when there is one, ": " and the title.
std::string format_matter_header(std::string_view label, std::string_view number, std::string_view title);

// An arrivals/departures row (name, position, change, firm, date) as the model's record.
inline model::Hire hire_from_row(std::vector<std::string>& r) {
  model::Hire h;
  h.name = std::move(r[0]);
  h.position = std::move(r[1]);
  h.change = std::move(r[2]);
  h.firm = std::move(r[3]);
  h.date = std::move(r[4]);
  return h;
}

}  // namespace qv::legal500
