#pragma once
// The executable's side of session recordings: starting one for a session, the window's events it
// notes (focus, lifecycle, F9), and --replay.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.h"
#include "app/options.h"
#include "app/replay.h"

namespace bh::app {

// The command line a recording keeps: `args` without --record and its file.
std::vector<std::string> recorded_args(const std::vector<std::string>& args);

// Starts recording the session to `path` (after the session started, before its first scene).
std::unique_ptr<SessionRecorder> start_recording(const std::string& path, GameSession& session,
                                                 const std::vector<std::string>& args,
                                                 const std::filesystem::path& content_dir, bool window,
                                                 std::string& error);

// The window's events as the recorder notes them; F9 copies the recording beside the log and
// returns the line to show on screen.
std::function<std::string(const SDL_Event&)> recording_event_handler(SessionRecorder* recorder,
                                                                     const std::filesystem::path& data_dir);

// --replay: the exit code (0 matched to the end; 1 a mismatch, named; 2 refused; 3 damaged part way).
int run_replay(const Options& options, const std::filesystem::path& data_dir, const std::filesystem::path& built_in_content);

}  // namespace bh::app
