/*
 * Turns the SDK objects' calls into time-stamped commands for the worker, and the worker's answers
 * into state changes and handler calls. A call finds its entry in objects_ by id, updates it and,
 * where the network has to act, posts a command; once a frame run() fetches the events due and
 * deliver() applies them. The full-screen state changes only in deliver(), so between a show and
 * its opening event nothing covers the screen yet. The maps here have no lock, which is why calls
 * must stay on the main thread.
 */
#include "engine/adnet/ad_network.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace bh::engine::adnet {

namespace {
constexpr int kCloseButtonDp = 32;
constexpr int kCloseMarginDp = 12;
}  // namespace

// The default Config equals the one the server starts with, so no configure command is needed
// until the settings change.
AdNetwork::AdNetwork(World& world)
    : world_(world),
      main_thread_(std::this_thread::get_id()),
      session_(std::make_shared<ads::detail::AdSession>(this)),
      config_(std::make_shared<Config>()) {
  world_.add_system(FramePhase::sdk_events, this);
  // Made here, so the UI service is the older one and outlives this network.
  world_.service<UiService>().add_overlay(*this);
}

// Holding frames is undone here because no closed event will be delivered any more; otherwise the
// World would stay frozen after an ad was up.
AdNetwork::~AdNetwork() {
  world_.remove_system(this);
  if (auto* ui = world_.find_service<UiService>()) ui->remove_overlay(*this);
  if (fullscreen_) world_.set_frames_held(false);
}

void AdNetwork::configure(const Config& config) {
  // The worker gets a reference to this constant copy, so both threads can read it without a lock.
  // Commands posted earlier are still handled with the old settings.
  config_ = std::make_shared<const Config>(config);
  Command c;
  c.type = Command::Type::configure;
  c.config = config_;
  post(std::move(c));
}

void AdNetwork::post(Command c) {
  assert(std::this_thread::get_id() == main_thread_ && "SDK calls come from the main thread");
  // Stamped at the call, so latencies count from the frame that asked and not from when the worker
  // gets to it.
  c.time = world_.unscaled_now();
  server_.post(std::move(c));
}

// ---------------------------------------------------------------- the frame

void AdNetwork::run(FramePhase, double) {
  assert(std::this_thread::get_id() == main_thread_);
  // Commands that handlers post during this loop do not change the list; their events come with a
  // later frame's advance at the earliest.
  for (const Event& e : server_.advance(world_.unscaled_now())) deliver(e);
}

namespace {
// Runs the object's handler for the event; the handler is copied first, because it may destroy
// the object (and with it the handler) while it runs.
template <class T>
bool run_handler(T& obj, const Event& e, const std::function<void(const Event&)>& observer) {
  // Returns false when no handler is set, and then the observer is not told of the event either.
  auto call = [&](const auto& handler, auto&&... args) {
    auto h = handler;
    if (!h) return false;
    if (observer) observer(e);
    h(args...);
    return true;
  };
  switch (e.type) {
    case Event::Type::loaded:
      return call(obj.on_ad_loaded);
    case Event::Type::failed_to_load:
      return call(obj.on_ad_failed_to_load, ads::AdFailedToLoadEventArgs{e.load_error});
    case Event::Type::opening:
      return call(obj.on_ad_opening);
    case Event::Type::closed:
      return call(obj.on_ad_closed);
    case Event::Type::paid:
      return call(obj.on_paid_event, e.value);
    case Event::Type::failed_to_show:
      // Compiled only for types that have this handler, so one template can serve banners and
      // full-screen ads alike.
      if constexpr (requires { obj.on_ad_failed_to_show; })
        return call(obj.on_ad_failed_to_show, ads::AdErrorEventArgs{e.ad_error});
      return false;
    case Event::Type::earned_reward:
      if constexpr (requires { obj.on_user_earned_reward; }) return call(obj.on_user_earned_reward, e.reward);
      return false;
    case Event::Type::initialized:
      return false;
  }
  return false;
}
}  // namespace

