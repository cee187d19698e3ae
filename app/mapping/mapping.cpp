/*
 * Holds the fixed texts about converting between the Chambers and Legal 500 forms, and works out
 * which notes a given conversion needs. The tables are constant data; `unmapped_notes` reads the
 * filled model, tests it with the small helpers below and collects a sentence for each kind of
 * content that is dropped, moved or needs checking. It changes nothing in the model and keeps no
 * state, so the notes depend on its arguments alone.
 */
#include "mapping/mapping.h"

namespace qv::mapping {

// Keys have the form source->target, and the `_ref` suffix on both sides marks the referee forms.
// A lookup has to match the spelling exactly.
const std::map<std::string, std::string> DIRECTION_LABEL = {
    {"legal500->chambers", "Legal 500  →  Chambers"},
    {"chambers->legal500", "Chambers  →  Legal 500"},
    {"chambers_ref->legal500_ref", "Chambers referees  →  Legal 500 referees"},
    {"legal500_ref->chambers_ref", "Legal 500 referees  →  Chambers referees"},
};

// The size is part of the type: adding a row means raising 15, and removing one without lowering
// it would leave an empty entry at the end.
const std::array<FieldMapEntry, 15> FIELD_MAP = {{
    {"Firm name", "A1", "input_firm_name"},
    {"Practice area", "A2", "dropdown/input_practice_area"},
    {"Jurisdiction", "A3", "input_country"},
    {"Contact person", "A4", "table_contact_details"},
    {"Department name", "B1", "input_team_name"},
    {"Number of partners", "B2", "input_num_partners"},
    {"Other lawyers", "B3", "input_num_non_partners"},
    {"Department heads", "Head or Heads", "table_heads"},
    {"What the department is known for", "B10", "input_practice_differentiator"},
    {"Rankings feedback", "C2", "input_rankings_feedback"},
    {"Personnel changes", "B8", "table_significant_arrivals"},
    {"Publishable clients", "D0", "table_publishable_clients"},
    {"Confidential clients", "E0", "table_non_publishable_clients"},
    {"Publishable matters (D1–D9)", "D1–D9 ×10", "publishable matter ×N"},
    {"Confidential matters (E1–E9)", "E1–E9 ×10", "non-publishable matter ×N"},
}};

namespace {

// Stops at the first match, publishable matters before confidential ones, and gives false when
// both lists are empty. Looping over pointers avoids copying the lists, and `pred` is called on
// matters from both.
template <typename F>
bool any_matter(const model::Model& m, F&& pred) {
  for (const auto* list : {&m.matters_publishable, &m.matters_confidential})
    for (const auto& mt : *list)
      if (pred(mt)) return true;
  return false;
}

bool has_lawyers(const model::Model& m) {
  const auto& l = m.lawyers;
  return !l.leading_individuals.empty() || !l.next_gen.empty() || !l.rising_stars.empty();
}

// An absent value and an empty string count the same: neither is content worth a note.
bool nonempty(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

// `target_format` is the form being written, so each branch reports on content of the other form.
// Any value except "chambers" and "legal500" gives an empty list. A note appears at most once,
// however many matters or hires trigger it: three matters with an industry still give one line.
// `lawyers_assigned` matters only for "legal500".
std::vector<std::string> unmapped_notes(const model::Model& m, const std::string& target_format,
                                        bool lawyers_assigned) {
  std::vector<std::string> notes;
  if (target_format == "chambers") {
    if (any_matter(m, [](const auto& mt) { return !mt.industry.empty(); }))
      notes.emplace_back("Matter industry — no equivalent field in Chambers; skipped.");
    if (any_matter(m, [](const auto& mt) { return !mt.other_info.empty(); }))
      notes.emplace_back(
          "Press-coverage link(s) found in the Legal 500 matter description were moved to Chambers field D9 "
          "(“Other information … e.g. link to press coverage”).");
    if (has_lawyers(m))
      notes.emplace_back(
          "Lawyers (B9): “Partner Y/N” is set from the Legal 500 category (partners = Y, associates = N); "
          "“Ranked Y/N” is set from your choices in the pop-up — please verify.");
    if (!m.firm.contact.job.empty())
      notes.emplace_back("Contact job title — the Chambers contact field has no column for it; not transferred.");
    const auto& hires = m.department.hires_departures;
    // Position and date are tested separately over the whole list, so one hire with a position and
    // another with a date produce both notes.
    if (std::any_of(hires.begin(), hires.end(), [](const auto& h) { return nonempty(h.position); }))
      notes.emplace_back(
          "Hires/departures “Position” — no equivalent column in the Chambers table; not transferred.");
    if (std::any_of(hires.begin(), hires.end(), [](const auto& h) { return nonempty(h.date); }))
      notes.emplace_back("Hires/departures “Date” — no equivalent column in the Chambers table; not transferred.");
    // The answer can be present as plain text or as rich content; testing just one would miss an
    // answer held only in the other.
    if (!m.department.initiatives_innovation.empty() || model::has_rich(m.department.initiatives_innovation_rich))
      notes.emplace_back("“Initiatives and innovation” (Legal 500) — no equivalent field in Chambers; not transferred.");
  } else if (target_format == "legal500") {
    // The Chambers C2 answer is feedback on Chambers' own coverage: it does not belong in Legal 500's.
    if (!m.department.rankings_feedback.empty() || model::has_rich(m.department.rankings_feedback_rich))
      notes.emplace_back(
          "Feedback on the Chambers coverage (Chambers C2) — no equivalent field in Legal 500; not transferred.");
    if (any_matter(m, [](const auto& mt) { return !mt.other_info.empty(); }))
      notes.emplace_back(
          "“Other information about this matter” (Chambers D9) — no equivalent field in Legal 500; appended to "
          "the matter description.");
    // The note needs a status and neither date on the same matter. A status of "ongoing" with an
    // empty start and end triggers it; the same status with a start date does not.
    if (any_matter(m, [](const auto& mt) {
          return !mt.status.empty() && mt.start_date.empty() && mt.end_date.empty();
        }))
      notes.emplace_back(
          "Matter date/status (Chambers D8) — written to the Legal 500 End date field; check the start/end dates.");
    if (has_lawyers(m)) {
      // With lawyers present there is always one note here; the flag only selects its wording,
      // according to whether categories were assigned or everyone went to “Leading partners”.
      notes.emplace_back(
          lawyers_assigned
              ? "Lawyers: categories were assigned during conversion — please verify and add locations in Legal 500."
              : "Lawyers: all B9 lawyers were placed in “Leading partners” (Chambers has no Legal 500 tier). Move "
                "any to “Next-generation partners” / “Leading associates” manually, and add locations.");
    }
  }
  return notes;
}

}  // namespace qv::mapping
