#pragma once
// How the desktop opens a link: the system's opener (xdg-open, found on PATH) started with the link
// as its one argument, never through a shell. A market: link (the store app's scheme on a phone)
// opens the same store page on the web when the desktop has no handler for market: links; that is
// asked of xdg-mime once, before the first such link is opened.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace bh::engine {

class LinkOpener {
 public:
  LinkOpener();
  ~LinkOpener();
  LinkOpener(const LinkOpener&) = delete;
  LinkOpener& operator=(const LinkOpener&) = delete;

  // Starts the opener for the link and returns at once; false (with a log line) when it cannot be
  // started. The opener's exit is collected on a thread of its own.
  bool open(const std::string& url);
  // Waits until every opener started so far has exited (tests; the game never waits for one).
  void wait_for_openers();

 private:
  struct Children {
    std::mutex mutex;
    std::condition_variable exited;
    int running = 0;
  };
  std::shared_ptr<Children> children_;
  std::optional<bool> market_handled_;
};

// The web page of a market: link's store page ("market://details?id=X" is
// "https://play.google.com/store/apps/details?id=X"); empty when the link is not a market: link.
std::string web_store_link(std::string_view url);
// Whether the desktop names an application for links of this scheme (xdg-mime query default
// x-scheme-handler/SCHEME prints one); false when xdg-mime cannot be run.
bool has_scheme_handler(const std::string& scheme);

}  // namespace bh::engine
