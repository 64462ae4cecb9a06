#pragma once

// A whole record list as the shell sends it in lines, read the way the page
// reads it: the frame, the records' keys, then lines of rows, each row a mask
// of the values it shares with the row before it on its line and then the
// values it does not.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace dusklane::record_lines {

struct Read {
  std::string frame;                 // the first line
  std::vector<std::string> records;  // each record as the JSON text of an object
};

inline Read read(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  Read read{lines.at(0), {}};
  const json::Value keys = json::parse(lines.at(1)).value();
  const std::size_t count = keys.as_array().size();
  for (std::size_t line = 2; line < lines.size(); ++line) {
    std::vector<std::string> values(count);
    bool first = true;
    const json::Value rows = json::parse(lines[line]).value();
    for (const json::Value& row : rows.as_array()) {
      const std::uint64_t repeated = row.as_array().at(0).as_u64();
      EXPECT_TRUE(!first || repeated == 0) << "the first row of a line repeats nothing";
      first = false;
      std::size_t next = 1;
      std::string record;
      for (std::size_t k = 0; k < count; ++k) {
        if ((repeated >> k & 1) == 0) values[k] = json::to_json(row.as_array().at(next++));
        record += (record.empty() ? "{" : ",") + json::to_json(keys.as_array()[k]) + ":" + values[k];
      }
      EXPECT_EQ(next, row.as_array().size()) << "a row holds the values its mask leaves in";
      read.records.push_back(record + "}");
    }
  }
  return read;
}

}  // namespace dusklane::record_lines
