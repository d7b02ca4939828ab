#pragma once
// The simulated ad network behind platform/Ads.h, as a service of the World. The game's SDK calls
// land here on the main thread and go on to the network's worker (ad_server.h); its answers come
// back once a frame, in FramePhase::sdk_events, and are handed to the SDK objects' handlers there.
// Events of an object destroyed meanwhile are dropped.
//
// It also keeps what the network shows, for the window to draw: the banner views with their
// frames in pixels, and the full-screen ad with its close button. While a full-screen ad shows,
// the World's frames are held (World::set_frames_held): only input, SDK events and drawing run.
// Meanwhile the network takes every pointer event before the game's UI: a tap (down and up) inside
// the close button closes the ad; nothing reaches the game beneath.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/adnet/ad_config.h"
#include "engine/adnet/ad_server.h"
#include "engine/core/world.h"
#include "engine/ui/ui_service.h"
#include "platform/Ads.h"

namespace bh::engine::adnet {
class AdNetwork;
}

namespace bh::ads::detail {
// What SDK objects hold weakly: once the network is gone their calls do nothing.
class AdSession {
 public:
  explicit AdSession(engine::adnet::AdNetwork* n) : network(n) {}
  engine::adnet::AdNetwork* const network;
};
}  // namespace bh::ads::detail

namespace bh::engine::adnet {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;  // top-left origin, y down
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct BannerState {
  uint64_t id = 0;
  std::string ad_unit_id;
  ads::AdSize requested;
  int width_dp = 0, height_dp = 0;  // the size the request resolved to
  bool visible = true;              // shown, not hidden
  bool has_ad = false;              // an ad has loaded into it
  bool anchored = true;
  ads::AdPosition anchor = ads::AdPosition::top;
  int x_dp = 0, y_dp = 0;  // when not anchored
  PixelRect frame;         // on screen, in pixels
  bool drawn() const { return visible && has_ad; }
};

struct FullscreenState {
  uint64_t object = 0;
  AdKind kind = AdKind::interstitial;  // banner: the landing page of a clicked banner
  std::string ad_unit_id;
  double opened_at = 0;  // unscaled seconds
  PixelRect close_button;
};

// A request as the network received it.
struct RequestRecord {
  uint64_t object = 0;
  AdKind kind = AdKind::banner;
  std::string ad_unit_id;
  ads::AdRequest::Extras extras;
  double time = 0;
};

class AdNetwork final : public FrameSystem, public PointerOverlay {
 public:
  explicit AdNetwork(World& world);
  ~AdNetwork() override;

  // Replaces the settings; loads and shows asked for from now on follow them.
  void configure(const Config& config);
  const Config& config() const { return *config_; }

  // --- what the network shows
  std::vector<BannerState> banners() const;  // every live view, in creation order
  std::optional<BannerState> banner(uint64_t id) const;
  const std::optional<FullscreenState>& fullscreen() const { return fullscreen_; }
  // The tap on the full-screen ad's close button. False when no full-screen ad shows.
  bool close_fullscreen_ad();
  // A tap on a drawn banner: opens its landing page full-screen (closed with the button above).
  bool click_banner(uint64_t id);

  // --- what the game asked of the network
  const std::vector<RequestRecord>& requests() const { return requests_; }
  int initialize_calls() const { return initialize_calls_; }
  const std::optional<ads::RequestConfiguration>& request_configuration() const { return request_configuration_; }
  // "mediation_a.set_has_user_consent(true)", "mediation_b.add_data_use_consent(non_behavioral)", in order.
  const std::vector<std::string>& consent_calls() const { return consent_calls_; }
  // Called on the thread that delivers each event, just before its handler (tests, tracing).
  void set_delivery_observer(std::function<void(const Event&)> f) { observer_ = std::move(f); }
  std::thread::id worker_thread() const { return server_.worker_id(); }

  void run(FramePhase phase, double dt) override;
  bool intercept(const ui::PointerEvent& e) override;

  // --- the SDK objects' side (platform/Ads.h)
  const std::shared_ptr<ads::detail::AdSession>& session() const { return session_; }
  void set_request_configuration(const ads::RequestConfiguration& c) { request_configuration_ = c; }
  void initialize(std::function<void(const ads::InitializationStatus&)> on_complete);
  void note_consent(std::string call) { consent_calls_.push_back(std::move(call)); }
  uint64_t create(AdKind kind, void* object, std::string ad_unit_id);
  void destroy(uint64_t id);
  void load(uint64_t id, const ads::AdRequest& request);
  bool is_loaded(uint64_t id) const;
  void show(uint64_t id);
  void hide(uint64_t id);
  void set_banner_size(uint64_t id, ads::AdSize size);
  void set_banner_position(uint64_t id, ads::AdPosition anchor);
  void set_banner_position(uint64_t id, int x_dp, int y_dp);

 private:
  struct Entry {
    AdKind kind = AdKind::banner;
    void* object = nullptr;  // the BannerView, InterstitialAd or RewardedAd
    bool loaded = false;     // full-screen ads: loaded and not shown since
    BannerState banner;
  };
  Entry* find(uint64_t id);
  const Entry* find(uint64_t id) const;
  BannerState with_frame(const BannerState& b) const;
  int to_pixels(double dp) const;
  int to_dp(int pixels) const;
  void deliver(const Event& e);
  void post(Command c);

  World& world_;
  std::thread::id main_thread_;
  std::shared_ptr<ads::detail::AdSession> session_;
  std::shared_ptr<const Config> config_;
  std::unordered_map<uint64_t, Entry> objects_;
  std::vector<uint64_t> banner_order_;
  std::unordered_map<uint64_t, std::function<void(const ads::InitializationStatus&)>> init_callbacks_;
  uint64_t next_id_ = 0;
  std::optional<FullscreenState> fullscreen_;
  struct ClosePress {
    int pointer_id;
    uint64_t object;  // the full-screen ad it went down on
  };
  std::optional<ClosePress> close_press_;
  std::vector<RequestRecord> requests_;
  int initialize_calls_ = 0;
  std::optional<ads::RequestConfiguration> request_configuration_;
  std::vector<std::string> consent_calls_;
  std::function<void(const Event&)> observer_;
  AdServer server_;  // last: its worker stops before the rest goes
};

// The network of the running World (made on first use with the built-in settings).
AdNetwork& network();

}  // namespace bh::engine::adnet
