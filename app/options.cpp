/*
 * Turns the command line into an Options value and writes the matching help, both driven by one
 * table of flags. A row of the table holds a flag's name, value placeholder and help text, and a
 * function that checks the value and stores it. parse_options looks up each flag there and applies
 * it, then settles what depends on several flags: the device's window size, the level index and
 * the forbidden combinations. The first problem found becomes the one-line error and leaves the
 * options half filled, so a caller must look at error first. usage walks the same table, so a new
 * row shows up in the help by itself.
 */
#include "app/options.h"

#include "app/device_profiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace bh::app {

namespace {

// Reads the whole text as one number or fails. from_chars stops at the first character it cannot
// use, so its end pointer is compared with the end of the text: "12" is accepted, "12x" is not. As
// "12x" shows, out may be changed even when the result is false.
template <class T>
bool parse_number(const std::string& text, T& out) {
  // from_chars alone would read "-5" into a signed or floating type; with this test no number read
  // here can be negative. The empty check must come first, before text[0] is looked at.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// from_chars accepts "inf" and "nan" for a double, and a NaN would slip through a range check such
// as f > 1, so both are stopped here. Shares, speeds and bounds are read with it too, not just
// seconds.
bool parse_seconds(const std::string& text, double& out) { return parse_number(text, out) && std::isfinite(out); }

// One row of the table. For a flag without a value, apply is called with an empty string; when it
// returns false, parse_options reports a bad value and stops.
struct Flag {
  std::string_view name;
  std::string_view value_name;  // empty: the flag takes no value
  std::string_view help;
  std::function<bool(Options&, const std::string&)> apply;  // false: bad value
};

// Built on the first call and kept until the program ends, so parse_options may hold a pointer to
// a row. The order of the rows is the order of the help. Flags without a value return the result
// of their assignment, which is true and so means success. If a flag is repeated the last one
// wins, except for --replay-check, which adds to a list.
const std::vector<Flag>& flags() {
  static const std::vector<Flag> table = {
      {"--help", "", "show this help and exit", [](Options& o, const std::string&) { return o.help = true; }},
      {"--headless", "", "run without a window", [](Options& o, const std::string&) { return o.headless = true; }},
      {"--check-content", "", "report every authoring fault of the content, one line each, and exit (0: clean)",
       [](Options& o, const std::string&) { return o.check_content = true; }},
      {"--frames", "N", "stop after N frames",
       [](Options& o, const std::string& v) {
         // Parsed into a local first, so the optional stays unset unless the number is good.
         int64_t n = 0;
         if (!parse_number(v, n)) return false;
         o.frames = n;
         return true;
       }},
      {"--seed", "N", "seed of the random source (default 1)",
       [](Options& o, const std::string& v) { return parse_number(v, o.seed); }},
      {"--data-dir", "DIR", "folder of the stored settings and the log",
       [](Options& o, const std::string& v) {
         // Options uses an empty string for the default folder, so "--data-dir=" is turned down as
         // a bad value instead of silently meaning the default.
         o.data_dir = v;
         return !v.empty();
       }},
      {"--content", "DIR", "folder of the scenes, prefabs and assets (default: the source tree's content/)",
       [](Options& o, const std::string& v) {
         o.content_dir = v;
         return !v.empty();
       }},
      {"--scene", "NAME", "the first scene (default Splash)",
       [](Options& o, const std::string& v) {
         o.scene = v;
         return !v.empty();
       }},
      {"--offline", "", "the device has no internet connection (whatever the network does)",
       [](Options& o, const std::string&) { return o.offline = true; }},
      {"--watch-network", "", "headless too: re-read the network every 3 s, as the window does (default: read once)",
       [](Options& o, const std::string&) { return o.watch_network = true; }},
      {"--verbose", "", "show every log line on stderr (default: warnings and errors; the log file has all)",
       [](Options& o, const std::string&) { return o.verbose = true; }},
      {"--ads-fill", "F", "share 0..1 of ad loads that fill (default: content/ads.json)",
       [](Options& o, const std::string& v) {
         // The sign check in parse_number sets the lower end of the range and f > 1 the upper, so
         // 0 and 1 themselves are accepted.
         double f = 0;
         if (!parse_seconds(v, f) || f > 1) return false;
         o.ads_fill = f;
         return true;
       }},
      {"--ads-init", "never|S", "the ad network starts after S seconds, or never",
       [](Options& o, const std::string& v) {
         // Both fields are set afresh, so a later --ads-init fully replaces an earlier one:
         // "never" followed by "5" leaves the bool false and the seconds at 5.
         o.ads_init_never = v == "never";
         o.ads_init_seconds.reset();
         if (o.ads_init_never) return true;
         double s = 0;
         if (!parse_seconds(v, s)) return false;
         o.ads_init_seconds = s;
         return true;
       }},
      {"--ads-debug", "", "write the ad manager's diagnostic lines to the log",
       [](Options& o, const std::string&) { return o.ads_debug = true; }},
      {"--gles", "", "draw with OpenGL ES 3.0 (also BARKHAUS_GLES=1)",
       [](Options& o, const std::string&) { return o.gles = true; }},
      {"--screenshot", "PATH", "write the last frame as PNG and stop (after --frames N, default 1)",
       [](Options& o, const std::string& v) {
         o.screenshot = v;
         return !v.empty();
       }},
      {"--window-size", "WxH", "size of the window (default 1280x720)",
       [](Options& o, const std::string& v) {
         auto x = v.find('x');
         // Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because
         // "600x2" is not a number. The numbers go straight into the options, so after a failure
         // the size may be half changed.
         if (x == std::string::npos || !parse_number(v.substr(0, x), o.window_width) ||
             !parse_number(v.substr(x + 1), o.window_height))
           return false;
         // Zero passes as a number and is turned away here; each side may be 1 to 16384.
         return o.window_width > 0 && o.window_height > 0 && o.window_width <= 16384 && o.window_height <= 16384;
       }},
      {"--device", "NAME", "the screen of a device: size, density, safe area (phone-19.5x9, android-20x9, tablet-4x3, phone-16x9)",
       [](Options& o, const std::string& v) { return !(o.device = v).empty(); }},
      {"--autoplay", "", "play every level by content/walkthroughs/ through taps and drags; one row per level",
       [](Options& o, const std::string&) { return o.autoplay = true; }},
      {"--level", "N",
       "with --autoplay or --patrol-report: level N (1..13) alone; --autoplay chooses it in the menu (13: after 12)",
       [](Options& o, const std::string& v) {
         int n = 0;
         if (!parse_number(v, n) || n < 1 || n > 13) return false;
         // Kept as typed, because --autoplay or --patrol-report may still follow on the command
         // line. parse_options makes an index of it once all flags are read.
         o.level_number = n;
         return true;
       }},
      {"--walkthroughs", "DIR", "with --autoplay: folder of the level walkthroughs (default: <content>/walkthroughs)",
       [](Options& o, const std::string& v) {
         o.walkthroughs_dir = v;
         return !v.empty();
       }},
      {"--screenshots", "DIR", "with --autoplay in the window: save each level's opening, play and end panel as PNG",
       [](Options& o, const std::string& v) {
         o.screenshots_dir = v;
         return !v.empty();
       }},
      {"--patrol-report", "",
       "play each level headless with the player idle at its start and print, per level, seed and enemy, the route "
       "triggers entered, the longest stand-still, the crossings of shut doors and the floors visited (0: all OK)",
       [](Options& o, const std::string&) { return o.patrol_report = true; }},
      {"--seeds", "A..B", "with --patrol-report: the seeds to play each level with (default 1..8)",
       [](Options& o, const std::string& v) {
         // Without dots the one number serves as both ends: "5" means seed 5 alone, "3..6" the
         // four seeds 3 to 6.
         const auto dots = v.find("..");
         const std::string a = dots == std::string::npos ? v : v.substr(0, dots);
         const std::string b = dots == std::string::npos ? v : v.substr(dots + 2);
         if (!parse_number(a, o.patrol_first_seed) || !parse_number(b, o.patrol_last_seed)) return false;
         // Noted separately, since a typed 1..8 could not be told from the default by its numbers.
         o.seeds_given = true;
         // The order test comes first, so the unsigned subtraction cannot wrap round. A difference
         // below 100000 permits up to 100000 seeds, as in 1..100000.
         return o.patrol_first_seed <= o.patrol_last_seed && o.patrol_last_seed - o.patrol_first_seed < 100000;
       }},
      {"--seconds", "S", "with --patrol-report: game seconds to play each level (default: its countdown + 60)",
       [](Options& o, const std::string& v) {
         double s = 0;
         // Zero is refused as well: the loop in patrol_level would end before its first step.
         if (!parse_seconds(v, s) || s <= 0 || s > 1e6) return false;
         o.patrol_seconds = s;
         o.seconds_given = true;
         return true;
       }},
      {"--fps", "", "in the window: draw unpaced (no vsync, no frame-rate cap) and print the frame rate and the slowest frame at exit",
       [](Options& o, const std::string&) { return o.fps = true; }},
      {"--record", "FILE", "record the session to FILE as it runs (the window always records to <data>/recordings/; F9 copies it beside the log)",
       [](Options& o, const std::string& v) {
         o.record = v;
         return !v.empty();
       }},
      {"--replay", "FILE", "run the recorded session of FILE (headless, or in the window at its pace) and check its state hashes",
       [](Options& o, const std::string& v) {
         o.replay = v;
         return !v.empty();
       }},
      {"--replay-check", "F:PATH:STATE", "with --replay: after frame F (N, end or end-N) the object PATH must be active, inactive or absent, or a number field of it below or above a value (Type.field<X, Type.field>X; transform.x, .y, .z, .scale); repeatable",
       [](Options& o, const std::string& v) {
         // The frame ends at the first colon and the state starts after the last, so the path
         // between them may contain colons. "end-3:House/Door:inactive" splits into end-3,
         // House/Door and inactive. With a single colon a equals b, and with an empty path b is a
         // + 1; both are refused.
         const auto a = v.find(':'), b = v.rfind(':');
         int64_t frame = 0;
         if (a == std::string::npos || b <= a + 1) return false;
         const std::string at = v.substr(0, a);  // N, end or end-N (frames before the recording's last)
         // The frame is parsed just to check its form; the text is stored whole further down.
         if (at != "end" && !parse_number(at.starts_with("end-") ? at.substr(4) : at, frame)) return false;
         const std::string state = v.substr(b + 1);
         const auto op = state.find_first_of("<>");
         double bound = 0;
         // A comparison needs a dot before its operator and a number after it. In "Door.angle<2.5"
         // the dot is at 4, the operator at 10 and the bound is 2.5. Without a dot, find returns
         // npos, the largest value, so the test fails.
         const bool number = op != std::string::npos && op > 0 && state.find('.') < op &&
                             parse_seconds(state.substr(op + 1), bound);
         if (state != "active" && state != "inactive" && state != "absent" && !number) return false;
         o.replay_checks.push_back(v);
         return true;
       }},
      {"--replay-speed", "X", "with --replay in the window: play X times the recorded pace (default 1)",
       [](Options& o, const std::string& v) { return parse_seconds(v, o.replay_speed) && o.replay_speed > 0; }},
  };
  return table;
}

}  // namespace

// Accepts "--seed 5" and "--seed=5" alike. --help is stored like the other flags and does not end
// the loop, so a mistake after it is still reported.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions out;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_inline_value = false;
    // The split is at the first =, so the value may hold more of them: "--record=a=b" gives the
    // value a=b.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_inline_value = true;
    }
    const Flag* flag = nullptr;
    for (auto& f : flags())
      if (f.name == arg) flag = &f;
    if (!flag) {
      out.error = "unknown option '" + args[i] + "' (see --help)";
      return out;
    }
    if (flag->value_name.empty()) {
      if (has_inline_value) {
        out.error = "option " + arg + " takes no value";
        return out;
      }
    } else if (!has_inline_value) {
      if (i + 1 >= args.size()) {
        out.error = "option " + arg + " needs a value " + std::string(flag->value_name);
        return out;
      }
      // The next argument is taken whatever it looks like: "--frames --headless" makes --headless
      // the value, which then fails as a number. Moving i on keeps the value from being read as a
      // flag.
      value = args[++i];
    }
    if (!flag->apply(out.options, value)) {
      out.error = "bad value '" + value + "' for " + arg;
      return out;
    }
  }
  if (const std::string& d = out.options.device; !d.empty()) {
    // "phone-16x9:portrait" splits into name and orientation. Without a colon, substr up to npos
    // takes the whole text and the orientation is landscape.
    const auto colon = d.find(':');
    const std::string name = d.substr(0, colon), turn = colon == std::string::npos ? "landscape" : d.substr(colon + 1);
    const DeviceProfile* p = find_device_profile(name);
    if (!p) {
      out.error = "no device named '" + name + "' (" + device_profile_names() + ")";
    } else if (turn == "portrait") {
      out.error = "--device " + d + ": the game plays in landscape only";
    } else if (turn != "landscape") {
      out.error = "--device " + d + ": the orientation is landscape (or portrait, which the game refuses)";
    } else if (std::find(args.begin(), args.end(), "--window-size") != args.end() ||
               std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--window-size="); }) != args.end()) {
      // The arguments themselves are searched, in both spellings, because a typed 1280x720 looks
      // the same in the options as the default size.
      out.error = "--device sets the window's size: leave out --window-size";
    } else {
      // d refers to this same string, so from here on the option holds the bare name without its
      // orientation.
      out.options.device = name;
      out.options.window_width = p->width;
      out.options.window_height = p->height;
    }
    if (!out.error.empty()) return out;
  }
  // error is still empty here, as the earlier failures have returned. The checks below test it
  // first, so the first conflict is the one reported.
  if (out.options.headless && !out.options.screenshot.empty()) out.error = "--screenshot draws a frame: it needs the window, not --headless";
  Options& o = out.options;
  if (out.error.empty() && o.level_number) {  // players count from 1, the game from 0
    // For example, --level 3 with --autoplay gives autoplay_level 2.
    if (o.autoplay) o.autoplay_level = *o.level_number - 1;
    if (o.patrol_report) o.patrol_level = *o.level_number - 1;
  }
  if (out.error.empty() && o.autoplay && o.patrol_report) out.error = "--autoplay and --patrol-report cannot be combined";
  if (out.error.empty() && !o.patrol_report && (o.seeds_given || o.seconds_given))
    out.error = "--seeds and --seconds go with --patrol-report";
  if (out.error.empty() && !o.autoplay && !o.patrol_report && o.level_number)
    out.error = "--level goes with --autoplay or --patrol-report";
  if (out.error.empty() && !o.autoplay && (!o.walkthroughs_dir.empty() || !o.screenshots_dir.empty()))
    out.error = "--walkthroughs and --screenshots go with --autoplay";
  if (out.error.empty() && out.options.headless && !out.options.screenshots_dir.empty())
    out.error = "--screenshots draws the frames: it needs the window, not --headless";
  if (out.error.empty() && out.options.headless && out.options.fps)
    out.error = "--fps measures the window's frames: it needs the window, not --headless";
  if (out.error.empty() && !out.options.replay.empty() && (!out.options.record.empty() || out.options.autoplay))
    out.error = "--replay plays a recording: it takes no --record or --autoplay";
  if (out.error.empty() && out.options.replay.empty() && (out.options.replay_speed != 1 || !out.options.replay_checks.empty()))
    out.error = "--replay-speed and --replay-check go with --replay";
  if (out.error.empty() && out.options.autoplay && !out.options.screenshot.empty())
    out.error = "--screenshot and --autoplay cannot be combined";
  return out;
}

std::string usage() {
  std::string s = "usage: barkhaus [options]\n\nBarkhaus: find the puppy, get out of the house.\n\noptions:\n";
  for (auto& f : flags()) {
    std::string left = "  " + std::string(f.name);
    if (!f.value_name.empty()) left += " " + std::string(f.value_name);
    // The left column is at least 22 wide and leaves two spaces or more before the help: "  --seed
    // N" has 10 characters and is padded to 22, "  --replay-check F:PATH:STATE" has 29 and grows
    // to 31.
    left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
    s += left + std::string(f.help) + "\n";
  }
  s += "\ncontrols: WASD or the arrows walk, the mouse looks, Esc pauses (and frees the mouse);\n"
       "every key is in the game's Settings > Controls (where it can be changed) and in the\n"
       "README's \"Controls\" section.\n";
  return s;
}

}  // namespace bh::app
