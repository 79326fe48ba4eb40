#pragma once
// Recent finished results, in memory only: at most 200, the least recently
// used evicted first. Not locked itself: AppState's cache lock guards it.

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/prompts.hpp"

namespace sv::engine {

// Task, the text as received and the effective languages. Mode, provider and
// model are not part of it: storing the AI settings empties the cache.
struct CacheKey {
  Task task = Task::Translate;
  std::string text;
  std::string source;
  std::string target;
  bool operator==(const CacheKey&) const = default;
};

struct CacheEntry {
  std::string output;
  std::string model;
};

class ResultCache {
 public:
  static constexpr size_t kCapacity = 200;

  explicit ResultCache(size_t capacity = kCapacity) : capacity_(capacity) {}

  // A hit becomes the most recently used entry.
  std::optional<CacheEntry> get(const CacheKey& key);
  void put(CacheKey key, CacheEntry entry);
  void clear();
  size_t size() const { return order_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const CacheKey& k) const;
  };
  using Order = std::list<std::pair<CacheKey, CacheEntry>>;  // most recent first

  size_t capacity_;
  Order order_;
  std::unordered_map<CacheKey, Order::iterator, KeyHash> index_;
};

std::shared_ptr<ResultCache> new_result_cache();

}  // namespace sv::engine
