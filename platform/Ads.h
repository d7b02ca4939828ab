#pragma once
// The advertising SDK, as far as the game uses it: a global request configuration, initialisation
// with one completion call, the consent calls of the two mediation networks, banner views,
// interstitial ads and rewarded ads, ad requests and ad sizes.
//
// Like a phone's SDK, the network works on a thread of its own; every event handler below is run
// by the engine on the main thread, in the frame's SDK-event phase, never from inside the call
// that caused it. An object that was destroyed (or whose destroy() ran) gets no further events.
// Sizes and points are in density-independent units (dp: 1/160 inch) unless a name says pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bh::ads {

namespace detail {
class AdSession;  // the engine's side of the SDK; SDK objects hold it weakly
}

// ---------------------------------------------------------------- sizes and positions

class AdSize {
 public:
  enum class Kind { fixed, smart_banner, anchored_adaptive };
  static constexpr int kFullWidth = -1;  // "as wide as the screen", for adaptive sizes

  constexpr AdSize() = default;  // 0 x 0: no size
  constexpr AdSize(int width, int height) : width_(width), height_(height) {}

  static constexpr AdSize banner() { return {320, 50}; }
  static constexpr AdSize medium_rectangle() { return {300, 250}; }
  static constexpr AdSize leaderboard() { return {728, 90}; }
  // As wide as the screen; the height follows the screen height (32, 50 or 90).
  static constexpr AdSize smart_banner() { return AdSize(Kind::smart_banner, kFullWidth, 0); }
  // `width` in dp or kFullWidth; the height is chosen by the network for that width.
  static constexpr AdSize anchored_adaptive_banner_for_current_orientation(int width) {
    return AdSize(Kind::anchored_adaptive, width, 0);
  }

  Kind kind() const { return kind_; }
  // For fixed sizes the size itself; for the others the width asked for (or kFullWidth) and 0.
  int width() const { return width_; }
  int height() const { return height_; }
  friend constexpr bool operator==(const AdSize&, const AdSize&) = default;

 private:
  constexpr AdSize(Kind k, int w, int h) : kind_(k), width_(w), height_(h) {}
  Kind kind_ = Kind::fixed;
  int width_ = 0;
  int height_ = 0;
};

// Where a banner view sits on the screen.
enum class AdPosition { top, bottom, top_left, top_right, bottom_left, bottom_right, center };

// ---------------------------------------------------------------- requests and configuration

class AdRequest {
 public:
  using Extras = std::vector<std::pair<std::string, std::string>>;
  class Builder {
   public:
    // Extras keep their order; the network sees them as given.
    Builder& add_extra(std::string key, std::string value) {
      extras_.emplace_back(std::move(key), std::move(value));
      return *this;
    }
    AdRequest build() const { return AdRequest(extras_); }

   private:
    Extras extras_;
  };
  const Extras& extras() const { return extras_; }

 private:
  explicit AdRequest(Extras e) : extras_(std::move(e)) {}
  Extras extras_;
};

class RequestConfiguration {
 public:
  class Builder {
   public:
    // Lets the network use the app's key for mediation requests of the same app.
    Builder& set_same_app_key_enabled(bool on) {
      same_app_key_ = on;
      return *this;
    }
    RequestConfiguration build() const { return RequestConfiguration(same_app_key_); }

   private:
    bool same_app_key_ = false;
  };
  bool same_app_key_enabled() const { return same_app_key_; }

 private:
  explicit RequestConfiguration(bool same) : same_app_key_(same) {}
  bool same_app_key_ = false;
};

// Installs the configuration every later request uses.
void set_request_configuration(const RequestConfiguration& config);

// ---------------------------------------------------------------- initialisation

enum class InitializationState { not_ready = 0, ready = 1 };

struct AdapterStatus {
  InitializationState state = InitializationState::not_ready;
  std::string description;
  int latency_ms = 0;
};

class InitializationStatus {
 public:
  using Map = std::vector<std::pair<std::string, AdapterStatus>>;  // adapter name -> status
  explicit InitializationStatus(Map m) : map_(std::move(m)) {}
  // In the network's order of its adapters.
  const Map& adapter_status_map() const { return map_; }

 private:
  Map map_;
};

// Starts the SDK. `on_complete` runs once, on the main thread, when the network has initialised
// (which may take a while, or never happen).
void initialize(std::function<void(const InitializationStatus&)> on_complete);

// Consent signals of the two mediation networks.
namespace mediation_a {
void set_has_user_consent(bool consent);
}
namespace mediation_b {
enum class DataUseConsent { non_behavioral, behavioral };
void add_data_use_consent(DataUseConsent consent);
}  // namespace mediation_b

// ---------------------------------------------------------------- events