void AdNetwork::deliver(const Event& e) {
  if (e.type == Event::Type::initialized) {
    auto it = init_callbacks_.find(e.object);
    if (it == init_callbacks_.end()) return;
    // Moved out and erased before the call, so the callback may itself call initialize(), which
    // changes the map.
    auto callback = std::move(it->second);
    init_callbacks_.erase(it);
    if (!callback) return;
    if (observer_) observer_(e);
    callback(ads::InitializationStatus(e.adapters));
    return;
  }
  // What the screen shows follows the network, whether or not the object still exists.
  if (e.type == Event::Type::opening) {
    FullscreenState f;
    f.object = e.object;
    f.kind = e.kind;
    f.ad_unit_id = e.ad_unit_id;
    f.opened_at = world_.unscaled_now();
    const int w = world_.device().width;
    // At 320 dpi on a screen 1080 wide, x = 1080 - 88 = 992, and the button is 64 pixels square
    // with 24 left free beside and above it.
    f.close_button = {w - to_pixels(kCloseButtonDp + kCloseMarginDp), to_pixels(kCloseMarginDp),
                      to_pixels(kCloseButtonDp), to_pixels(kCloseButtonDp)};
    fullscreen_ = f;
    world_.set_frames_held(true);
  } else if (e.type == Event::Type::closed && fullscreen_ && fullscreen_->object == e.object) {
    // Cleared before the handler runs, so the game's close handler already sees a free screen.
    fullscreen_.reset();
    world_.set_frames_held(false);
  }

  Entry* en = find(e.object);
  if (!en) return;  // destroyed meanwhile: its events are void
  // Set before the handler runs, so a loaded handler can call show() at once.
  if (e.type == Event::Type::loaded) {
    if (en->kind == AdKind::banner)
      en->banner.has_ad = true;
    else
      en->loaded = true;
  }
  // The casts hold only if create() was given a pointer of exactly the type its kind names. The
  // entry must not be used after the handler, which may have destroyed it.
  switch (en->kind) {
    case AdKind::banner:
      run_handler(*static_cast<ads::BannerView*>(en->object), e, observer_);
      break;
    case AdKind::interstitial:
      run_handler(*static_cast<ads::InterstitialAd*>(en->object), e, observer_);
      break;
    case AdKind::rewarded:
      run_handler(*static_cast<ads::RewardedAd*>(en->object), e, observer_);
      break;
  }
}

// ---------------------------------------------------------------- what it shows

namespace {
double density(const DeviceState& d) { return d.dpi > 0 ? d.dpi / 160.0 : 1.0; }  // none reported: 160 dpi
}  // namespace

// At 420 dpi the density is 2.625, so 50 dp gives 131.25 and rounds to 131 pixels.
int AdNetwork::to_pixels(double dp) const { return static_cast<int>(std::lround(dp * density(world_.device()))); }

// Rounding makes this an inexact inverse at low densities: at 120 dpi, 2 dp become 2 pixels, which
// come back as 3 dp.
int AdNetwork::to_dp(int pixels) const { return static_cast<int>(std::lround(pixels / density(world_.device()))); }

// The frame is worked out on each read from the current screen, so anchored banners follow a
// resize, while the stored entry's frame stays empty. A 640x100 pixel banner anchored at the
// bottom of 1080x1920 lands at x 220, y 1820.
BannerState AdNetwork::with_frame(const BannerState& b) const {
  BannerState out = b;
  const int sw = world_.device().width, sh = world_.device().height;
  const int w = to_pixels(b.width_dp), h = to_pixels(b.height_dp);
  int x = 0, y = 0;
  if (!b.anchored) {
    x = to_pixels(b.x_dp);
    y = to_pixels(b.y_dp);
  } else {
    switch (b.anchor) {
      case ads::AdPosition::top:
        x = (sw - w) / 2;
        break;
      case ads::AdPosition::bottom:
        x = (sw - w) / 2, y = sh - h;
        break;
      case ads::AdPosition::top_left:
        break;
      case ads::AdPosition::top_right:
        x = sw - w;
        break;
      case ads::AdPosition::bottom_left:
        y = sh - h;
        break;
      case ads::AdPosition::bottom_right:
        x = sw - w, y = sh - h;
        break;
      case ads::AdPosition::center:
        x = (sw - w) / 2, y = (sh - h) / 2;
        break;
    }
  }
  out.frame = {x, y, w, h};
  return out;
}

