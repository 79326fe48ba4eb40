// Event-stream parsing speed: a body of OpenAI-style chunk events, fed in
// network-sized pieces and one event at a time. Reported as bytes per second.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/sse_reader.hpp"

namespace {

std::string make_body(size_t bytes) {
  const std::string event =
      "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1700000000,"
      "\"model\":\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Xin ch\xC3\xA0o \"},"
      "\"finish_reason\":null}]}\n\n";
  std::string body;
  while (body.size() < bytes) body += event;
  return body;
}

void feed_in_pieces(benchmark::State& state) {
  const std::string body = make_body(4 << 20);
  const size_t piece = static_cast<size_t>(state.range(0));
  size_t events = 0;
  for (auto _ : state) {
    sv::engine::SseReader reader;
    for (size_t i = 0; i < body.size(); i += piece) {
      reader.feed(std::string_view(body).substr(i, piece));
      while (reader.has_next()) {
        auto item = reader.take_next();
        benchmark::DoNotOptimize(item);
        ++events;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}

}  // namespace

// 16 KiB is a typical socket read; 190 bytes is about one event per read.
BENCHMARK(feed_in_pieces)->Arg(16 << 10)->Arg(190)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
