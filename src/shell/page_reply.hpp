#pragma once

#include <functional>
#include <string>
#include <utility>

#include "shell/json_answer.hpp"

namespace dusklane::shell {

// The answer to one page call: a JSON value (its records perhaps apart), or
// a plain error text.
struct PageAnswer : JsonAnswer {
  bool ok = false;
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

  void resolve_json(std::string json) { resolve(std::move(json)); }
  void resolve(JsonAnswer answer) { send({std::move(answer), true}); }
  void reject(std::string text) { send({JsonAnswer(std::move(text)), false}); }

 private:
  void send(PageAnswer answer);
  Sender send_;
};

}  // namespace dusklane::shell
