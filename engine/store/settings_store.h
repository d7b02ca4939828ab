#pragma once
// Stored integer settings: one integer per string key. SettingsStore keeps them in an SQLite file,
// every set durable when it returns; MemorySettings keeps them in memory for tests and tools.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bh::engine {

class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  virtual std::optional<int> get(std::string_view key) const = 0;
  virtual void set(std::string_view key, int value) = 0;
};

class MemorySettings final : public SettingsBackend {
 public:
  std::optional<int> get(std::string_view key) const override;
  void set(std::string_view key, int value) override;
  const std::map<std::string, int, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, int, std::less<>> values_;
};

class SettingsStore final : public SettingsBackend {
 public:
  // Opens the store file, creating it and its folder when missing. A damaged or unreadable file is
  // moved aside (the log names both paths) and a fresh store is started in its place. Returns null
  // only when no store can be made at all (the folder cannot be written); the caller then falls
  // back to MemorySettings.
  static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file);
  ~SettingsStore() override;

  // Reads come from a cache filled at open.
  std::optional<int> get(std::string_view key) const override;
  // Written and synced to disk before it returns; a failed write is logged and the cache keeps
  // the new value for this run.
  void set(std::string_view key, int value) override;
  const std::filesystem::path& path() const { return path_; }

 private:
  SettingsStore() = default;
  struct Db;
  std::unique_ptr<Db> db_;
  std::filesystem::path path_;
  std::map<std::string, int, std::less<>> cache_;
};

// $XDG_DATA_HOME/barkhaus, or ~/.local/share/barkhaus; the store file is "settings.db" in it.
std::filesystem::path default_data_dir();

}  // namespace bh::engine
