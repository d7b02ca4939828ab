// platform/Ads.h, served by the running World's simulated ad network.
#include "engine/adnet/ad_network.h"
#include "platform/Ads.h"

namespace bh::ads {

using engine::adnet::AdKind;
using engine::adnet::AdNetwork;

namespace {
// The network behind an object, or null once it is gone (or the object was destroyed).
AdNetwork* live(const std::weak_ptr<detail::AdSession>& s, uint64_t id) {
  // An id of 0 marks an object whose destroy() has run, so a later call on it stops here without
  // touching the session.
  if (id == 0) return nullptr;
  // The object holds its session weakly and does not keep it alive; lock() gives null once the
  // session is gone. The lock ends on return, so callers use the pointer at once and never store
  // it.
  auto session = s.lock();
  return session ? session->network : nullptr;
}

// Characters inside s are copied as they are, without escaping, so the text forms built from this
// need not parse as JSON.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
}  // namespace

// ---------------------------------------------------------------- text forms

std::string ResponseInfo::to_string() const {
  return "{ \"Response ID\": " + quoted(id_) + ", \"Mediation Adapter Class Name\": " + quoted(adapter_) + " }";
}

std::string AdError::to_string() const {
  return "{ \"Code\": " + std::to_string(code_) + ", \"Message\": " + quoted(message_) +
         ", \"Domain\": " + quoted(domain_) + " }";
}

// The response info is nested as an object of its own. Code 3 with message "No fill" starts as {
// "Code": 3, "Message": "No fill", and ends with the braces of both objects.
std::string LoadAdError::to_string() const {
  return "{ \"Code\": " + std::to_string(code()) + ", \"Message\": " + quoted(message()) +
         ", \"Domain\": " + quoted(domain()) + ", \"Response Info\": " + info_.to_string() + " }";
}

std::string AdFailedToLoadEventArgs::to_string() const {
  return "AdFailedToLoadEventArgs " + load_ad_error.to_string();
}

std::string AdErrorEventArgs::to_string() const { return "AdErrorEventArgs " + ad_error.to_string(); }

// ---------------------------------------------------------------- global calls

void set_request_configuration(const RequestConfiguration& config) {
  engine::adnet::network().set_request_configuration(config);
}

void initialize(std::function<void(const InitializationStatus&)> on_complete) {
  engine::adnet::network().initialize(std::move(on_complete));
}

namespace mediation_a {
// Nothing is kept here: the network is handed the call as text, for example
// mediation_a.set_has_user_consent(true).
void set_has_user_consent(bool consent) {
  engine::adnet::network().note_consent(std::string("mediation_a.set_has_user_consent(") +
                                        (consent ? "true" : "false") + ")");
}
}  // namespace mediation_a

namespace mediation_b {
void add_data_use_consent(DataUseConsent consent) {
  // A value other than non_behavioral is noted as behavioral.
  engine::adnet::network().note_consent(std::string("mediation_b.add_data_use_consent(") +
                                        (consent == DataUseConsent::non_behavioral ? "non_behavioral" : "behavioral") +
                                        ")");
}
}  // namespace mediation_b

// ---------------------------------------------------------------- banner views

BannerView::BannerView(std::string ad_unit_id, AdSize size, AdPosition position) {
  // The object stays with the network that is current here. Later calls go through session_ and do
  // not ask for the current network again.
  AdNetwork& n = engine::adnet::network();
  id_ = n.create(AdKind::banner, this, std::move(ad_unit_id));
  session_ = n.session();
  // Size and position are filed under the id, so create() has to come first.
  n.set_banner_size(id_, size);
  n.set_banner_position(id_, position);
}

BannerView::BannerView(std::string ad_unit_id, AdSize size, int x, int y) {
  AdNetwork& n = engine::adnet::network();
  id_ = n.create(AdKind::banner, this, std::move(ad_unit_id));
  session_ = n.session();
  n.set_banner_size(id_, size);
  n.set_banner_position(id_, x, y);
}

// After an explicit destroy() this second call does nothing, because the id is already 0.
BannerView::~BannerView() { destroy(); }

void BannerView::load_ad(const AdRequest& request) {
  if (AdNetwork* n = live(session_, id_)) n->load(id_, request);
}
void BannerView::show() {
  if (AdNetwork* n = live(session_, id_)) n->show(id_);
}
void BannerView::hide() {
  if (AdNetwork* n = live(session_, id_)) n->hide(id_);
}
void BannerView::destroy() {
  if (AdNetwork* n = live(session_, id_)) n->destroy(id_);
  // Cleared even when the network is already gone. From here on load, show, hide and a repeated
  // destroy() have no effect, and the sizes read as 0.
  id_ = 0;
}
void BannerView::set_position(AdPosition position) {
  if (AdNetwork* n = live(session_, id_)) n->set_banner_position(id_, position);
}
void BannerView::set_position(int x, int y) {
  if (AdNetwork* n = live(session_, id_)) n->set_banner_position(id_, x, y);
}
float BannerView::width_in_pixels() const {
  AdNetwork* n = live(session_, id_);
  // The banner comes back as an optional, so a missing network and a network without a frame for
  // this id both end as a width of 0.
  auto b = n ? n->banner(id_) : std::nullopt;
  return b ? static_cast<float>(b->frame.width) : 0.0f;
}
float BannerView::height_in_pixels() const {
  AdNetwork* n = live(session_, id_);
  auto b = n ? n->banner(id_) : std::nullopt;
  return b ? static_cast<float>(b->frame.height) : 0.0f;
}

// ---------------------------------------------------------------- full-screen ads

InterstitialAd::InterstitialAd(std::string ad_unit_id) {
  // As with banners, the id and the session are both needed before another method can reach the
  // network.
  AdNetwork& n = engine::adnet::network();
  id_ = n.create(AdKind::interstitial, this, std::move(ad_unit_id));
  session_ = n.session();
}
InterstitialAd::~InterstitialAd() { destroy(); }
void InterstitialAd::load_ad(const AdRequest& request) {
  if (AdNetwork* n = live(session_, id_)) n->load(id_, request);
}
bool InterstitialAd::is_loaded() const {
  AdNetwork* n = live(session_, id_);
  // False, rather than an error, once the ad is destroyed or its network has gone.
  return n && n->is_loaded(id_);
}
void InterstitialAd::show() {
  if (AdNetwork* n = live(session_, id_)) n->show(id_);
}
void InterstitialAd::destroy() {
  if (AdNetwork* n = live(session_, id_)) n->destroy(id_);
  // The id goes only after the network has been told, since the call above needs it.
  id_ = 0;
}

RewardedAd::RewardedAd(std::string ad_unit_id) {
  AdNetwork& n = engine::adnet::network();
  id_ = n.create(AdKind::rewarded, this, std::move(ad_unit_id));
  session_ = n.session();
}
RewardedAd::~RewardedAd() { destroy(); }
void RewardedAd::load_ad(const AdRequest& request) {
  if (AdNetwork* n = live(session_, id_)) n->load(id_, request);
}
bool RewardedAd::is_loaded() const {
  AdNetwork* n = live(session_, id_);
  // The null test comes first, so a rewarded ad that outlives its network simply reports that it
  // is not loaded.
  return n && n->is_loaded(id_);
}
void RewardedAd::show() {
  if (AdNetwork* n = live(session_, id_)) n->show(id_);
}
void RewardedAd::destroy() {
  if (AdNetwork* n = live(session_, id_)) n->destroy(id_);
  id_ = 0;
}

}  // namespace bh::ads
