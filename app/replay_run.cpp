/*
 * Starts session recordings and plays them back. The recording side strips its own flags from the
 * command line, hands the rest to a SessionRecorder with a hash of the content folder, and turns
 * window events into marks on that recorder. The replay side reads a file, refuses it if its
 * options or content do not fit, then rebuilds the session from the recorded options, settings and
 * device before the first scene loads. A SessionReplayer is then driven to its end, in a window or
 * headless, and its verdict becomes the exit code.
 */
#include "app/replay_run.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/fx/particle_service.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

namespace bh::app {

namespace rec = engine::recording;

// Handles both spellings of the flag. With {"--record", "a.rec", "--fps"} the match at index 0
// skips to 1, the loop's own increment moves on to 2, and only "--fps" is kept. A trailing
// "--record" with nothing after it simply ends the loop.
std::vector<std::string> recorded_args(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--record") {
      ++i;
      continue;
    }
    if (args[i].starts_with("--record=")) continue;
    out.push_back(args[i]);
  }
  return out;
}

// Returns null with `error` filled in by the recorder when the start fails; only success is
// logged. The content hash taken here has its counterpart in run_replay, which hashes its own
// content folder the same way, so both must cover the same files.
std::unique_ptr<SessionRecorder> start_recording(const std::string& path, GameSession& session,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& content_dir, bool window,
                                                 std::string& error) {
  RecordedOptions ro;
  ro.args = recorded_args(args);
  ro.window = window;
  auto r = SessionRecorder::start(path, session.world(), session.types(), session.settings(), ro,
                                  rec::hash_folder(content_dir.string()), error);
  if (r) engine::write_log(engine::LogLevel::info, "recording the session to " + path);
  return r;
}

// The returned function keeps the raw `recorder` pointer, so the recorder must outlive it, while
// `data_dir` is copied. A null recorder makes it answer every event with an empty string, which
// means there is nothing to show.
std::function<std::string(const SDL_Event&)> recording_event_handler(SessionRecorder* recorder,
                                                                     const std::filesystem::path& data_dir) {
  return [recorder, data_dir](const SDL_Event& e) -> std::string {
    if (!recorder) return {};
    using L = rec::Lifecycle;
    switch (e.type) {
      case SDL_APP_WILLENTERBACKGROUND: recorder->lifecycle(L::will_enter_background); break;
      case SDL_APP_DIDENTERBACKGROUND: recorder->lifecycle(L::did_enter_background); break;
      case SDL_APP_WILLENTERFOREGROUND: recorder->lifecycle(L::will_enter_foreground); break;
      case SDL_APP_DIDENTERFOREGROUND: recorder->lifecycle(L::did_enter_foreground); break;
      case SDL_APP_LOWMEMORY: recorder->lifecycle(L::low_memory); break;
      case SDL_APP_TERMINATING: recorder->lifecycle(L::terminating); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) recorder->lifecycle(L::focus_lost);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) recorder->lifecycle(L::focus_gained);
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) recorder->lifecycle(L::minimized);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) recorder->lifecycle(L::restored);
        break;
      case SDL_KEYDOWN:
        // Holding the key down sends repeated key-down events; testing `repeat` gives one copy per
        // press.
        if (e.key.keysym.sym == SDLK_F9 && !e.key.repeat) {
          std::string error;
          recorder->checkpoint_now();
          const std::filesystem::path copy = copy_for_report(recorder->path(), data_dir, error);
          if (copy.empty()) {
            engine::write_log(engine::LogLevel::error, error);
            return error;
          }
          engine::write_log(engine::LogLevel::info, "session recording copied to " + copy.string());
          return "Bug report recording: " + copy.string();
        }
        break;
      default: break;
    }
    return {};
  };
}

