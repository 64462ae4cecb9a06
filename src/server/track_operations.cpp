/*
 * Turns a play, a rating or a favourite mark into one POST to the server of the given target, and
 * hands the status of that POST back unchanged.
 */
#include "server/track_operations.hpp"

#include "server/request_bodies.hpp"
#include "server/routes.hpp"

namespace dusklane::server {

using net::http::post_json_expect_empty;

Status record_backend_play(const EditTarget& target, std::string_view reference) {
  // TRY sits among the arguments, so a payload that cannot be built returns before the post is
  // called.
  return post_json_expect_empty(target.server(), routes::scrobble, TRY(scrobble_payload(reference)));
}

Status send_backend_track_rating(const EditTarget& target, std::string_view reference,
                                 std::optional<std::int64_t> rating) {
  return post_json_expect_empty(target.server(), routes::track_rating, TRY(rating_payload(reference, rating)));
}

Status send_backend_track_favorite(const EditTarget& target, std::string_view reference, bool favorite) {
  return post_json_expect_empty(target.server(), routes::track_favorite, TRY(favorite_payload(reference, favorite)));
}

}  // namespace dusklane::server
