// International domain names for URL hosts, through ICU's UTS #46.

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

#include "net/url_host.hpp"
#include "platform/text.hpp"

namespace dusklane::net {
namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

// One processor for the whole program: a UIDNA is immutable once open and
// safe to share between threads.
const UIDNA* url_idna() {
  // Initialized once, even when several threads arrive together. A failed opening is remembered as
  // null and not tried again.
  static const UidnaPtr idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr opened(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status));
    return U_SUCCESS(status) ? std::move(opened) : UidnaPtr();
  }();
  return idna.get();
}

// URLs run UTS #46 with CheckHyphens and VerifyDnsLength off.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Names just the first matching reason in table order, even when several bits are set; a bit
// without a row gets the general text.
std::string describe_idna_errors(std::uint32_t errors) {
  struct Reason {
    std::uint32_t bit;
    const char* text;
  };
  static constexpr Reason kReasons[] = {
      {UIDNA_ERROR_DISALLOWED, "a code point is not allowed"},
      {UIDNA_ERROR_PUNYCODE, "a label is not valid punycode"},
      {UIDNA_ERROR_INVALID_ACE_LABEL, "a punycode label decodes to an invalid label"},
      {UIDNA_ERROR_LEADING_COMBINING_MARK, "a label starts with a combining mark"},
      {UIDNA_ERROR_BIDI, "a label breaks the bidirectional text rules"},
      {UIDNA_ERROR_CONTEXTJ, "a joiner is used out of context"},
      {UIDNA_ERROR_LABEL_HAS_DOT, "a punycode label decodes to a dot"},
  };
  for (const auto& reason : kReasons) {
    if (errors & reason.bit) return std::string("invalid international domain name: ") + reason.text;
  }
  return "invalid international domain name";
}

Result<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = url_idna();
  if (!idna) return fail("international domain names are unavailable: ICU could not open UTS #46");
  // The size is a first guess that spares most names a second call.
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset on each attempt, because ICU functions return at once when handed a status that
    // already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                                  static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the full length it needs, so the second attempt has a buffer of
      // that size.
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return fail(std::string("invalid international domain name: ") + u_errorName(status));
    // ICU reports faults in the name through info.errors while status still says success, so both
    // must be checked. The mask lets a non-ASCII label with a leading hyphen pass.
    if (const auto errors = info.errors & ~kIgnoredErrors; errors != 0) return fail(describe_idna_errors(errors));
    // Cuts off the unused NULs, which parse_host would otherwise refuse as forbidden characters.
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail("invalid international domain name: the result does not fit");
}

bool is_ascii(std::string_view text) {
  // Without the cast, a signed char holding a byte such as 0xC3 would be negative and count as
  // ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // ASCII names skip UTS #46 entirely, "xn--" labels included: they are
  // lower-cased but not validated.
  std::string ascii = is_ascii(domain) ? text::ascii_lower(domain) : TRY(uts46_to_ascii(domain));
  // Checked after mapping, since a name made up of ignored characters, such as a lone soft hyphen,
  // maps to nothing. This keeps DomainHost from being empty.
  if (ascii.empty()) return fail("empty host");
  return ascii;
}

}  // namespace dusklane::net
