/*
 * Reads the ad settings from JSON into a Config, strictly: a wrong type, an out-of-range number or
 * an unknown key rejects the whole document. load_config reads the file and hands its text to
 * parse_config, which parses it and passes the tree to read_config. There a Reader per JSON object
 * notes the keys asked for, so that finish() can refuse the rest. Problems inside the tree travel
 * as a thrown Fault, which parse_config turns into an error text and an empty result.
 */
#include "engine/adnet/ad_config.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace bh::engine::adnet {

// An id without an entry gets default_unit. The result refers into this Config, so it must not
// outlive it.
const UnitConfig& Config::unit(std::string_view ad_unit_id) const {
  auto it = units.find(ad_unit_id);
  return it == units.end() ? default_unit : it->second;
}

// Entries in units are full copies of the defaults made at reading time, so changing default_unit
// alone would not reach them.
void Config::set_fill_rate_everywhere(double fill) {
  default_unit.fill_rate = fill;
  for (auto& [id, u] : units) u.fill_rate = fill;
}

namespace {

using nlohmann::json;

// Not derived from std::exception, so a handler for that type would miss it; parse_config catches
// it by name.
struct Fault {
  std::string text;
};

// Walks one JSON object, checking each key once and refusing the ones nobody asked for.
class Reader {
 public:
  // Keeps a reference to the JSON, which must outlive the Reader. Throwing on a non-object here
  // lets the other methods look up keys without checking again.
  Reader(const json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j_.is_object()) fail(where_, "expected an object");
  }
  [[noreturn]] static void fail(const std::string& where, const std::string& what) { throw Fault{where + ": " + what}; }
  std::string at(std::string_view key) const {
    return where_.empty() ? std::string(key) : where_ + "." + std::string(key);
  }
  // Notes the key even when it is absent. A JSON null still gives a non-null pointer, so it counts
  // as present and fails the caller's type check.
  const json* get(std::string_view key) {
    seen_.emplace_back(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // A missing key leaves out as it was, which is how defaults survive. Both bounds are allowed
  // values.
  void number(std::string_view key, double& out, double lo, double hi) {
    if (const json* v = get(key)) {
      if (!v->is_number() || v->get<double>() < lo || v->get<double>() > hi)
        fail(at(key), "expected a number from " + num(lo) + " to " + num(hi));
      out = v->get<double>();
    }
  }
  // A number of seconds, or "never".
  void seconds_or_never(std::string_view key, std::optional<double>& out) {
    // "never" empties the optional, while a missing key keeps the value it already had.
    if (const json* v = get(key)) {
      if (v->is_string() && v->get<std::string>() == "never")
        out.reset();
      else if (v->is_number() && v->get<double>() >= 0)
        out = v->get<double>();
      else
        fail(at(key), "expected seconds (a number, 0 or more) or \"never\"");
    }
  }
  // Call it after the last get(): a key not yet asked for counts as unknown.
  void finish() const {
    for (auto& [k, v] : j_.items())
      if (std::find(seen_.begin(), seen_.end(), k) == seen_.end()) fail(at(k), "unknown key");
  }
  const std::string& where() const { return where_; }

 private:
  // A stream prints 3600 as "3600", where std::to_string would give "3600.000000".
  static std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  const json& j_;
  std::string where_;
  std::vector<std::string> seen_;
};

// Keeps the list's order and repeats; an empty list gives an empty vector. Errors carry the
// zero-based position, such as default_unit.loads[1] for the second entry.
template <class E>
std::vector<E> outcomes(const json& list, const std::string& where,
                        const std::vector<std::pair<const char*, E>>& names) {
  if (!list.is_array()) Reader::fail(where, "expected a list of outcomes");
  std::vector<E> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& v = list[i];
    const E* found = nullptr;
    if (v.is_string())
      for (auto& [n, e] : names)
        if (v.get<std::string>() == n) found = &e;
    if (!found) {
      std::string allowed;
      for (auto& [n, e] : names) allowed += (allowed.empty() ? "\"" : ", \"") + std::string(n) + "\"";
      Reader::fail(where + "[" + std::to_string(i) + "]", "expected one of " + allowed);
    }
    out.push_back(*found);
  }
  return out;
}

// u arrives by value holding the defaults, and only the keys present overwrite it. A given loads
// or shows list replaces the inherited one whole.
UnitConfig read_unit(const json& j, const std::string& where, UnitConfig u) {
  Reader r(j, where);
  r.number("fill_rate", u.fill_rate, 0, 1);
  r.number("load_latency_seconds", u.load_latency, 0, 3600);
  if (const json* v = r.get("loads"))
    u.loads = outcomes<LoadOutcome>(*v, r.at("loads"),
                                    {{"fill", LoadOutcome::fill},
                                     {"no_fill", LoadOutcome::no_fill},
                                     {"network_error", LoadOutcome::network_error},
                                     {"internal_error", LoadOutcome::internal_error}});
  if (const json* v = r.get("shows"))
    u.shows = outcomes<ShowOutcome>(*v, r.at("shows"),
                                    {{"show", ShowOutcome::show}, {"failed_show", ShowOutcome::failed_show}});
  r.finish();
  return u;
}

Config read_config(const json& j) {
  Config c;
  Reader r(j, "");
  r.seconds_or_never("initialize_after_seconds", c.initialize_after);
  if (const json* v = r.get("adapters")) {
    if (!v->is_array()) Reader::fail("adapters", "expected a list");
    // A given list replaces the preset adapters, so an empty one leaves none.
    c.adapters.clear();
    for (size_t i = 0; i < v->size(); ++i) {
      std::string where = "adapters[" + std::to_string(i) + "]";
      Reader a((*v)[i], where);
      AdapterConfig ad;
      const json* name = a.get("name");
      if (!name || !name->is_string() || name->get<std::string>().empty())
        Reader::fail(a.at("name"), "expected a name");
      ad.name = name->get<std::string>();
      if (const json* ready = a.get("ready")) {
        if (!ready->is_boolean()) Reader::fail(a.at("ready"), "expected true or false");
        ad.ready = ready->get<bool>();
      }
      if (const json* d = a.get("description")) {
        if (!d->is_string()) Reader::fail(a.at("description"), "expected a text");
        ad.description = d->get<std::string>();
      }
      a.finish();
      c.adapters.push_back(std::move(ad));
    }
  }
  // Must come before units, since each unit starts from c.default_unit. With a default fill_rate
  // of 0.5, a unit that sets only its latency also gets 0.5, wherever the two keys stand in the
  // file.
  if (const json* v = r.get("default_unit")) c.default_unit = read_unit(*v, "default_unit", c.default_unit);
  if (const json* v = r.get("units")) {
    if (!v->is_object()) Reader::fail("units", "expected an object of ad unit ids");
    for (auto& [id, u] : v->items()) c.units[id] = read_unit(u, "units.\"" + id + "\"", c.default_unit);
  }
  r.number("reward_after_seconds", c.reward_after, 0, 3600);
  r.seconds_or_never("close_after_seconds", c.close_after);
  if (const json* v = r.get("reward")) {
    Reader w(*v, "reward");
    w.number("amount", c.reward.amount, 0, 1e9);
    if (const json* t = w.get("type")) {
      if (!t->is_string()) Reader::fail(w.at("type"), "expected a text");
      c.reward.type = t->get<std::string>();
    }
    w.finish();
  }
  r.finish();
  return c;
}

}  // namespace

// Writes error only on failure, prefixed with source.
std::optional<Config> parse_config(std::string_view json_text, std::string_view source, std::string& error) {
  json j;
  try {
    j = json::parse(json_text);
  } catch (const json::parse_error& e) {
    // e.what() names the line and column of the fault.
    error = std::string(source) + ": not valid JSON (" + e.what() + ")";
    return std::nullopt;
  }
  try {
    return read_config(j);
  } catch (const Fault& f) {
    error = std::string(source) + ": " + f.text;
    return std::nullopt;
  }
}

std::optional<Config> load_config(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  // A missing file is no error and gives the built-in defaults; an existing but empty one fails as
  // invalid JSON.
  if (!std::filesystem::exists(file, ec)) return Config{};
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse_config(text.str(), file.string(), error);
}

}  // namespace bh::engine::adnet
