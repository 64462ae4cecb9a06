#include "shell/json_answer.hpp"

#include <string_view>
#include <vector>

#include "json/text_reader.hpp"

namespace dusklane::shell {

std::optional<std::size_t> records_offset(const JsonAnswer& answer) {
  std::vector<std::string_view> names;
  std::string_view pointer = answer.records_at;
  while (pointer.starts_with('/')) {
    pointer.remove_prefix(1);
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    names.push_back(pointer.substr(0, end));
    pointer.remove_prefix(end);
  }
  const auto at = json::find_array(answer.text, names);
  if (!at || answer.text.compare(*at, 2, "[]") != 0) return std::nullopt;
  return at;
}

std::string whole_text(JsonAnswer answer) {
  const auto at = answer.records ? records_offset(answer) : std::nullopt;
  return at ? whole_text(answer, *at) : std::move(answer.text);
}

std::string whole_text(const JsonAnswer& answer, std::size_t at) {
  std::vector<std::string> runs = answer.records->json_runs();
  std::size_t size = answer.text.size() + runs.size();
  for (const std::string& run : runs) size += run.size();
  std::string whole;
  whole.reserve(size);
  whole.append(answer.text, 0, at + 1);
  for (std::string& run : runs) {
    if (run.empty()) continue;
    if (whole.back() != '[') whole += ',';
    whole += run;
    std::string().swap(run);
  }
  whole.append(answer.text, at + 1);
  return whole;
}

std::string lines_text(const JsonAnswer& answer) {
  std::vector<std::string> runs = answer.records->json_runs();
  std::size_t size = answer.text.size();
  for (const std::string& run : runs) size += run.size() + 3;
  std::string lines;
  lines.reserve(size);
  lines.append(answer.text);
  for (std::string& run : runs) {
    if (run.empty()) continue;
    lines.append("\n[").append(run).append("]");
    std::string().swap(run);
  }
  return lines;
}

}  // namespace dusklane::shell
