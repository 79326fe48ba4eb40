#pragma once
// The two messages every personal provider receives: a system prompt saying
// what to do with the text and how to treat it, and a user message carrying
// the text between delimiter tags that the text itself cannot forge.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sv::engine {

enum class Task : uint8_t { Translate, Explain, Define, Rewrite };

// "translate", "explain", "define", "rewrite": the task's name and the verb
// the security rules use.
std::string_view task_word(Task t);
// Exact words only.
std::optional<Task> parse_task(std::string_view word);

struct PromptRequest {
  std::string text;
  std::string target_lang;
  std::optional<std::string> source_lang;  // none or "auto": detected
  std::optional<std::string> model;        // not read here
};

struct Prompts {
  std::string system;
  std::string user;
};

// Drops control, bidirectional-override and tag characters, then puts a
// space after the "<" or "</" of anything that could pass for a delimiter
// tag. The input must be valid UTF-8.
std::string sanitize_prompt_text(std::string_view text);
// "text_" and the 64-bit FNV-1a hash of the (sanitised) text in 16 hex digits.
std::string delimiter_tag(std::string_view sanitized);

Prompts build_system_prompt(Task task, const PromptRequest& request);

}  // namespace sv::engine
