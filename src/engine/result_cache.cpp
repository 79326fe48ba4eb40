/*
 * Keeps entries in a list ordered by use, with a hash index of iterators into it. Each key lives
 * in both, so insertion and removal must touch both. Splicing a hit to the front leaves its stored
 * iterator valid.
 */
#include "engine/result_cache.hpp"

#include <functional>
#include <string_view>

namespace sv::engine {

size_t ResultCache::KeyHash::operator()(const CacheKey& k) const {
  std::hash<std::string_view> h;
  size_t seed = static_cast<size_t>(k.task);
  for (std::string_view part :
       {std::string_view(k.text), std::string_view(k.source), std::string_view(k.target)}) {
    seed ^= h(part) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  }
  return seed;
}

std::optional<CacheEntry> ResultCache::get(const CacheKey& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void ResultCache::put(CacheKey key, CacheEntry entry) {
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(entry);
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  if (order_.size() >= capacity_ && !order_.empty()) {
    // The index goes first because the key is read from the list node that pop_back destroys.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
  // Copies the key, which is moved into the index only afterwards.
  order_.emplace_front(key, std::move(entry));
  index_.emplace(std::move(key), order_.begin());
}

void ResultCache::clear() {
  index_.clear();
  order_.clear();
}

std::shared_ptr<ResultCache> new_result_cache() { return std::make_shared<ResultCache>(); }

}  // namespace sv::engine
