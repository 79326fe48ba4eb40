// The response-head reader, line by line as the transfer hands them over:
// never a crash; a field's name holds no colon and neither name nor value
// starts or ends with a blank, nor ends with a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/http_client.hpp"

namespace {

bool trimmed(std::string_view s) {
  if (s.empty()) return true;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(s.front()) && !blank(s.back()) && s.back() != '\r' && s.back() != '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    end = end == std::string_view::npos ? rest.size() : end + 1;
    auto head = sv::engine::read_head_line(rest.substr(0, end));
    rest.remove_prefix(end);
    if (head.kind != sv::engine::HeadLine::Kind::Field) continue;
    const auto& f = head.field;
    if (f.name.find(':') != std::string::npos || !trimmed(f.name) || !trimmed(f.value)) std::abort();
  }
  return 0;
}
