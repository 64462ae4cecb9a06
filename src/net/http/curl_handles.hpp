#pragma once

// One RAII owner per libcurl resource: the process-wide initialisation, an
// easy handle (one transfer), a multi handle (the loop that drives it) and a
// header list. Nothing here knows about requests or errors.

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace dusklane::net::http {

// Runs curl_global_init once for the process, before the first handle is
// made; cleaned up at exit.
void ensure_curl_initialised();

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// A curl_slist of header lines, freed with the list.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(HeaderList&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }
  HeaderList& operator=(HeaderList&& other) noexcept;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(head_); }

  // Appends one "Name: value" line (copied). False when out of memory.
  [[nodiscard]] bool append(std::string_view line);
  curl_slist* get() const { return head_; }

 private:
  curl_slist* head_ = nullptr;
};

// An easy handle attached to a multi handle for as long as this lives.
class MultiAttachment {
 public:
  MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
  MultiAttachment(const MultiAttachment&) = delete;
  MultiAttachment& operator=(const MultiAttachment&) = delete;
  ~MultiAttachment() { curl_multi_remove_handle(multi_, easy_); }

 private:
  CURLM* multi_;
  CURL* easy_;
};

}  // namespace dusklane::net::http
