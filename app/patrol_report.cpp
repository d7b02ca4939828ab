/*
 * Plays levels without a window or player input and judges how the enemies patrol. patrol_level
 * builds a world for one level and seed, lists triggers, doors and enemies once, then steps the
 * world and samples each enemy after every step; the samples become one row per enemy.
 * run_patrol_report makes a job of each level and seed and runs the jobs in child processes, or in
 * its own process for a single job or worker. A child's rows come back through a pipe as text,
 * written by encode and read by decode. The report follows the order of the jobs, not the order in
 * which processes end.
 */
#include "app/patrol_report.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "app/register_types.h"
#include "app/route_geometry.h"
#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/core/device.h"
#include "engine/core/world.h"
#include "engine/render/mesh_library.h"
#include "engine/store/settings_store.h"
#include "game/level/GameManager.h"
#include "game/mechanics/CatchThePlayer.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "platform/Animation.h"
#include "platform/Physics.h"

namespace bh::app {

namespace {

// An enemy that keeps within this of one spot stands still.
constexpr float kStillRadius = 0.05f;
// Movements are tested against door leaves at the height of the enemy's middle.
constexpr float kBodyHeight = 0.9f;
// The house's storeys: the ground floor at 0, the basement at -3; the border lies halfway.
constexpr float kBasementBelow = -1.5f;

// A height of exactly -1.5 counts as ground. patrol_level searches for these names inside a joined
// text, so neither may contain the other.
const char* floor_of(float y) { return y < kBasementBelow ? "basement" : "ground"; }

enum Route { house = 0, basement = 1 };
const char* route_name(int r) { return r == house ? "house" : "basement"; }

// shape is measured once, before the first step, and serves for the whole run. box is kept to tell
// whether the collider is still in the world.
struct Trigger {
  Ref<BoxCollider> box;
  engine::OrientedBox shape;
  std::string path;
};

struct Door {
  Ref<Animator> animator;
  std::vector<Ref<BoxCollider>> leaves;
  std::string path;
};

// inside holds whether this collider overlapped each trigger at the last sample, so that an entry
// is counted on the change alone. It runs parallel to the list of triggers, which must not change
// once the watches exist.
struct TaggedCollider {
  Ref<Collider> collider;
  int route;  // the route its tag moves
  std::vector<char> inside;  // per trigger
};

// The running measurements of one enemy. anchor and anchor_time are the place and time from which
// it counts as standing, and prev is its position at the last sample. crossed, left_floor and
// moved_other keep the first case of their kind; empty means none so far.
struct Watch {
  Ref<GameObject> enemy;
  int route = house;
  Ref<CatchThePlayer> watcher;
  std::vector<TaggedCollider> colliders;
  std::vector<std::string> allowed_floors;
  PatrolRow row;
  Vec3 prev{}, anchor{}, still_at{};
  double anchor_time = 0;
  std::string crossed, left_floor, moved_other;
};

// Searches the object and all its descendants. An object's own tag decides the route of its solid
// colliders; an untagged object adds none, but its children are still searched. Colliders with the
// other route's tag are kept too, so that patrol_level can report them.
void collect_tagged(GameObject& o, Watch& w) {
  const int route = o.compare_tag("Enemy") ? house : o.compare_tag("Enemyofbasement") ? basement : -1;
  if (route >= 0)
    for (Collider* c : o.get_components<Collider>())
      if (!c->is_trigger) w.colliders.push_back({Ref<Collider>(c), route, {}});
  for (int i = 0; i < o.child_count(); ++i) collect_tagged(*o.child(i), w);
}

std::string at(Vec3 p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
  return buf;
}

}  // namespace

// Gives one row per enemy, or no rows and a filled error when the content cannot be played. level
// counts from 0.
std::vector<PatrolRow> patrol_level(const std::filesystem::path& content, int level, uint64_t seed,
                                    std::optional<double> seconds, std::string& error) {
  engine::MemorySettings settings;
  settings.set("activelevel", level);
  TypeRegistry types;
  register_types(types);
  engine::AssetCache assets;
  register_asset_loaders(assets);
  World::Config config;
  config.seed = seed;
  config.settings = &settings;
  World world(config);
  world.device().reachability = Reachability::not_reachable;  // no ads to wait for
  engine::set_content_root(content);
  error = engine::load_content(world, content, types, assets);
  if (!error.empty()) return {};
  if (!world.has_scene("gamplay")) {
    error = "the content has no scene \"gamplay\"";
    return {};
  }
  world.load_scene_now("gamplay");
  // Must follow load_scene_now: the scene's manager is found through a static member, not through
  // the world.
  GameManager* gm = GameManager::instance.get();
  if (!gm) {
    error = "scene \"gamplay\" has no GameManager";
    return {};
  }
  // A given time wins. Otherwise a countdown of 240 s gives 300 s of play, and a level past the
  // end of LevelTimes gets 60 s.
  const double length = seconds ? *seconds
                        : static_cast<size_t>(level) < gm->LevelTimes.size()
                            ? gm->LevelTimes[static_cast<size_t>(level)] + 60.0
                            : 60.0;

  std::vector<Trigger> triggers;
  std::vector<Door> doors;
  world.for_each_object(
      [&](GameObject& o) {
        if (o.get_component<IsCharacterEnter>())
          for (BoxCollider* b : o.get_components<BoxCollider>())
            if (b->is_trigger) triggers.push_back({Ref<BoxCollider>(b), engine::collider_box(*b), o.path()});
        // An object is a door if its animator's controller has a state named "closed". The loop
        // below asks for the same name at each step, so the two must agree.
        if (auto* a = o.get_component<Animator>(); a && a->controller() && a->controller()->state_index("closed") >= 0) {
          Door d{Ref<Animator>(a), {}, o.path()};
          // A lambda cannot call itself by name, so it receives itself as a parameter.
          auto leaves = [&](auto& self, GameObject& x) -> void {
            for (BoxCollider* b : x.get_components<BoxCollider>())
              if (!b->is_trigger) d.leaves.push_back(Ref<BoxCollider>(b));
            for (int i = 0; i < x.child_count(); ++i) self(self, *x.child(i));
          };
          leaves(leaves, o);
          // Without a solid box there is nothing to cross, so such an object is left out.
          if (!d.leaves.empty()) doors.push_back(std::move(d));
        }
      },
      true);

  std::vector<Watch> watches;
  for (int route : {house, basement}) {
    const Ref<GameObject>& enemy = route == house ? gm->enemy1 : gm->enemybasement;
    if (!enemy) continue;
    Watch w;
    w.enemy = enemy;
    w.route = route;
    w.watcher = enemy.get()->get_component<CatchThePlayer>();
    collect_tagged(*enemy.get(), w);
    // Each flag starts as outside, so a collider that begins within a trigger counts as entering
    // it at the first sample.
    for (auto& c : w.colliders) c.inside.assign(triggers.size(), 0);
    for (const auto& wp : route == house ? gm->waypoints : gm->waypointsofbasement)
      if (const GameObject* p = wp.get()) {
        // An enemy may be on the floors of its own waypoints: heights 0 and -3 allow both floors,
        // an empty list allows none.
        const std::string f = floor_of(p->transform().position().y);
        if (std::find(w.allowed_floors.begin(), w.allowed_floors.end(), f) == w.allowed_floors.end())
          w.allowed_floors.push_back(f);
      }
    w.row.level = level;
    w.row.seed = seed;
    w.row.enemy = enemy.get()->name();
    w.prev = w.anchor = enemy.get()->transform().position();
    w.anchor_time = world.now();
    watches.push_back(std::move(w));
  }

  const double start = world.now();
  // The last step may run past length, which is why the rows report the time measured on the
  // clock.
  while (world.now() - start < length) {
    world.step();
    const double now = world.now();
    for (Watch& w : watches) {
      GameObject* e = w.enemy.get();
      if (!e || !e->active_in_hierarchy()) continue;
      const Vec3 pos = e->transform().position();
      const bool chasing = w.watcher && w.watcher.get()->isChasing;
      // A chase restarts the clock at each sample, so waiting during one does not count. Otherwise
      // the distance is taken from the anchor, not from the last sample: an enemy creeping 0.01 a
      // step has left the 0.05 radius by the sixth step and starts anew. One that stays on a spot
      // from 10 s to 14 s has stood still for 4 s.
      if (chasing || Vec3::distance(pos, w.anchor) > kStillRadius) {
        w.anchor = pos;
        w.anchor_time = now;
      } else if (now - w.anchor_time > w.row.longest_still) {
        w.row.longest_still = now - w.anchor_time;
        w.still_at = pos;
      }
      // Without movement there is no test, so an enemy resting in a leaf is not counted again at
      // each step.
      if (pos != w.prev) {
        const Vec3 up{0, kBodyHeight, 0};
        for (const Door& d : doors) {
          const Animator* a = d.animator.get();
          // A door in another state, or with its animator off, is not tested at all.
          if (!a || !a->is_active_and_enabled() || !a->in_state("closed")) continue;
          for (const auto& leaf : d.leaves)
            if (leaf && leaf.get()->in_world() && crosses_leaf(engine::collider_box(*leaf.get()), w.prev + up, pos + up)) {
              ++w.row.shut_door_crossings;
              if (w.crossed.empty()) w.crossed = d.path;
              // One crossing per door and step, even if the movement cuts both leaves of a double
              // door.
              break;
            }
        }
      }
      const char* floor = floor_of(pos.y);
      // Floors are listed in the order of their first visit, for example "ground+basement".
      if (w.row.floors.find(floor) == std::string::npos) w.row.floors += (w.row.floors.empty() ? "" : "+") + std::string(floor);
      if (w.left_floor.empty() &&
          std::find(w.allowed_floors.begin(), w.allowed_floors.end(), floor) == w.allowed_floors.end())
        w.left_floor = std::string(floor) + " at " + at(pos) + " after " + std::to_string(static_cast<int>(now - start)) + " s";
      for (TaggedCollider& c : w.colliders) {
        const Collider* col = c.collider.get();
        if (!col || !col->in_world()) continue;
        const engine::OrientedBox box = engine::collider_box(*col);
        for (size_t t = 0; t < triggers.size(); ++t) {
          const BoxCollider* tb = triggers[t].box.get();
          // A trigger that has left the world reads as outside, so overlapping it after its return
          // is a new entry.
          const bool in = tb && tb->in_world() && boxes_overlap(box, triggers[t].shape);
          // Samples of out, in, in, out, in make two entries. Each collider has its own flags, so
          // two colliders in one trigger count twice.
          if (in && !c.inside[t]) {
            if (c.route == w.route)
              ++w.row.entered;
            else if (w.moved_other.empty())
              w.moved_other = "its \"" + col->game_object().tag() + "\" collider on \"" + col->game_object().path() +
                              "\" entered \"" + triggers[t].path + "\": it moves the " + route_name(c.route) + " route";
          }
          c.inside[t] = in;
        }
      }
      // Updated last, because the door test above needs both ends of the movement.
      w.prev = pos;
    }
  }

  std::vector<PatrolRow> rows;
  for (Watch& w : watches) {
    PatrolRow& r = w.row;
    r.seconds = world.now() - start;
    std::vector<std::string> faults;
    // entered is shown in the row but judged nowhere: even 0 is no fault.
    if (r.longest_still > kLongestStandStill)
      faults.push_back("stood still " + std::to_string(static_cast<int>(r.longest_still)) + " s at " + at(w.still_at));
    if (r.shut_door_crossings > 0) faults.push_back("went through the shut door \"" + w.crossed + "\"");
    if (!w.left_floor.empty()) faults.push_back("left its floor: " + w.left_floor);
    if (!w.moved_other.empty()) faults.push_back(w.moved_other);
    for (size_t i = 0; i < faults.size(); ++i) r.fault += (i ? "; " : "") + faults[i];
    rows.push_back(r);
  }
  return rows;
}

std::string format_patrol_row(const PatrolRow& r) {
  char buf[256];
  // The level is shown from 1. snprintf cuts the columns at 255 characters; the fault is appended
  // afterwards as a string and keeps its full length.
  std::snprintf(buf, sizeof buf, "level %2d  seed %3llu  %-14s %5.0f s  entered %4d  still %5.1f s  shut-door crossings %3d  %-16s ",
                r.level + 1, static_cast<unsigned long long>(r.seed), r.enemy.c_str(), r.seconds, r.entered,
                r.longest_still, r.shut_door_crossings, r.floors.c_str());
  return std::string(buf) + (r.fault.empty() ? "OK" : "FAULT: " + r.fault);
}

namespace {

// Rows travel from a job's process as tab-separated lines; an error line starts with "!".
std::string encode(const std::vector<PatrolRow>& rows, const std::string& error) {
  // The stream writes doubles with six significant digits, so 123.456789 arrives as 123.457.
  // format_patrol_row shows one decimal at most.
  std::ostringstream s;
  // A tab within a text would add a field and a line break would split the row, so both become
  // spaces.
  auto clean = [](std::string t) {
    std::replace(t.begin(), t.end(), '\t', ' ');
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
  };
  if (!error.empty()) s << "!" << clean(error) << "\n";
  for (const PatrolRow& r : rows)
    s << r.level << '\t' << r.seed << '\t' << clean(r.enemy) << '\t' << r.seconds << '\t' << r.entered << '\t'
      << r.longest_still << '\t' << r.shut_door_crossings << '\t' << clean(r.floors) << '\t' << clean(r.fault) << "\n";
  return s.str();
}

// Its field order must match that of encode. The number conversions throw on text that is not a
// number, so they rely on lines written by encode.
void decode(const std::string& text, std::vector<PatrolRow>& rows, std::string& error) {
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    if (line.empty()) continue;
    if (line[0] == '!') {
      error = line.substr(1);
      continue;
    }
    std::vector<std::string> f;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) f.push_back(line.substr(from, tab - from));
    // The text after the last tab is pushed even when empty, as it is for a row without a fault;
    // otherwise such a row would have eight fields.
    f.push_back(line.substr(from));
    if (f.size() != 9) {
      error = "a job's report was cut short";
      continue;
    }
    PatrolRow r;
    r.level = std::stoi(f[0]);
    r.seed = std::stoull(f[1]);
    r.enemy = f[2];
    r.seconds = std::stod(f[3]);
    r.entered = std::stoi(f[4]);
    r.longest_still = std::stod(f[5]);
    r.shut_door_crossings = std::stoi(f[6]);
    r.floors = f[7];
    r.fault = f[8];
    rows.push_back(r);
  }
}

