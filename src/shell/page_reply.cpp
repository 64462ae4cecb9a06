/*
 * Settles a page call by emptying its sender when it is used.
 */
#include "shell/page_reply.hpp"

#include <utility>

namespace dusklane::shell {

namespace {
constexpr const char* kAbandoned = "The call was abandoned";
}

PageReply& PageReply::operator=(PageReply&& other) noexcept {
  if (this != &other) {
    // The call held so far must be rejected before its sender is overwritten.
    if (send_) reject(kAbandoned);
    send_ = std::exchange(other.send_, nullptr);
  }
  return *this;
}

PageReply::~PageReply() {
  if (send_) reject(kAbandoned);
}

void PageReply::send(PageAnswer answer) {
  if (!send_) return;
  // Emptied before the call, so a nested send returns early.
  Sender sender = std::exchange(send_, nullptr);
  sender(std::move(answer));
}

}  // namespace dusklane::shell