// Every refusal returns 2 before a frame has been stepped. The order matters: options are parsed
// before the content folder is chosen, and the content is checked before a session is built on it.
int run_replay(const Options& opt, const std::filesystem::path& data_dir, const std::filesystem::path& built_in_content) {
  std::string error;
  std::shared_ptr<const rec::Recording> recording = rec::read(opt.replay, error);
  if (!recording) {
    std::fprintf(stderr, "barkhaus: cannot replay: %s\n", error.c_str());
    return 2;
  }
  const rec::Header& h = recording->header;
  if (recording->frames.empty()) {
    std::fprintf(stderr, "barkhaus: cannot replay %s: it holds no frame (%s)\n", opt.replay.c_str(), recording->stop_reason.c_str());
    return 2;
  }
  ParsedOptions parsed = parse_options(h.args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "barkhaus: cannot replay %s: its options are refused here: %s\n", opt.replay.c_str(),
                 parsed.error.c_str());
    return 2;
  }
  Options ro = parsed.options;
  // What the recorded command line asked for as output, or as a limit on its own run, is dropped
  // here; the length of the replay comes from the recorded frames.
  ro.data_dir = data_dir.string();
  ro.autoplay = false;  // the tour's taps and drags are in the recording
  ro.frames.reset();
  ro.screenshot.clear();
  ro.screenshots_dir.clear();
  ro.fps = false;
  // This run's own content option wins, then the recorded folder if it still exists here, then the
  // built-in one. Whichever is chosen must still pass the hash comparison below.
  std::filesystem::path content_dir = built_in_content;
  if (!opt.content_dir.empty()) content_dir = opt.content_dir;
  else if (!ro.content_dir.empty() && std::filesystem::is_directory(ro.content_dir)) content_dir = ro.content_dir;
  ro.content_dir = content_dir.string();
  if (const std::string why = rec::incompatibility(h, rec::hash_folder(content_dir.string())); !why.empty()) {
    std::fprintf(stderr, "barkhaus: cannot replay %s: %s\n", opt.replay.c_str(), why.c_str());
    return 2;
  }

  // The stored settings as the session first read them, in memory: the player's file is not touched.
  auto memory = std::make_unique<engine::MemorySettings>();
  // All frames are gathered before the world starts, so a key first read in frame 400 already has
  // its value at frame 0. The first value found for a key stays: 3 followed by a later 5 gives 3.
  // A read that found nothing leaves the key absent, so the game meets the same gap again.
  for (const rec::FrameRecord& f : recording->frames)
    for (const rec::SettingRead& s : f.settings)
      if (s.value && !memory->get(s.key)) memory->set(s.key, *s.value);
  const auto session = GameSession::start(ro, content_dir, data_dir, error, std::move(memory));
  if (!session) {
    std::fprintf(stderr, "barkhaus: %s\n", error.c_str());
    return 2;
  }
  World& world = session->world();

  std::unique_ptr<frontend::Window> window;
  if (!opt.headless) {
    frontend::WindowConfig wc;
    wc.width = ro.window_width;
    wc.height = ro.window_height;
    const char* gles_env = std::getenv("BARKHAUS_GLES");
    wc.gles = opt.gles || (gles_env && std::string_view(gles_env) == "1");
    frontend::WindowError werr;
    window = frontend::Window::open(wc, werr);
    if (!window) std::fprintf(stderr, "barkhaus: no window (%s); replaying headless\n", werr.message.c_str());
  }
  // The recorded device state goes in before the scene loads, so that objects which look at it
  // while loading see what they saw in the session.
  apply(h.device, world.device());
  if (!world.has_scene(ro.scene)) {
    std::fprintf(stderr, "barkhaus: cannot replay %s: there is no scene named '%s'\n", opt.replay.c_str(), ro.scene.c_str());
    return 2;
  }
  world.load_scene_now(ro.scene);
  // A window session ran the particle service; a headless replay of it runs it the same.
  if (h.window && !window) world.service<engine::ParticleService>();

  SessionReplayer replayer(world, session->types(), session->settings(), recording);
  for (const std::string& c : opt.replay_checks) replayer.add_check(c);
  if (window) {
    frontend::RunOptions run;
    run.data_dir = data_dir;
    run.replay = true;
    run.replay_speed = opt.replay_speed;
    frontend::run_window(world, *window, run);
  } else {
    while (!replayer.done() && !world.quit_requested()) world.step();
  }
  // Covers a run that stopped early without a failed check. With 600 recorded frames and a quit at
  // 450, the replayer is not done and has no mismatch, so this line is printed and 1 returned
  // below. If a mismatch was found, the summary names that instead.
  if (!replayer.done() && replayer.mismatch().empty() && world.frame() < replayer.frames())
    std::fprintf(stdout, "replay: MISMATCH at frame %lld: the game quit, the recording goes on to frame %lld\n",
                 static_cast<long long>(world.frame()), static_cast<long long>(replayer.frames()));
  else
    std::fprintf(stdout, "%s\n", replayer.summary().c_str());
  std::fflush(stdout);
  engine::flush_log();
  if (!replayer.done() && world.frame() < replayer.frames()) return 1;
  return replayer.exit_code();
}

}  // namespace bh::app