// One level played with one seed. Running processes refer to their job by its index, so the list
// must keep its order until they have ended.
struct Job {
  int level;
  uint64_t seed;
  std::vector<PatrolRow> rows;
  std::string error;
};

}  // namespace

int run_patrol_report(const PatrolConfig& config, const std::function<void(const std::string&)>& out) {
  std::vector<int> levels = config.levels;
  if (levels.empty())
    for (int i = 0; i < GameManager::kLevelCount; ++i) levels.push_back(i);
  std::vector<Job> jobs;
  // Both ends of the seed range are included: two levels with seeds 1 to 8 make 16 jobs.
  for (int level : levels)
    for (uint64_t seed = config.first_seed; seed <= config.last_seed; ++seed) jobs.push_back({level, seed, {}, {}});
  // hardware_concurrency may return 0 when the number is unknown; max then leaves one worker.
  const int workers = std::max(1, config.jobs > 0 ? config.jobs : static_cast<int>(std::thread::hardware_concurrency()));

  const engine::LogLevel before = engine::stderr_level();
  // Set before the first fork, so the children inherit it.
  engine::set_stderr_level(engine::LogLevel::error);  // agents' warnings are the rows' business
  if (workers == 1 || jobs.size() == 1) {
    for (Job& j : jobs) j.rows = patrol_level(config.content, j.level, j.seed, config.seconds, j.error);
  } else {
    // One process per job, at most `workers` at a time; each writes its rows into a pipe.
    std::map<pid_t, std::pair<size_t, int>> running;  // pid -> job, read end
    std::map<int, std::string> received;
    size_t next = 0;
    auto collect = [&](pid_t pid, int status) {
      auto it = running.find(pid);
      // waitpid(-1) reports any child of this process, so one that is not a job is passed over.
      if (it == running.end()) return;
      const auto [job, fd] = it->second;
      std::string text;
      char buf[4096];
      // Reads until the end of the pipe. An interrupted read is repeated; another error keeps the
      // text received so far.
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
      }
      close(fd);
      decode(text, jobs[job].rows, jobs[job].error);
      // A child that crashed before writing leaves both empty. status is the raw value from
      // waitpid, where an exit code of 1 commonly shows as 256.
      if (jobs[job].rows.empty() && jobs[job].error.empty())
        jobs[job].error = "its process ended without a report (status " + std::to_string(status) + ")";
      running.erase(it);
    };
    while (next < jobs.size() || !running.empty()) {
      while (next < jobs.size() && static_cast<int>(running.size()) < workers) {
        int fds[2];
        if (pipe(fds) != 0) {
          jobs[next].error = std::string("cannot make a pipe: ") + std::strerror(errno);
          ++next;
          continue;
        }
        // Empties the stdio buffers, so the child holds no copy of pending output that it could
        // print a second time.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
          close(fds[0]);
          std::string error;
          const auto rows = patrol_level(config.content, jobs[next].level, jobs[next].seed, config.seconds, error);
          const std::string text = encode(rows, error);
          // write may accept just part of the text, so done advances by what was taken, and an
          // interrupted call is repeated.
          for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) done += static_cast<size_t>(n);
          }
          // Leaves without the exit handlers and destructors copied from the parent. A failed run
          // also ends with 0, as its error travels in the text.
          _exit(0);
        }
        // The parent must close its write end before the next fork. While a copy of it stayed
        // open, here or in a later child, read in collect would not see the end of the pipe.
        close(fds[1]);
        if (pid < 0) {
          close(fds[0]);
          jobs[next].error = std::string("cannot start a process: ") + std::strerror(errno);
        } else {
          running[pid] = {next, fds[0]};
        }
        ++next;
      }
      // If the last jobs all failed to start, there is no child to wait for and the outer
      // condition ends the loop.
      if (running.empty()) continue;
      // A job's report is small enough for the pipe: read it once its process has ended.
      int status = 0;
      // A report larger than the pipe's buffer would block its child in write and this wait with
      // it, so whatever is added to the rows must keep them short.
      const pid_t pid = waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      collect(pid, status);
    }
  }
  engine::set_stderr_level(before);

  int faults = 0, rows = 0, failed_jobs = 0;
  out("level  seed  enemy          played   route triggers entered, longest stand-still outside a chase, shut-door crossings, floors");
  for (const Job& j : jobs) {
    // A job can have both an error and rows; then both are printed and it counts as not played.
    if (!j.error.empty()) {
      ++failed_jobs;
      out("level " + std::to_string(j.level + 1) + "  seed " + std::to_string(j.seed) + ": cannot play: " + j.error);
    }
    for (const PatrolRow& r : j.rows) {
      ++rows;
      if (!r.fault.empty()) ++faults;
      out(format_patrol_row(r));
    }
  }
  out("patrol report: " + std::to_string(rows) + " rows, " + std::to_string(faults) + " with a fault" +
      (failed_jobs ? ", " + std::to_string(failed_jobs) + " level runs not played" : ""));
  // A report without a single row fails too, so an empty seed range does not pass as success.
  return faults == 0 && failed_jobs == 0 && rows > 0 ? 0 : 1;
}

}  // namespace bh::app
