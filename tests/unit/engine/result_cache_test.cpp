/*
 * Checks a bounded cache of task results: which entry leaves when it is full, what a second put
 * under a key does, and which fields make two keys differ.
 */
#include "engine/result_cache.hpp"

#include <string>

#include <gtest/gtest.h>

namespace sv::engine {
namespace {

// Keys for different numbers differ in their text alone.
CacheKey key(int n, Task task = Task::Translate) {
  return CacheKey{task, "text " + std::to_string(n), "auto", "vi"};
}

TEST(ResultCache, EvictsTheLeastRecentlyUsedAndAHitCountsAsUse) {
  ResultCache cache;
  // Fills the cache exactly to its default limit of 200, so nothing has been evicted yet.
  for (int i = 0; i < 200; ++i) cache.put(key(i), {"out " + std::to_string(i), "m"});
  ASSERT_TRUE(cache.get(key(0)));  // the oldest, read just before the 201st
  cache.put(key(200), {"out 200", "m"});
  EXPECT_EQ(cache.size(), 200u);
  EXPECT_TRUE(cache.get(key(0)));
  EXPECT_FALSE(cache.get(key(1)));
  EXPECT_TRUE(cache.get(key(200)));
}

TEST(ResultCache, PutUnderAKeyReplacesInPlace) {
  ResultCache cache(2);
  cache.put(key(1), {"old", "m1"});
  cache.put(key(2), {"two", "m"});
  // Replacing needs no room, so key 2 survives this step, but it is now the least recently used.
  cache.put(key(1), {"new", "m2"});
  cache.put(key(3), {"three", "m"});  // evicts 2: 1 was used last
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.get(key(1))->output, "new");
  EXPECT_EQ(cache.get(key(1))->model, "m2");
  EXPECT_FALSE(cache.get(key(2)));
}

TEST(ResultCache, KeysDifferByEveryField) {
  ResultCache cache;
  CacheKey k{Task::Translate, "bonjour", "fr", "en"};
  cache.put(k, {"hello", "m"});
  EXPECT_TRUE(cache.get(CacheKey{Task::Translate, "bonjour", "fr", "en"}));
  EXPECT_FALSE(cache.get(CacheKey{Task::Explain, "bonjour", "fr", "en"}));
  // One trailing space makes another key, so the text is compared as it is, without trimming.
  EXPECT_FALSE(cache.get(CacheKey{Task::Translate, "bonjour ", "fr", "en"}));
  EXPECT_FALSE(cache.get(CacheKey{Task::Translate, "bonjour", "auto", "en"}));
  // Language codes are compared with their case here, unlike in the name lookup.
  EXPECT_FALSE(cache.get(CacheKey{Task::Translate, "bonjour", "fr", "EN"}));
  // The same bytes split differently between the fields are another key.
  EXPECT_FALSE(cache.get(CacheKey{Task::Translate, "bonjourf", "r", "en"}));
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.get(k));
}

}  // namespace
}  // namespace sv::engine
