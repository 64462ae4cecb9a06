#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "shell/json_answer.hpp"

namespace dusklane::shell {

// The answer to one page call: a JSON value, or a plain error text.
struct PageAnswer {
  bool ok = false;
  std::string text;  // JSON text when ok, the error text otherwise
  // Records left out of `text` (see JsonAnswer).
  std::string records_at = {};
  std::shared_ptr<const AnswerRecords> records = {};
};

// The answer channel of one page call. Answered at most once, from any
// thread; a reply dropped without an answer rejects the call, so the page
// never waits forever.
class PageReply {
 public:
  using Sender = std::move_only_function<void(PageAnswer)>;

  explicit PageReply(Sender send) : send_(std::move(send)) {}
  PageReply(PageReply&& other) noexcept : send_(std::exchange(other.send_, nullptr)) {}
  PageReply& operator=(PageReply&& other) noexcept;
  ~PageReply();

  void resolve_json(std::string json) { send({true, std::move(json)}); }
  void resolve(JsonAnswer answer) {
    send({true, std::move(answer.text), std::move(answer.records_at), std::move(answer.records)});
  }
  void reject(std::string text) { send({false, std::move(text)}); }

 private:
  void send(PageAnswer answer);
  Sender send_;
};

}  // namespace dusklane::shell