class ResponseInfo {
 public:
  ResponseInfo() = default;
  ResponseInfo(std::string response_id, std::string adapter)
      : id_(std::move(response_id)), adapter_(std::move(adapter)) {}
  const std::string& response_id() const { return id_; }
  const std::string& mediation_adapter() const { return adapter_; }
  std::string to_string() const;

 private:
  std::string id_, adapter_;
};

class AdError {
 public:
  // Error codes of the network.
  static constexpr int kInternalError = 0;
  static constexpr int kInvalidRequest = 1;
  static constexpr int kNetworkError = 2;
  static constexpr int kNoFill = 3;
  static constexpr int kAdAlreadyUsed = 4;

  AdError() = default;
  AdError(int code, std::string message, std::string domain)
      : code_(code), message_(std::move(message)), domain_(std::move(domain)) {}
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  const std::string& domain() const { return domain_; }
  std::string to_string() const;

 private:
  int code_ = kInternalError;
  std::string message_, domain_;
};

class LoadAdError : public AdError {
 public:
  LoadAdError() = default;
  LoadAdError(AdError e, ResponseInfo info) : AdError(std::move(e)), info_(std::move(info)) {}
  const ResponseInfo& response_info() const { return info_; }
  std::string to_string() const;

 private:
  ResponseInfo info_;
};

struct AdFailedToLoadEventArgs {
  LoadAdError load_ad_error;
  std::string to_string() const;
};

struct AdErrorEventArgs {
  AdError ad_error;
  std::string to_string() const;
};

struct AdValue {
  enum class Precision { unknown, estimated, publisher_provided, precise };
  Precision precision = Precision::unknown;
  int64_t value_micros = 0;
  std::string currency_code;
};

struct Reward {
  double amount = 0;
  std::string type;
};

// ---------------------------------------------------------------- ad objects

// A banner view on screen. It is shown when created; hide() hides it. It draws only once an ad has
// loaded into it. A click on the banner opens the ad (opening), leaving it closes (closed).
class BannerView {
 public:
  BannerView(std::string ad_unit_id, AdSize size, AdPosition position);
  BannerView(std::string ad_unit_id, AdSize size, int x, int y);  // top-left corner, dp
  ~BannerView();                                                  // destroys it
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  std::function<void()> on_ad_loaded;
  std::function<void(const AdFailedToLoadEventArgs&)> on_ad_failed_to_load;
  std::function<void()> on_ad_opening;
  std::function<void()> on_ad_closed;
  std::function<void(const AdValue&)> on_paid_event;

  void load_ad(const AdRequest& request);  // a newer load replaces one in flight
  void show();
  void hide();
  void destroy();  // from now on nothing happens and no event arrives
  void set_position(AdPosition position);
  void set_position(int x, int y);  // top-left corner, dp from the screen's top-left
  float width_in_pixels() const;
  float height_in_pixels() const;
  uint64_t id() const { return id_; }  // the network's name for this view (0 once destroyed)

 private:
  uint64_t id_ = 0;
  std::weak_ptr<detail::AdSession> session_;
};

// A full-screen ad shown between screens. is_loaded() is true from the loaded event until show().
class InterstitialAd {
 public:
  explicit InterstitialAd(std::string ad_unit_id);
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  std::function<void()> on_ad_loaded;
  std::function<void(const AdFailedToLoadEventArgs&)> on_ad_failed_to_load;
  std::function<void()> on_ad_opening;
  std::function<void()> on_ad_closed;
  std::function<void(const AdErrorEventArgs&)> on_ad_failed_to_show;
  std::function<void(const AdValue&)> on_paid_event;

  void load_ad(const AdRequest& request);
  bool is_loaded() const;
  void show();  // does nothing unless loaded
  void destroy();
  uint64_t id() const { return id_; }

 private:
  uint64_t id_ = 0;
  std::weak_ptr<detail::AdSession> session_;
};

// A full-screen ad that rewards the user for watching it.
class RewardedAd {
 public:
  explicit RewardedAd(std::string ad_unit_id);
  ~RewardedAd();
  RewardedAd(const RewardedAd&) = delete;
  RewardedAd& operator=(const RewardedAd&) = delete;

  std::function<void()> on_ad_loaded;
  std::function<void(const AdFailedToLoadEventArgs&)> on_ad_failed_to_load;
  std::function<void(const AdErrorEventArgs&)> on_ad_failed_to_show;
  std::function<void()> on_ad_opening;
  std::function<void()> on_ad_closed;
  std::function<void(const Reward&)> on_user_earned_reward;
  std::function<void(const AdValue&)> on_paid_event;

  void load_ad(const AdRequest& request);
  bool is_loaded() const;
  void show();  // does nothing unless loaded
  void destroy();
  uint64_t id() const { return id_; }

 private:
  uint64_t id_ = 0;
  std::weak_ptr<detail::AdSession> session_;
};

}  // namespace bh::ads