std::vector<BannerState> AdNetwork::banners() const {
  std::vector<BannerState> out;
  // The lookup cannot fail: create() and destroy() keep banner_order_ and objects_ in step.
  for (uint64_t id : banner_order_) out.push_back(with_frame(find(id)->banner));
  return out;
}

std::optional<BannerState> AdNetwork::banner(uint64_t id) const {
  const Entry* en = find(id);
  if (!en || en->kind != AdKind::banner) return std::nullopt;
  return with_frame(en->banner);
}

// Only asks for the close; fullscreen_ stays set until the closed event arrives. A second call
// before then is harmless, as the server drops the extra event.
bool AdNetwork::close_fullscreen_ad() {
  if (!fullscreen_) return false;
  Command c;
  c.type = Command::Type::close;
  c.object = fullscreen_->object;
  c.kind = fullscreen_->kind;
  c.ad_unit_id = fullscreen_->ad_unit_id;
  post(std::move(c));
  return true;
}

bool AdNetwork::intercept(const ui::PointerEvent& e) {
  if (!fullscreen_) {
    close_press_.reset();
    return false;
  }
  // The close button in pointer coordinates (origin bottom-left).
  const PixelRect& b = fullscreen_->close_button;
  // Flips y: on a screen 1920 high, a button at y 24 and 64 high has its lower edge at 1920 - 24 -
  // 64 = 1832.
  const Rect close{static_cast<float>(b.x), static_cast<float>(world_.device().height - b.y - b.height),
                   static_cast<float>(b.width), static_cast<float>(b.height)};
  // The object is compared too, so a press begun on one ad cannot close the next one.
  const bool pressing = close_press_ && close_press_->pointer_id == e.pointer_id && close_press_->object == fullscreen_->object;
  switch (e.phase) {
    case ui::PointerPhase::down:
      if (close.contains(e.position))
        close_press_ = ClosePress{e.pointer_id, fullscreen_->object};
      else if (pressing)
        close_press_.reset();
      break;
    case ui::PointerPhase::up:
      if (pressing) {
        close_press_.reset();
        if (close.contains(e.position)) close_fullscreen_ad();
      }
      break;
    case ui::PointerPhase::cancel:
      if (pressing) close_press_.reset();
      break;
    // Moving off the button keeps the press alive; only where the pointer is released counts.
    case ui::PointerPhase::move: break;
  }
  return true;
}

bool AdNetwork::click_banner(uint64_t id) {
  const Entry* en = find(id);
  // Two clicks within one frame both pass this test, as fullscreen_ is not set yet; the server
  // then opens only the first.
  if (!en || en->kind != AdKind::banner || !en->banner.drawn() || fullscreen_) return false;
  Command c;
  c.type = Command::Type::click;
  c.object = id;
  c.kind = AdKind::banner;
  c.ad_unit_id = en->banner.ad_unit_id;
  post(std::move(c));
  return true;
}

// ---------------------------------------------------------------- the SDK objects' side

AdNetwork::Entry* AdNetwork::find(uint64_t id) {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second;
}

const AdNetwork::Entry* AdNetwork::find(uint64_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : &it->second;
}

void AdNetwork::initialize(std::function<void(const ads::InitializationStatus&)> on_complete) {
  ++initialize_calls_;
  // Objects draw from the same counter, so an initialisation id never equals an object id. Ids
  // start at 1.
  const uint64_t id = ++next_id_;
  init_callbacks_[id] = std::move(on_complete);
  Command c;
  c.type = Command::Type::initialize;
  c.object = id;
  post(std::move(c));
}

// Posts nothing; the server first hears of the object when it loads. The banner part of the entry
// holds the ad unit id for full-screen ads as well.
uint64_t AdNetwork::create(AdKind kind, void* object, std::string ad_unit_id) {
  assert(std::this_thread::get_id() == main_thread_);
  const uint64_t id = ++next_id_;
  Entry& en = objects_[id];
  en.kind = kind;
  en.object = object;
  en.banner.id = id;
  en.banner.ad_unit_id = std::move(ad_unit_id);
  if (kind == AdKind::banner) banner_order_.push_back(id);
  return id;
}

