/*
 * Performs HTTP exchanges over libcurl in two steps: first the head, then the body if the caller
 * wants it. Client keeps a prototype handle with the fixed options; send() gives each request its
 * own Transfer, which copies that handle, adds the request and drives a private multi handle until
 * the final status and headers are in. Response then owns the Transfer, and reading the body
 * resumes the same loop. The callbacks and the loop talk through the Transfer's fields, so
 * prepare() must come first, then await_head(), then a read.
 */
#include "net/http/client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "net/http/transport_error.hpp"
#include "platform/text.hpp"

namespace dusklane::net::http {

using Clock = std::chrono::steady_clock;

std::string_view method_name(Method method) {
  switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::delete_: return "DELETE";
  }
  // Only a value outside the enum gets here.
  return "GET";
}

namespace {

// curl_easy_setopt is variadic and does not convert its argument, so T must be exactly the type
// the option reads: hence 1L for a long and the casts to long and curl_off_t below.
template <class T>
Status set_option(CURL* easy, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(easy, option, value);
  if (code != CURLE_OK) return fail(curl_easy_strerror(code));
  return {};
}

bool has_line_break(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; without it the search would stop at "\r\n". A
  // NUL matters because the header line later goes to curl as a C string and would be cut there.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
  // CR and LF count as blanks because curl hands over header lines with their line end; the line
  // that closes a head thus trims to nothing.
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// One request on the wire: the curl handles, the request's own data (which
// curl reads during the transfer) and what has arrived of the answer.
class Transfer {
 public:
  Transfer(const ClientOptions& options, std::string url)
      : url_(std::move(url)),
        max_body_bytes_(options.max_body_bytes),
        read_timeout_(options.read_timeout),
        send_timeout_(options.send_timeout),
        answer_timeout_(options.answer_timeout),
        follows_redirects_(options.max_redirects > 0) {}
  // curl holds the address of this object and of its buffers, so it must stay where it was built.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Must succeed before any other call. Each transfer gets a fresh multi handle, and with it a
  // fresh connection pool, so no connection is shared between requests.
  Status prepare(CURL* prototype, const Request& request) {
    easy_.reset(curl_easy_duphandle(prototype));
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) return fail("out of memory");
    CURL* easy = easy_.get();
    TRY(set_option(easy, CURLOPT_URL, url_.c_str()));
    TRY(set_option(easy, CURLOPT_ERRORBUFFER, error_buffer_));
    TRY(set_option(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
    TRY(set_option(easy, CURLOPT_HEADERDATA, this));
    TRY(set_option(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
    TRY(set_option(easy, CURLOPT_WRITEDATA, this));
    TRY(set_method(request));
    for (const Header& header : request.headers) {
      // Checked so that no text of ours can add a header line; the value is
      // never quoted (it may be a credential).
      if (header.name.empty() || has_line_break(header.name) || header.name.find(':') != std::string::npos) {
        return fail("invalid request header name");
      }
      if (has_line_break(header.value)) return fail("invalid value of request header " + header.name);
      if (!headers_.append(header.name + ": " + header.value)) return fail("out of memory");
    }
    // Only the headers named here go out: curl would add "Accept: */*".
    const bool names_accept = std::any_of(request.headers.begin(), request.headers.end(),
                                          [](const Header& h) { return text::ascii_iequals(h.name, "Accept"); });
    // A name with nothing after the colon tells curl to leave out the header it would add itself.
    if (!names_accept && !headers_.append("Accept:")) return fail("out of memory");
    // A body goes out at once: some servers never answer "100 Continue".
    if (request.body && !headers_.append("Expect:")) return fail("out of memory");
    TRY(set_option(easy, CURLOPT_HTTPHEADER, headers_.get()));
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) return fail("out of memory");
    // Made only after the add succeeded, so the removal in its destructor always has a matching
    // add.
    attachment_.emplace(multi_.get(), easy);
    // Both clocks start here, so the read time-out also covers connecting and the wait for the
    // first byte.
    started_ = last_bytes_ = Clock::now();
    return {};
  }

  // Runs the transfer until the head of the final answer is in (or it ends).
  Status await_head() {
    if (Status driven = drive(true); !driven) return fail(send_failure(url_, {driven.error().outermost()}));
    // A head that arrived counts as an answer even if the transfer has already failed behind it;
    // result_ keeps that failure, and await_end() reports it once the body is read.
    if (!head_complete_ && !(done_ && result_ == CURLE_OK)) return fail(send_failure(url_, failure()));
    return {};
  }

  Result<std::string> read_all() {
    // A body of declared length is given its room at once: grown by doubling,
    // a large one would be held up to three times over while it arrives.
    curl_off_t declared = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared > 0) {
      // The cap limits the reservation too, so a huge declared length cannot claim more memory
      // than a body may use. Pieces that came in with the head are already in received_ and stay
      // there.
      received_.reserve(std::min(static_cast<std::size_t>(declared), max_body_bytes_));
    }
    TRY(await_end());
    return std::move(received_);
  }

  Status read_to(const std::function<Status(std::string_view)>& sink) {
    // Body bytes that arrived together with the head were buffered before there was a sink; they
    // go first to keep the order.
    if (!received_.empty()) {
      TRY(sink(received_));
      received_.clear();
    }
    // Borrowed for the length of this call only; on_body() passes later pieces straight to it.
    sink_ = &sink;
    Status ended = await_end();
    sink_ = nullptr;
    // A refusing sink makes curl report a mere write error, so the sink's own error takes
    // precedence over `ended`.
    if (sink_error_) return fail(std::move(*sink_error_));
    return ended;
  }

  int status() const { return status_; }

  // The view points into response_headers_. Copy it if it is needed after the body is read:
  // trailer lines are added to the same vector and can move its strings.
  std::optional<std::string_view> find_header(std::string_view name) const {
    for (const Header& header : response_headers_) {
      if (text::ascii_iequals(header.name, name)) return header.value;
    }
    return std::nullopt;
  }

 private:
  Status set_method(const Request& request) {
    CURL* easy = easy_.get();
    // Kept as a member because curl does not copy POSTFIELDS and reads it while sending.
    body_ = request.body.value_or("");
    if (request.method == Method::get && !request.body) return set_option(easy, CURLOPT_HTTPGET, 1L);
    // POSTFIELDS below turns the request into a POST; the custom word replaces only the method
    // name, which is how PUT, PATCH and a GET with a body are sent.
    if (request.method != Method::post) {
      method_ = std::string(method_name(request.method));
      TRY(set_option(easy, CURLOPT_CUSTOMREQUEST, method_.c_str()));
    }
    // Without POSTFIELDS a bare DELETE carries no body at all, whereas a POST, PUT or PATCH
    // without one still goes out with an empty body of length 0.
    if (request.method == Method::delete_ && !request.body) return {};
    // The explicit size lets a body contain NUL bytes; curl would otherwise measure it with
    // strlen.
    TRY(set_option(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size())));
    return set_option(easy, CURLOPT_POSTFIELDS, body_.c_str());
  }

  // Returns at once when the transfer has already ended, since done_ and result_ persist between
  // drive() calls.
  Status await_end() {
    if (Status driven = drive(false); !driven) return fail(body_failure({driven.error().outermost()}));
    if (result_ != CURLE_OK) return fail(body_failure(failure()));
    return {};
  }

  // Drives the transfer until it ends, or, with `until_head`, until the head
  // of the final answer is in. Enforces the read, send and answer time-outs;
  // curl enforces the connect and total ones.
  Status drive(bool until_head) {
    while (!done_ && !(until_head && head_complete_)) {
      int running = 0;
      // Runs before the clocks are checked, so bytes that waited in the socket while the caller
      // was busy renew last_bytes_ first.
      if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) return fail("HTTP transfer loop failed");
      collect_result();
      if (done_ || (until_head && head_complete_)) break;
      const auto left = time_left();
      if (left && *left <= std::chrono::milliseconds(0)) {
        // Recorded as if curl had timed out itself, so failure() words both cases alike.
        done_ = true;
        result_ = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      // Waits at most a second per round. The extra millisecond makes up for rounding to whole
      // ones: with 250 ms left it polls for 251, and so wakes past the bound instead of just
      // before it.
      const int wait_ms = static_cast<int>(std::min<std::int64_t>(1000, left ? left->count() + 1 : 1000));
      if (curl_multi_poll(multi_.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
        return fail("HTTP transfer loop failed");
      }
    }
    return {};
  }

  // The least time left under the bounds that apply now, none when none does.
  std::optional<std::chrono::milliseconds> time_left() {
    using std::chrono::milliseconds;
    const auto now = Clock::now();
    const auto since = [&](Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(now - start); };
    std::optional<milliseconds> left;
    // Keeps the smallest: 20 s left to read and 13 s left to answer give 13 s.
    const auto bound = [&](milliseconds remaining) { left = left ? std::min(*left, remaining) : remaining; };
    if (read_timeout_) bound(*read_timeout_ - since(last_bytes_));
    if (!sent_at_) {
      curl_off_t sent = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
      // An answer that starts early also ends the sending.
      if (static_cast<std::size_t>(sent) >= body_.size() || status_ != 0) sent_at_ = now;
    }
    if (!sent_at_ && send_timeout_) bound(*send_timeout_ - since(started_));
    if (sent_at_ && answer_timeout_) bound(*answer_timeout_ - since(*sent_at_));
    return left;
  }

  void collect_result() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
      // The multi handle holds a single easy handle, so a finished message can only be about this
      // transfer.
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
  }

  TransportFailure failure() const {
    // Checked first because curl knows only that the write callback refused the data.
    if (over_cap_) {
      return {"the body exceeds the limit of " + std::to_string(max_body_bytes_) + " bytes", ErrorCause::too_large};
    }
    long os_errno = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &os_errno);
    return transport_failure(result_, os_errno, error_buffer_);
  }

  // curl calls this once per header line, which is not NUL-terminated; returning any other count
  // than was given would abort the transfer.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    self.last_bytes_ = Clock::now();
    if (line.starts_with("HTTP/")) {
      // A new answer: an interim one (1xx) or one after a followed redirect.
      self.status_ = 0;
      self.response_headers_.clear();
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        const std::string_view code = line.substr(space + 1, 3);
        // In "HTTP/1.1 200 OK" the space is at 8, so the code is "200" from 9. Text that is not a
        // number leaves status_ at 0, which is never a final answer.
        std::from_chars(code.data(), code.data() + code.size(), self.status_);
      }
    } else if (trim_blanks(line).empty()) {
      self.head_complete_ = self.is_final_answer();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      self.response_headers_.push_back(
          {std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
    }
    return size * count;
  }

  // With redirects followed, a 301 with a Location is only a step and the loop waits for the next
  // status line; without a Location, or with redirects off, it is the answer. An interim 1xx never
  // is.
  bool is_final_answer() const {
    if (status_ < 200) return false;
    const bool redirect = status_ >= 300 && status_ < 400 && status_ != 304;
    return !(follows_redirects_ && redirect && find_header("Location"));
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    const std::string_view piece(data, size * count);
    self.last_bytes_ = Clock::now();
    // Body bytes prove that the head is over.
    self.head_complete_ = true;
    if (self.sink_ != nullptr) {
      Status accepted = (*self.sink_)(piece);
      if (!accepted) {
        self.sink_error_ = std::move(accepted.error());
        // Taking fewer bytes than offered makes curl end the transfer.
        return 0;
      }
      return piece.size();
    }
    // Compares with the room left, so nothing can overflow or wrap: with a cap of 100 and 90
    // received, a piece of 10 fits and one of 11 fails.
    if (piece.size() > self.max_body_bytes_ - std::min(self.max_body_bytes_, self.received_.size())) {
      self.over_cap_ = true;
      return 0;
    }
    self.received_.append(piece);
    return piece.size();
  }

  std::string url_;
  std::size_t max_body_bytes_;
  std::optional<std::chrono::milliseconds> read_timeout_;
  std::optional<std::chrono::milliseconds> send_timeout_;
  std::optional<std::chrono::milliseconds> answer_timeout_;
  bool follows_redirects_;
  Clock::time_point started_;
  // Empty while the request is still being sent; it switches time_left() from the send bound to
  // the answer bound.
  std::optional<Clock::time_point> sent_at_;

  // Declared in this order so that the handle leaves the multi handle before
  // either is cleaned up.
  MultiHandle multi_;
  EasyHandle easy_;
  HeaderList headers_;
  std::optional<MultiAttachment> attachment_;
  std::string method_;
  std::string body_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // 0 until a status line has been parsed.
  int status_ = 0;
  std::vector<Header> response_headers_;
  bool head_complete_ = false;
  std::string received_;
  bool over_cap_ = false;
  const std::function<Status(std::string_view)>* sink_ = nullptr;
  std::optional<Error> sink_error_;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  Clock::time_point last_bytes_;
};

Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Transfer to destroy
// it.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const { return transfer_->status(); }

std::optional<std::string_view> Response::header(std::string_view name) const { return transfer_->find_header(name); }

std::optional<std::uint64_t> Response::content_length() const {
  const auto value = header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  // The whole value must be digits that fit 64 bits: "12, 12", "-5" and an overflowing number all
  // give none.
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

Result<std::string> Response::read_body() && { return transfer_->read_all(); }

Status Response::read_body_to(const std::function<Status(std::string_view)>& sink) && {
  return transfer_->read_to(sink);
}

Result<Client> Client::create(ClientOptions options) {
  // Must precede the first handle, since curl's global set-up has to be done by then.
  ensure_curl_initialised();
  EasyHandle prototype(curl_easy_init());
  if (!prototype) return fail("out of memory");
  CURL* easy = prototype.get();
  TRY(set_option(easy, CURLOPT_NOSIGNAL, 1L));
  TRY(set_option(easy, CURLOPT_VERBOSE, 0L));
  TRY(set_option(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  TRY(set_option(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  TRY(set_option(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  TRY(set_option(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  if (options.ca_file) TRY(set_option(easy, CURLOPT_CAINFO, options.ca_file->c_str()));
  // curl copies string options, so `options` may be moved away at the end.
  TRY(set_option(easy, CURLOPT_USERAGENT, options.user_agent.c_str()));
  // A value of 0 selects curl's built-in connect time-out, not an unlimited wait.
  TRY(set_option(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())));
  if (options.total_timeout) {
    TRY(set_option(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout->count())));
  }
  TRY(set_option(easy, CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L));
  TRY(set_option(easy, CURLOPT_MAXREDIRS, options.max_redirects));
  // A proxy's CONNECT answer is not the server's answer.
  TRY(set_option(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  return Client(std::move(options), std::move(prototype));
}

Result<Response> Client::send(const Request& request) const {
  // On the heap because curl keeps the Transfer's address; moving the Response moves only the
  // pointer.
  auto transfer = std::make_unique<Transfer>(options_, request.url);
  const Status prepared = transfer->prepare(prototype_.get(), request);
  if (!prepared) return fail(send_failure(request.url, {prepared.error().outermost()}));
  TRY(transfer->await_head());
  return Response(std::move(transfer));
}

}  // namespace dusklane::net::http
