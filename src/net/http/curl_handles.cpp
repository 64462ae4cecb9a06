/*
 * Defines the once-only libcurl set-up and the header list operations that change ownership.
 */
#include "net/http/curl_handles.hpp"

#include <string>

namespace dusklane::net::http {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

void ensure_curl_initialised() { static const CurlGlobal global; }

HeaderList& HeaderList::operator=(HeaderList&& other) noexcept {
  if (this != &other) {
    curl_slist_free_all(head_);
    head_ = other.head_;
    other.head_ = nullptr;
  }
  return *this;
}

bool HeaderList::append(std::string_view line) {
  const std::string copy(line);
  // curl needs a terminated string, hence the copy. On failure it returns null and leaves the old
  // list intact, so head_ still owns it.
  curl_slist* longer = curl_slist_append(head_, copy.c_str());
  if (longer == nullptr) return false;
  head_ = longer;
  return true;
}

}  // namespace dusklane::net::http