void AdNetwork::destroy(uint64_t id) {
  // Unknown ids and repeated calls end here, so at most one destroy command goes out per object.
  if (!objects_.erase(id)) return;
  std::erase(banner_order_, id);
  Command c;
  c.type = Command::Type::destroy;
  c.object = id;
  post(std::move(c));
}

// An ad already loaded stays ready to show while the new load runs, and also if that load fails.
void AdNetwork::load(uint64_t id, const ads::AdRequest& request) {
  Entry* en = find(id);
  if (!en) return;
  requests_.push_back({id, en->kind, en->banner.ad_unit_id, request.extras(), world_.unscaled_now()});
  Command c;
  c.type = Command::Type::load;
  c.object = id;
  c.kind = en->kind;
  c.ad_unit_id = en->banner.ad_unit_id;
  // Read here, at the call; going offline later does not change this load's answer.
  c.offline = world_.device().reachability == app::Reachability::not_reachable;
  post(std::move(c));
}

// Always false for banners, whose loads set has_ad instead.
bool AdNetwork::is_loaded(uint64_t id) const {
  const Entry* en = find(id);
  return en && en->loaded;
}

void AdNetwork::show(uint64_t id) {
  Entry* en = find(id);
  if (!en) return;
  if (en->kind == AdKind::banner) {
    en->banner.visible = true;
    return;
  }
  // Without a loaded ad the call is dropped, with no failed_to_show event. With one, the ad is
  // used up even if the server then refuses to show it.
  if (!en->loaded) return;
  en->loaded = false;  // an ad is shown once; from now on the object reports not loaded
  Command c;
  c.type = Command::Type::show;
  c.object = id;
  c.kind = en->kind;
  c.ad_unit_id = en->banner.ad_unit_id;
  post(std::move(c));
}

void AdNetwork::hide(uint64_t id) {
  if (Entry* en = find(id); en && en->kind == AdKind::banner) en->banner.visible = false;
}

// The size is resolved once, against the screen as it is now; call it again after a resize to
// refit a full-width banner.
void AdNetwork::set_banner_size(uint64_t id, ads::AdSize size) {
  Entry* en = find(id);
  if (!en) return;
  BannerState& b = en->banner;
  b.requested = size;
  const int screen_w = to_dp(world_.device().width), screen_h = to_dp(world_.device().height);
  switch (size.kind()) {
    case ads::AdSize::Kind::fixed:
      b.width_dp = size.width();
      b.height_dp = size.height();
      break;
    case ads::AdSize::Kind::smart_banner:
      b.width_dp = screen_w;
      // A screen 640 dp high gets 50, one of 800 gets 90.
      b.height_dp = screen_h <= 400 ? 32 : screen_h <= 720 ? 50 : 90;
      break;
    case ads::AdSize::Kind::anchored_adaptive:
      b.width_dp = size.width() == ads::AdSize::kFullWidth ? screen_w : size.width();
      // A width of 360 gives 45, raised to 50; 600 gives 75; 800 gives 100, cut to 90.
      b.height_dp = std::clamp(b.width_dp / 8, 50, 90);
      break;
  }
}

// The last position call wins: anchored tells with_frame() whether to use the anchor or the
// offsets.
void AdNetwork::set_banner_position(uint64_t id, ads::AdPosition anchor) {
  if (Entry* en = find(id); en && en->kind == AdKind::banner) {
    en->banner.anchored = true;
    en->banner.anchor = anchor;
  }
}

void AdNetwork::set_banner_position(uint64_t id, int x_dp, int y_dp) {
  if (Entry* en = find(id); en && en->kind == AdKind::banner) {
    en->banner.anchored = false;
    en->banner.x_dp = x_dp;
    en->banner.y_dp = y_dp;
  }
}

AdNetwork& network() {
  World* w = World::current();
  assert(w && "no runtime is running");
  return w->service<AdNetwork>();
}

}  // namespace bh::engine::adnet
