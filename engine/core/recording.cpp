/*
 * Writes a session's per-frame input to a compact file and reads it back for replay. The writer
 * encodes the header, frames and checkpoints into chunks, gathers them in a pending buffer and
 * copies that into a memory-mapped file that grows in steps. The parser walks the same chunks,
 * checks each before decoding it, and keeps everything up to the first one it cannot use. Encoder
 * and parser must agree on field order and on the running last frame time, from which unchanged
 * frame times are left out.
 */
#include "engine/core/recording.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace bh::engine::recording {

namespace {

constexpr char kMagic[8] = {'B', 'H', 'R', 'E', 'P', 'L', 'A', 'Y'};
// These bytes are stored in the file. None is zero, which lets the parser tell unwritten space
// from a chunk.
enum : uint8_t { kHeader = 'H', kFrame = 'F', kIdle = 'I', kCheckpoint = 'C', kEnd = 'E' };
constexpr size_t kChunkHead = 4, kChunkTail = 4;
// The chunk head stores the length in two bytes, so this is the largest payload it can describe.
constexpr size_t kMaxPayload = 0xffff;

// Frame flags.
enum : uint32_t {
  // Each bit says that an optional part follows, in the order encode_frame writes them. A new bit
  // also needs the parser's limit of 1024 raised.
  kDtMicros = 1, kDtRaw = 2, kDeviceStart = 4, kDeviceSdk = 8, kPointers = 16, kLifecycle = 32, kAds = 64, kSettings = 128,
  kSettingsWritten = 256, kControls = 512
};

const std::array<uint32_t, 256>& crc_table() {
  // Built once, on first use: entry i is the remainder of byte i after eight shifts of the
  // reflected CRC-32 polynomial.
  static const std::array<uint32_t, 256> t = [] {
    std::array<uint32_t, 256> out{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      out[i] = c;
    }
    return out;
  }();
  return t;
}

uint32_t crc32(const unsigned char* p, size_t n) {
  // Standard CRC-32: it starts from all ones and is inverted at the end, so leading zero bytes
  // also change the result.
  uint32_t c = 0xffffffffu;
  const auto& t = crc_table();
  for (size_t i = 0; i < n; ++i) c = t[(c ^ p[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint8_t head_check(uint8_t type, uint16_t len) {
  // Guards the length before the parser trusts it to find the checksum. For type 'E' (69) and
  // length 1 the sum is 2139 + 7 + 0 + 90 = 2236, stored as 188. A head of zeros fails, as it
  // would need 90.
  return static_cast<uint8_t>((type * 31u + (len & 0xff) * 7u + (len >> 8) * 13u + 0x5au) & 0xff);
}

// ------------------------------------------------------------------ encoding

struct Out {
  std::string s;
  void u8(uint8_t v) { s.push_back(static_cast<char>(v)); }
  void var(uint64_t v) {
    // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xac
    // 0x02.
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0,
  // 1, 2, 3.
  void svar(int64_t v) { var((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  template <class T>
  void raw(T v) {
    char b[sizeof v];
    // Copied bytewise in the machine's own byte order, without padding between fields.
    std::memcpy(b, &v, sizeof v);
    s.append(b, sizeof v);
  }
  void str(std::string_view t) {
    var(t.size());
    s.append(t);
  }
  void device(const DeviceSnapshot& d) {
    svar(d.width), svar(d.height), raw(d.dpi), svar(d.refresh_rate);
    svar(d.safe_x), svar(d.safe_y), svar(d.safe_width), svar(d.safe_height);
    u8(d.reachability);
  }
};

struct In {
  const unsigned char* p;
  const unsigned char* end;
  // Stays set once a read has failed. Decoders can therefore read a whole group of fields and test
  // it once, before the result is used.
  bool bad = false;
  uint8_t u8() {
    if (p >= end) return bad = true, 0;
    return *p++;
  }
  uint64_t var() {
    uint64_t v = 0;
    // Ten bytes cover 64 bits; a number that still continues after the tenth is malformed.
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = u8();
      if (bad) return 0;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  int64_t svar() {
    const uint64_t v = var();
    // Undoes the sign folding: 3 gives 1 ^ -1, which is -2.
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  int32_t i32() {
    const int64_t v = svar();
    if (v < INT32_MIN || v > INT32_MAX) bad = true;
    return static_cast<int32_t>(v);
  }
  template <class T>
  T raw() {
    T v{};
    // Compared with what is left rather than by advancing the pointer, so `p` never passes `end`.
    if (static_cast<size_t>(end - p) < sizeof v) return bad = true, v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  std::string str() {
    const uint64_t n = var();
    if (bad || n > static_cast<uint64_t>(end - p)) return bad = true, std::string();
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    return s;
  }
  size_t count(size_t each_at_least) {  // an element count that fits in what is left
    const uint64_t n = var();
    if (bad || n * each_at_least > static_cast<uint64_t>(end - p)) return bad = true, 0;
    return static_cast<size_t>(n);
  }
  DeviceSnapshot device() {
    DeviceSnapshot d;
    d.width = i32(), d.height = i32(), d.dpi = raw<float>(), d.refresh_rate = i32();
    d.safe_x = i32(), d.safe_y = i32(), d.safe_width = i32(), d.safe_height = i32();
    d.reachability = u8();
    return d;
  }
};

std::string encode_header(const Header& h) {
  Out o;
  // The format version must stay first: the parser checks it before reading fields whose layout
  // depends on it.
  o.raw(h.format_version);
  o.raw(h.simulation_version);
  o.str(h.architecture);
  o.str(h.build);
  o.raw(h.content_hash);
  o.var(h.args.size());
  for (auto& a : h.args) o.str(a);
  o.raw(h.seed);
  o.u8(h.window ? 1 : 0);
  o.raw(h.frame_delta);
  o.var(h.checkpoint_every);
  o.device(h.device);
  return o.s;
}

std::string encode_frame(const FrameRecord& f, double last_dt) {
  Out o;
  uint32_t flags = 0;
  int64_t micros = 0;
  if (f.dt != last_dt) {
    micros = static_cast<int64_t>(f.dt * 1e6 + (f.dt >= 0 ? 0.5 : -0.5));
    // Whole microseconds are used only when they give back the exact same double. 0.016667 is
    // stored as 16667, while 1.0 / 60 would come back as 0.016667 and so goes out as raw bits; a
    // rounded frame time would make the replay differ.
    flags |= static_cast<double>(micros) / 1e6 == f.dt && micros >= 0 ? kDtMicros : kDtRaw;
  }
  if (f.device_at_start) flags |= kDeviceStart;
  if (f.device_before_sdk) flags |= kDeviceSdk;
  if (!f.pointers.empty()) flags |= kPointers;
  if (!f.lifecycle.empty()) flags |= kLifecycle;
  if (!f.ads.empty()) flags |= kAds;
  if (!f.settings.empty()) flags |= kSettings;
  if (!f.settings_written.empty()) flags |= kSettingsWritten;
  if (f.controls) flags |= kControls;
  o.var(flags);
  if (flags & kDtMicros) o.var(static_cast<uint64_t>(micros));
  if (flags & kDtRaw) o.raw(f.dt);
  if (f.device_at_start) o.device(*f.device_at_start);
  if (f.device_before_sdk) o.device(*f.device_before_sdk);
  if (flags & kPointers) {
    o.var(f.pointers.size());
    for (auto& e : f.pointers) {
      o.u8(static_cast<uint8_t>(e.phase));
      o.svar(e.pointer_id);
      o.raw(e.position.x);
      o.raw(e.position.y);
    }
  }
  if (flags & kLifecycle) {
    o.var(f.lifecycle.size());
    for (uint8_t l : f.lifecycle) o.u8(l);
  }
  if (flags & kAds) {
    o.var(f.ads.size());
    for (auto& a : f.ads) o.u8(a.type), o.var(a.object);
  }
  if (flags & kSettings) {
    o.var(f.settings.size());
    for (auto& s : f.settings) {
      o.str(s.key);
      // The presence byte keeps a setting without a value distinct from one whose value is 0.
      o.u8(s.value ? 1 : 0);
      if (s.value) o.svar(*s.value);
    }
  }
  if (flags & kSettingsWritten) {
    o.var(f.settings_written.size());
    for (auto& [k, v] : f.settings_written) o.str(k), o.svar(v);
  }
  if (f.controls) o.str(*f.controls);
  return o.s;
}

std::string encode_checkpoint(const Checkpoint& c) {
  Out o;
  o.var(static_cast<uint64_t>(c.frame));
  o.raw(c.state_hash);
  // Bit 0 is the reset mark, bit 1 says the fields were left out.
  o.u8(static_cast<uint8_t>((c.reset ? 1 : 0) | (c.fields_left_out ? 2 : 0)));
  o.var(c.object_count);
  o.var(c.objects.size());
  uint32_t prev = 0;
  for (auto& ob : c.objects) {
    // Only the step from the previous index is stored: 3, 7, 8 become 3, 4, 1, which keeps each at
    // one byte.
    o.var(ob.index - prev);  // ascending
    prev = ob.index;
    o.raw(ob.hash);
  }
  o.var(c.fields.size());
  uint32_t prev_object = 0;
  for (auto& f : c.fields) {  // ascending by object
    // Several fields of the same object follow each other with a step of 0.
    o.var(f.object - prev_object);
    prev_object = f.object;
    o.var(f.slot);
    o.raw(f.hash);
  }
  return o.s;
}

}  // namespace

// The name goes into the header and incompatibility() compares it, so changing one of these
// strings makes earlier recordings from that processor refused.
std::string_view processor_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#elif defined(__i386__)
  return "x86";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

std::string build_identity() {
  // Date and time are those of compiling this source file. The text is stored for information;
  // incompatibility() does not compare it.
  std::string s = "barkhaus built " __DATE__ " " __TIME__;
#if defined(__clang__)
  s += " clang " __clang_version__;
#elif defined(__GNUC__)
  s += " gcc " __VERSION__;
#endif
#ifdef NDEBUG
  s += " release";
#else
  s += " debug";
#endif
  return s;
}

const char* lifecycle_name(uint8_t l) {
  switch (static_cast<Lifecycle>(l)) {
    case Lifecycle::focus_lost: return "focus lost";
    case Lifecycle::focus_gained: return "focus gained";
    case Lifecycle::minimized: return "minimized";
    case Lifecycle::restored: return "restored";
    case Lifecycle::will_enter_background: return "will enter background";
    case Lifecycle::did_enter_background: return "did enter background";
    case Lifecycle::will_enter_foreground: return "will enter foreground";
    case Lifecycle::did_enter_foreground: return "did enter foreground";
    case Lifecycle::low_memory: return "low memory";
    case Lifecycle::terminating: return "terminating";
  }
  // Reached for values outside the enumeration, which can occur because the parser takes lifecycle
  // bytes from the file unchecked.
  return "?";
}

// ------------------------------------------------------------------ writer

std::unique_ptr<Writer> Writer::create(const std::string& path, const Header& header, std::string& error) {
  std::unique_ptr<Writer> w(new Writer);
  w->path_ = path;
  w->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (w->fd_ < 0) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  w->pending_.append(kMagic, sizeof kMagic);
  w->chunk(kHeader, encode_header(header));
  // Frames that keep the header's frame time need not store one; the parser starts from the same
  // value.
  w->last_dt_ = header.frame_delta;
  w->write_out();
  if (w->failed_) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return w;
}

Writer::~Writer() {
  // A session that was not finished still gets its counted idle frames written, but no end mark,
  // and the parser reports that.
  if (!finished_ && fd_ >= 0) {
    flush_idle();
    write_out();
  }
  if (map_) ::munmap(map_, mapped_);
  if (fd_ >= 0) {
    // The file was extended ahead of the data, so the unused tail is cut off here.
    if (!failed_ && ::ftruncate(fd_, static_cast<off_t>(used_)) != 0) failed_ = true;
    ::close(fd_);
  }
}

void Writer::reserve(size_t more) {
  if (used_ + more <= mapped_) return;
  const size_t step = size_t{256} << 10;
  // Rounds up to whole steps of 262144 bytes: a need of 300000 gives 524288, so most writes need
  // no system call.
  const size_t size = (used_ + more + step - 1) / step * step;
  // Blocks taken now: a full disk fails here, never as a fault on a later copy into the mapping.
  if (::posix_fallocate(fd_, 0, static_cast<off_t>(size)) != 0) {
    failed_ = true;
    return;
  }
  // The mapping is replaced, not extended, so a pointer into the old one must not be kept across
  // this call.
  if (map_) ::munmap(map_, mapped_);
  void* m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (m == MAP_FAILED) {
    // Both are reset so that the destructor does not unmap the old range a second time.
    map_ = nullptr;
    mapped_ = 0;
    failed_ = true;
    return;
  }
  map_ = static_cast<unsigned char*>(m);
  mapped_ = size;
}

void Writer::chunk(uint8_t type, const std::string& payload) {
  std::string c;
  const size_t n = std::min(payload.size(), kMaxPayload);  // a frame never comes near it
  c.reserve(kChunkHead + n + kChunkTail);
  c.push_back(static_cast<char>(type));
  c.push_back(static_cast<char>(n & 0xff));
  c.push_back(static_cast<char>(n >> 8));
  c.push_back(static_cast<char>(head_check(type, static_cast<uint16_t>(n))));
  c.append(payload, 0, n);
  // Covers the head as well as the payload, so a changed type or length is caught too.
  const uint32_t crc = crc32(reinterpret_cast<const unsigned char*>(c.data()), c.size());
  char b[4];
  std::memcpy(b, &crc, 4);
  c.append(b, 4);
  pending_ += c;
}

void Writer::flush_idle() {
  // A run must go out before any other chunk, or the frames would be read back in the wrong order.
  if (idle_run_ == 0) return;
  Out o;
  o.var(static_cast<uint64_t>(idle_run_));
  // Cleared once encoded, so the same frames are not counted again in the next run.
  idle_run_ = 0;
  chunk(kIdle, o.s);
}

void Writer::write_out() {
  if (failed_ || pending_.empty()) return;
  reserve(pending_.size());
  if (failed_) return;
  // The mapping is shared with the file, so bytes copied here survive the end of this process even
  // without a write call.
  std::memcpy(map_ + used_, pending_.data(), pending_.size());
  used_ += pending_.size();
  bytes_ = static_cast<int64_t>(used_);
  pending_.clear();
}

void Writer::frame(const FrameRecord& f) {
  if (finished_ || failed_) return;
  if (f.idle(last_dt_)) {
    // Idle frames are only counted until the run reaches its limit or something else is written;
    // those still counted are lost if the process dies.
    if (++idle_run_ >= kMaxIdleRun) {
      flush_idle();
      write_out();
    }
    return;
  }
  flush_idle();
  chunk(kFrame, encode_frame(f, last_dt_));
  // Updated only after encoding, which compares against the previous frame's time; the parser does
  // the same.
  last_dt_ = f.dt;
  write_out();
}

void Writer::checkpoint(const Checkpoint& c) {
  if (finished_ || failed_) return;
  // The parser accepts a checkpoint only if its frame number equals the frames read so far, so the
  // idle ones must be in the file first.
  flush_idle();
  std::string payload = encode_checkpoint(c);
  if (payload.size() > kMaxPayload) {  // a very large world: its object hashes only, the fields left out
    Checkpoint lean = c;
    lean.fields.clear();
    lean.fields_left_out = true;
    payload = encode_checkpoint(lean);
    if (payload.size() > kMaxPayload) {
      // If the object hashes alone are too large, they go as well; the hash of the whole state and
      // the object count remain.
      lean.objects.clear();
      lean.reset = true;
      payload = encode_checkpoint(lean);
    }
  }
  chunk(kCheckpoint, payload);
  write_out();
}

void Writer::finish(int64_t frames) {
  if (finished_ || failed_) return;
  flush_idle();
  Out o;
  o.var(static_cast<uint64_t>(frames));
  chunk(kEnd, o.s);
  write_out();
  // Later frames and checkpoints are ignored, so nothing can follow the end mark.
  finished_ = true;
}

// ------------------------------------------------------------------ reader

std::unique_ptr<Recording> read(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the recording " + path;
    return nullptr;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(data, path, error);
}

std::unique_ptr<Recording> parse(const std::string& data, const std::string& path, std::string& error) {
  // Null with an error is returned when there is nothing to replay: no recording, another format
  // or no usable header. Trouble further on keeps the frames read so far and is told in
  // stop_reason.
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
    error = path + " is not a barkhaus recording";
    return nullptr;
  }
  auto rec = std::make_unique<Recording>();
  const auto* base = reinterpret_cast<const unsigned char*>(data.data());
  size_t at = sizeof kMagic;
  bool have_header = false;
  double last_dt = 0;
  auto stop = [&](std::string why, bool damaged) {
    rec->stop_reason = std::move(why);
    rec->damaged = damaged;
  };
  while (at < data.size()) {
    const size_t left = data.size() - at;
    if (left < kChunkHead) {
      stop("the file is cut off at byte " + std::to_string(data.size()), false);
      break;
    }
    const uint8_t type = base[at];
    // Space reserved ahead by the writer reads as zeros. When nothing but zeros is left, the
    // session was interrupted, which is not counted as damage.
    if (type == 0 && std::all_of(base + at, base + data.size(), [](unsigned char c) { return c == 0; })) {
      stop("the file ends in space the session had not written yet at byte " + std::to_string(at), false);
      break;
    }
    const uint16_t len = static_cast<uint16_t>(base[at + 1] | (base[at + 2] << 8));
    // Checked before the length is used; a corrupt length could otherwise pass for a file that was
    // cut off.
    if (base[at + 3] != head_check(type, len)) {
      stop("damaged chunk at byte " + std::to_string(at) + " (its length fails its check)", true);
      break;
    }
    if (left < kChunkHead + len + kChunkTail) {
      stop("the file is cut off at byte " + std::to_string(data.size()) + ", inside the chunk at byte " + std::to_string(at), false);
      break;
    }
    uint32_t crc = 0;
    std::memcpy(&crc, base + at + kChunkHead + len, 4);
    if (crc != crc32(base + at, kChunkHead + len)) {
      stop("damaged chunk at byte " + std::to_string(at) + " (checksum mismatch)", true);
      break;
    }
    In p{base + at + kChunkHead, base + at + kChunkHead + len};
    const size_t chunk_at = at;
    // Moved past the chunk before decoding, so each branch can simply continue; messages use
    // chunk_at instead.
    at += kChunkHead + len + kChunkTail;
    if (!have_header) {
      if (type != kHeader) {
        stop("the first chunk is not the header", true);
        break;
      }
      Header& h = rec->header;
      h.format_version = p.raw<uint16_t>();
      if (!p.bad && h.format_version != kFormatVersion) {
        error = path + ": recording format " + std::to_string(h.format_version) + ", this build reads format " +
                std::to_string(kFormatVersion);
        return nullptr;
      }
      h.simulation_version = p.raw<uint32_t>();
      h.architecture = p.str();
      h.build = p.str();
      h.content_hash = p.raw<uint64_t>();
      // Each argument takes at least one byte, its length, so the count cannot exceed the bytes
      // left.
      h.args.resize(p.count(1));
      for (auto& a : h.args) a = p.str();
      h.seed = p.raw<uint64_t>();
      h.window = p.u8() != 0;
      h.frame_delta = p.raw<double>();
      h.checkpoint_every = static_cast<uint32_t>(p.var());
      h.device = p.device();
      if (p.bad) {
        stop("the header is malformed", true);
        break;
      }
      have_header = true;
      last_dt = h.frame_delta;
      continue;
    }
    const int64_t next = static_cast<int64_t>(rec->frames.size()) + 1;
    if (type == kIdle) {
      const uint64_t n = p.var();
      // Bounds the records a few bytes can ask for, since every idle frame is expanded into one of
      // its own.
      if (p.bad || n > 1'000'000) {
        stop("malformed idle run at byte " + std::to_string(chunk_at), true);
        break;
      }
      for (uint64_t i = 0; i < n; ++i) {
        FrameRecord f;
        f.frame = static_cast<int64_t>(rec->frames.size()) + 1;
        // An idle frame repeats the previous frame time and carries no input.
        f.dt = last_dt;
        rec->frames.push_back(std::move(f));
      }
    } else if (type == kFrame) {
      FrameRecord f;
      f.frame = next;
      const uint64_t flags = p.var();
      f.dt = last_dt;
      if (flags & kDtMicros) f.dt = static_cast<double>(p.var()) / 1e6;
      if (flags & kDtRaw) f.dt = p.raw<double>();
      if (flags & kDeviceStart) f.device_at_start = p.device();
      if (flags & kDeviceSdk) f.device_before_sdk = p.device();
      if (flags & kPointers) {
        // The least a pointer event takes is ten bytes: one for the phase, one for the id and four
        // for each coordinate. These minimums must follow encode_frame.
        f.pointers.resize(p.count(10));
        for (auto& e : f.pointers) {
          const uint8_t phase = p.u8();
          // Checked before the cast, so that no value beyond the last phase gets into the
          // enumeration.
          if (phase > static_cast<uint8_t>(ui::PointerPhase::cancel)) p.bad = true;
          e.phase = static_cast<ui::PointerPhase>(phase);
          e.pointer_id = p.i32();
          e.position.x = p.raw<float>();
          e.position.y = p.raw<float>();
        }
      }
      if (flags & kLifecycle) {
        f.lifecycle.resize(p.count(1));
        for (auto& l : f.lifecycle) l = p.u8();
      }
      if (flags & kAds) {
        f.ads.resize(p.count(2));
        for (auto& a : f.ads) a.type = p.u8(), a.object = p.var();
      }
      if (flags & kSettings) {
        f.settings.resize(p.count(2));
        for (auto& s : f.settings) {
          s.key = p.str();
          if (p.u8()) s.value = p.i32();
        }
      }
      if (flags & kSettingsWritten) {
        f.settings_written.resize(p.count(2));
        for (auto& [k, v] : f.settings_written) k = p.str(), v = p.i32();
      }
      if (flags & kControls) f.controls = p.str();
      // The highest known flag is 512, so 1023 is the largest valid set; an unknown bit means data
      // this parser cannot place.
      if (flags >= 1024) p.bad = true;
      // Bytes left over are as wrong as missing ones: both mean the fields were not read as they
      // were written.
      if (p.bad || p.p != p.end) {
        stop("malformed frame at byte " + std::to_string(chunk_at), true);
        break;
      }
      last_dt = f.dt;
      rec->frames.push_back(std::move(f));
    } else if (type == kCheckpoint) {
      Checkpoint c;
      c.frame = static_cast<int64_t>(p.var());
      c.state_hash = p.raw<uint64_t>();
      const uint8_t kind = p.u8();
      c.reset = kind & 1;
      c.fields_left_out = kind & 2;
      c.object_count = static_cast<uint32_t>(p.var());
      // At least one byte for the index step and four for the hash; the fields below need one, one
      // and two.
      c.objects.resize(p.count(5));
      uint32_t prev = 0;
      for (auto& o : c.objects) {
        o.index = prev + static_cast<uint32_t>(p.var());
        prev = o.index;
        o.hash = p.raw<uint32_t>();
        if (o.index >= c.object_count) p.bad = true;
      }
      c.fields.resize(p.count(4));
      uint32_t prev_object = 0;
      for (auto& f : c.fields) {
        f.object = prev_object + static_cast<uint32_t>(p.var());
        prev_object = f.object;
        f.slot = static_cast<uint32_t>(p.var());
        f.hash = p.raw<uint16_t>();
        if (f.object >= c.object_count) p.bad = true;
      }
      // A checkpoint describes the state after the last frame read, so another number means frames
      // are missing or misplaced.
      if (p.bad || c.frame != static_cast<int64_t>(rec->frames.size())) {
        stop("malformed checkpoint at byte " + std::to_string(chunk_at), true);
        break;
      }
      rec->checkpoints.push_back(std::move(c));
    } else if (type == kEnd) {
      rec->ended = true;
      break;
    } else {
      stop("unknown chunk at byte " + std::to_string(chunk_at), true);
      break;
    }
  }
  if (!have_header) {
    error = path + ": " + (rec->stop_reason.empty() ? "no header" : rec->stop_reason) + ": nothing to replay";
    return nullptr;
  }
  // Covers a file that stops exactly between two chunks, where no check in the loop fails.
  if (!rec->ended && rec->stop_reason.empty()) stop("the file ends without its end mark (the session did not close)", false);
  return rec;
}

std::string incompatibility(const Header& h, uint64_t content_hash) {
  // The first mismatch found is the one reported; an empty text means the recording can be
  // replayed by this build with this content.
  if (h.simulation_version != kSimulationVersion)
    return "recorded by simulation version " + std::to_string(h.simulation_version) + ", this build is version " +
           std::to_string(kSimulationVersion) + ": re-record it";
  if (h.architecture != processor_architecture())
    return "recorded on " + h.architecture + ", this build runs on " + std::string(processor_architecture()) +
           ": floating point may differ";
  if (h.content_hash != content_hash) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "recorded with other content (hash %016llx, this content %016llx)",
                  static_cast<unsigned long long>(h.content_hash), static_cast<unsigned long long>(content_hash));
    return buf;
  }
  return {};
}

uint64_t hash_folder(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  // Directory iteration has no fixed order, and the hash depends on the order in which files are
  // added.
  std::sort(files.begin(), files.end());
  Hasher h;
  std::vector<char> buf(1 << 16);
  for (const fs::path& f : files) {
    // The path relative to the folder is hashed too: a renamed file changes the result, moving the
    // whole folder does not.
    h.text(fs::relative(f, dir, ec).generic_string());
    std::ifstream in(f, std::ios::binary);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The last read of a file usually falls short, so only the bytes actually read are added:
      // 70000 bytes go in as 65536 and then 4464.
      h.bytes(buf.data(), static_cast<size_t>(in.gcount()));
    }
  }
  return h.h;
}

}  // namespace bh::engine::recording
