// The canonical submission model: one record shape that every reader fills and every
// writer consumes. Plain values are cleaned strings; `cross_border` is the one boolean.
#pragma once

#include "docx_io/rich_text.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace qv::model {

// Rich answers are Word paragraphs; the type lives with the Word layer that captures
// and places them.
using docx_io::has_rich;
using docx_io::Rich;
using docx_io::rich_holder;
using docx_io::RichArena;
using docx_io::RichText;

struct Contact {
  std::string name, job, email, phone;
};

struct Firm {
  std::string name, practice_area, jurisdiction;
  Contact contact;
};

// Keys that only some readers set are optional members.
struct Head {
  std::string name;
  std::optional<std::string> email, phone, location;
};

struct Hire {
  std::string name, change, firm;
  std::optional<std::string> position, date;
};

struct Department {
  std::string name, num_partners, num_other;
  std::string best_known_for;
  Rich best_known_for_rich;
  std::string initiatives_innovation;
  Rich initiatives_innovation_rich;
  std::string rankings_feedback;
  Rich rankings_feedback_rich;
  std::vector<Head> heads;
  std::vector<Hire> hires_departures;
};

struct Person {
  std::string name, location, ranked_prev, supporting;
  Rich supporting_rich;
  std::optional<std::string> ch_partner, ch_ranked, ch_leave;  // Chambers reader only
  std::optional<std::string> ranked;                           // driver, Chambers targets
  std::optional<std::string> tier_label;                       // "_tier_label", driver only
};

struct Lawyers {
  std::vector<Person> leading_individuals, next_gen, rising_stars;
};

struct Client {
  std::string name, new_;  // key "new"
};

struct Clients {
  std::vector<Client> publishable, confidential;
};

struct PressItem {
  std::string line, display, url;
};

struct Matter {
  std::string client_name, industry, title, number, description, value;
  bool cross_border = false;
  std::vector<std::string> jurisdictions;
  std::string cross_border_text;
  std::vector<std::string> lead_lawyer, other_team, other_firms;
  std::string start_date, end_date, status, other_info;
  std::vector<std::pair<std::string, std::string>> other_info_links;  // (display, url)
  Rich description_rich;
  // Chambers reader only:
  Rich client_name_rich;
  std::optional<std::vector<PressItem>> other_info_press;
};

struct Model {
  Firm firm;
  Department department;
  Lawyers lawyers;
  Clients clients;
  std::vector<Matter> matters_publishable, matters_confidential;
};

inline Model blank_canonical() { return Model{}; }
inline Matter blank_matter() { return Matter{}; }

// Placeholder texts (compared lower-cased) that `clean` turns into "".
extern const std::vector<std::string> PLACEHOLDERS;

// Trimmed value, or "" when it is a form placeholder.
std::string clean(std::string_view value);
// An answer that says there is nothing to give: "n/a", "na" or "none", in any case.
bool is_na(std::string_view value);
// "Yes", "No" or "".
std::string yesno(std::string_view value);
bool is_empty(const Model& m);
bool matter_has_content(const Matter& m);

// The matter's press citations: its own list, else one per link, the link's text (or URL)
// as both line and label.
std::vector<PressItem> press_items(const Matter& m);

// All lawyers as one list: leading, next-gen, rising stars, each in form order.
std::vector<const Person*> all_lawyers(const Model& m);

// JSON export in the model's own key names and order; a rich key is null when absent,
// else the list of its paragraphs' plain texts.
nlohmann::ordered_json to_json(const Model& m);
nlohmann::ordered_json to_json(const Matter& m);

}  // namespace qv::model
