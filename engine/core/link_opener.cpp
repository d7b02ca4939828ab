/*
 * Opens links on the desktop by running xdg-open as a child process, first turning a store link
 * into its web page when xdg-mime names no handler for it. Each started child is counted in a
 * shared Children block and collected by a detached thread, which lets open() return at once and
 * wait_for_openers() block until the count is back to zero.
 */
#include "engine/core/link_opener.h"

#include <fcntl.h>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "engine/core/log.h"

extern char** environ;

namespace bh::engine {

namespace {

// Starts `argv[0]` from PATH with these arguments and no shell; stdout goes to `stdout_fd` when it
// is not -1, and the child's stderr to /dev/null when `quiet`.
bool spawn(std::vector<std::string> args, pid_t& pid, int stdout_fd, bool quiet) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn call
  // returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate made in the child does not inherit close-on-exec, so it survives the exec while
  // the pipe's original descriptors close.
  if (stdout_fd != -1) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself; 0 means the child was started, not that it
  // succeeded.
  return rc == 0;
}

}  // namespace

std::string web_store_link(std::string_view url) {
  constexpr std::string_view scheme = "market://";
  if (!url.starts_with(scheme)) return {};
  std::string_view rest = url.substr(scheme.size());
  // "details?id=X" gains the "apps/" part, while "search?q=x" is kept as it is.
  const std::string page = rest.starts_with("details") ? "apps/" : "";
  return "https://play.google.com/store/" + page + std::string(rest);
}

bool has_scheme_handler(const std::string& scheme) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = 0;
  const bool started = spawn({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, pid, fds[1], true);
  // The parent's copy of the write end must close before reading, or read() would never report the
  // end of the output.
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; started && (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  if (started) waitpid(pid, &status, 0);
  // A clean exit with blank output still means that no application is named.
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.find_first_not_of(" \t\r\n") != std::string::npos;
}

LinkOpener::LinkOpener() : children_(std::make_shared<Children>()) {}

LinkOpener::~LinkOpener() = default;  // an opener still running is reaped by its thread

bool LinkOpener::open(const std::string& url) {
  std::string link = url;
  if (std::string web = web_store_link(url); !web.empty()) {
    // Asked once per LinkOpener and remembered, since the query blocks until xdg-mime exits.
    if (!market_handled_) market_handled_ = has_scheme_handler("market");
    if (!*market_handled_) {
      write_log(LogLevel::info, "no application for market: links; opening the store page on the web: " + web);
      link = std::move(web);
    }
  }
  pid_t pid = 0;
  if (!spawn({"xdg-open", link}, pid, -1, false)) {
    write_log(LogLevel::warn, "could not start the link opener (xdg-open) for " + link);
    return false;
  }
  {
    std::lock_guard lock(children_->mutex);
    // Counted before the thread exists; otherwise the thread could decrement first, or a waiter
    // could see zero with an opener still running.
    ++children_->running;
  }
  // The thread holds its own reference to Children, so the count and mutex outlive a LinkOpener
  // destroyed in the meantime.
  std::thread([pid, children = children_] {  // collects the opener without holding up the frame
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    std::lock_guard lock(children->mutex);
    --children->running;
    children->exited.notify_all();
  }).detach();
  return true;
}

void LinkOpener::wait_for_openers() {
  std::unique_lock lock(children_->mutex);
  children_->exited.wait(lock, [&] { return children_->running == 0; });
}

}  // namespace bh::engine
