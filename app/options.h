#pragma once
// The barkhaus command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bh::app {

struct Options {
  bool help = false;
  bool headless = false;
  bool check_content = false;     // report the content's faults and exit
  std::optional<int64_t> frames;  // stop after this many frames
  uint64_t seed = 1;
  std::string data_dir;           // empty: the default data folder
  std::string scene = "Splash";   // the first scene
  bool offline = false;           // the device reports no internet reachability (wins over watch_network)
  bool watch_network = false;     // headless too: reachability follows the network interfaces
  bool verbose = false;           // every log line on stderr, not only warnings and errors
  std::optional<double> ads_fill;          // fill rate 0..1 of every ad unit of the simulated network
  bool ads_init_never = false;             // the ad network never completes its initialisation
  std::optional<double> ads_init_seconds;  // ... or completes it after this many seconds
  bool ads_debug = false;                  // the ad manager writes its diagnostic lines
  std::string content_dir;        // empty: the content folder of the source tree
  bool gles = false;              // OpenGL ES 3.0 instead of OpenGL 3.3 core (also BARKHAUS_GLES=1)
  std::string screenshot;         // write the last frame here as PNG and stop
  int window_width = 1280, window_height = 720;
  std::string device;               // a screen of app/device_profiles.h; empty: the window's own
  bool autoplay = false;            // play the levels by their walkthroughs, through pointer events
  std::optional<int> autoplay_level;  // index 0..12 of the level --level N (1..13) names
  std::string walkthroughs_dir;     // empty: <content>/walkthroughs
  std::string screenshots_dir;      // with autoplay in the window: pictures of each level's moments
  bool fps = false;                 // the window draws unpaced and reports its frame rate at exit
  // Session recordings (app/replay.h).
  std::string record;               // write the session's recording here
  std::string replay;               // run the session of this recording and check it
  double replay_speed = 1;          // a window replay's pace, times the recorded one
  std::vector<std::string> replay_checks;  // "FRAME:PATH:active|inactive|absent", checked as the replay runs
  bool patrol_report = false;       // play levels with the player idle and report the enemies' patrols
  std::optional<int> patrol_level;  // with patrol_report: only this level (index 0..12)
  uint64_t patrol_first_seed = 1, patrol_last_seed = 8;
  std::optional<double> patrol_seconds;  // game seconds per level; unset: its countdown + 60 s
  std::optional<int> level_number;  // --level as given (1..13); read as autoplay_level or patrol_level
  bool seeds_given = false, seconds_given = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // one line; empty when the command line is good
};

ParsedOptions parse_options(const std::vector<std::string>& args);  // args without the program name
std::string usage();

}  // namespace bh::app
