/*
 * Turns a level's walkthrough JSON into the Step lists the tour plays. The tour gets the path from
 * walkthrough_file, checks that it exists and calls load_walkthrough, which passes "steps" and the
 * optional "replay" through parse_steps. A failure travels as an empty or false return plus a
 * message in the caller's error string, which the tour then stops with. Paths are only checked to
 * be non-empty strings; whether the object exists shows when the step is played.
 */
#include "app/autoplay/walkthrough.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

namespace bh::app::autoplay {

namespace {

using nlohmann::json;

// Appends to `out` as it goes, so after a failure the steps before the bad one remain there;
// load_walkthrough then drops the whole Walkthrough.
bool parse_steps(const json& list, const std::string& where, std::vector<Step>& out, std::string& error) {
  if (!list.is_array()) {
    error = where + ": expected a list of steps";
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const json& s = list[i];
    const std::string at = where + "[" + std::to_string(i) + "]";
    auto fail = [&](const std::string& what) {
      error = at + ": " + what;
      return false;
    };
    if (!s.is_object() || s.size() == 0) return fail("expected an object such as {\"tap\": \"Canvas/HUD/PickupBtn\"}");
    // Fresh for each entry, so an omitted optional such as "within" falls back to the Step
    // default, not to the previous step's value.
    Step step;
    // Call only after contains(key): operator[] on a const json must not be given a missing key.
    auto path_of = [&](const char* key) -> bool {
      if (!s[key].is_string() || s[key].get<std::string>().empty()) return fail(std::string("\"") + key + "\" needs an object path");
      step.path = s[key].get<std::string>();
      return true;
    };
    auto seconds_of = [&](const json& v, const char* key) -> bool {
      if (!v.is_number() || v.get<double>() < 0) return fail(std::string("\"") + key + "\" needs a number of seconds >= 0");
      step.seconds = v.get<double>();
      return true;
    };
    // The first key matched in this chain decides the kind: {"tap": "A", "wait": 2} is a tap, and
    // its "wait" is ignored.
    if (s.contains("tap")) {
      step.kind = Step::Kind::tap;
      if (!path_of("tap")) return false;
    } else if (s.contains("go_to")) {
      step.kind = Step::Kind::go_to;
      if (!path_of("go_to")) return false;
      if (s.contains("within")) {
        if (!s["within"].is_number() || s["within"].get<double>() <= 0) return fail("\"within\" needs a distance > 0 in metres");
        step.within = s["within"].get<float>();
      }
    } else if (s.contains("look_at")) {
      step.kind = Step::Kind::look_at;
      if (!path_of("look_at")) return false;
    } else if (s.contains("wait_until") && s["wait_until"].is_object() && s["wait_until"].contains("logged")) {
      // Tested ahead of the general "wait_until" branch, which would reject an object holding only
      // "logged".
      const json& w = s["wait_until"];
      step.kind = Step::Kind::wait_until_logged;
      if (!w["logged"].is_string() || w["logged"].get<std::string>().empty()) return fail("\"logged\" needs the text of a log line");
      // The tour looks this text up as a whole line, so a fragment of a log line does not match.
      step.path = w["logged"].get<std::string>();
      step.seconds = 30;
      if (w.contains("seconds") && !seconds_of(w["seconds"], "seconds")) return false;
      if (w.contains("plus")) {
        if (!w["plus"].is_number() || w["plus"].get<double>() < 0) return fail("\"plus\" needs a number of seconds >= 0");
        // Counted from when the line was first seen: logged at 100 s with plus 5, the step ends at
        // 105 s. The tour extends its time limit by the same amount.
        step.plus = w["plus"].get<double>();
      }
    } else if (s.contains("wait_until")) {
      const json& w = s["wait_until"];
      if (!w.is_object() || !(w.contains("active") || w.contains("inactive")))
        return fail("\"wait_until\" needs {\"active\": path}, {\"inactive\": path} or {\"logged\": text}");
      // "active" wins when both keys are present.
      const bool active = w.contains("active");
      step.kind = active ? Step::Kind::wait_until_active : Step::Kind::wait_until_inactive;
      const json& p = w[active ? "active" : "inactive"];
      if (!p.is_string() || p.get<std::string>().empty()) return fail("\"wait_until\" needs an object path");
      step.path = p.get<std::string>();
      step.seconds = 30;
      if (w.contains("seconds") && !seconds_of(w["seconds"], "seconds")) return false;
    } else if (s.contains("screenshot")) {
      step.kind = Step::Kind::screenshot;
      const json& n = s["screenshot"];
      const std::string name = n.is_string() ? n.get<std::string>() : "";
      // all_of is true for an empty range, hence the separate empty test; isalnum needs the
      // unsigned cast for negative chars.
      const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      });
      if (!plain) return fail("\"screenshot\" needs a name of letters, digits, '-' and '_'");
      step.path = name;
    } else if (s.contains("wait")) {
      step.kind = Step::Kind::wait;
      if (!seconds_of(s["wait"], "wait")) return false;
    } else {
      return fail("unknown step " + s.dump() + " (tap, go_to, look_at, wait_until, wait, screenshot)");
    }
    out.push_back(step);
  }
  return true;
}

}  // namespace

// `level` counts from 0, so the level reported as 1 reads level0.json.
std::filesystem::path walkthrough_file(const std::filesystem::path& dir, int level) {
  return dir / ("level" + std::to_string(level) + ".json");
}

std::optional<Walkthrough> load_walkthrough(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  // No callback, no exceptions, comments allowed: malformed text comes back as a discarded value,
  // tested next.
  json doc = json::parse(in, nullptr, false, true);
  if (doc.is_discarded() || !doc.is_object()) {
    error = file.string() + ": not a JSON object";
    return std::nullopt;
  }
  Walkthrough w;
  if (!doc.contains("steps")) {
    error = file.string() + ": has no \"steps\"";
    return std::nullopt;
  }
  if (!parse_steps(doc["steps"], file.string() + ": steps", w.steps, error)) return std::nullopt;
  // Without "replay" the list stays empty and the tour does not retry a failed level; a malformed
  // one rejects the whole file.
  if (doc.contains("replay") && !parse_steps(doc["replay"], file.string() + ": replay", w.replay, error)) return std::nullopt;
  return w;
}

}  // namespace bh::app::autoplay
