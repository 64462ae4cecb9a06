/*
 * Stores and lists tempo and loudness measurements, kept in two tables keyed by track path. The
 * two candidate listings share one LEFT JOIN query shape and one row reader, so tracks without a
 * measurement still appear. The two saves share save_batch, which checks the batch and then
 * upserts it through a single prepared statement; each kind supplies its own SQL, finiteness check
 * and binding lambda. Columns are matched by position, so a change to a statement's column or
 * parameter order needs the same change in its reader or binder.
 */
#include "db/analysis.hpp"

#include <cmath>

#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace dusklane::db {
namespace {

// Every track with what an analysis stored of it, in path order, by a query
// of CANDIDATES_IN's shape (below).
Result<std::vector<TrackAnalysisCandidate>> candidates(const std::filesystem::path& db_path, Sql query) {
  // Columns 1 to 3 come from the right side of the LEFT JOIN and are NULL for a track without a
  // measurement, hence the optional reads; the path comes from tracks itself.
  return query_rows(db_path, query, [](ColumnReader& row) {
    return TrackAnalysisCandidate{row.text(0), row.optional_integer(1), row.optional_integer(2),
                                  row.optional_integer(3)};
  });
}

// The query for one analysis's table; a literal still, as every statement is.
#define CANDIDATES_IN(table)                                                                          \
  "SELECT t.path, a.file_size, a.file_modified_at, a.analysis_version FROM tracks t LEFT JOIN " table \
  " a ON a.track_path = t.path ORDER BY t.path"

// A measurement that is NaN or infinite is refused rather than stored.
template <class... Floats>
Status check_finite(const std::string& track_path, Floats... values) {
  // The fold stops at the first value that is not finite. The error names the track but not which
  // of its values failed.
  if ((std::isfinite(values) && ...)) return {};
  return fail("Analysis result for " + track_path + " is not a finite number");
}

// Only the confidence can be NaN or infinite, since bpm is an integer. save_batch picks the
// overload by record type, so both overloads stand above that template for its lookup to find
// them.
Status check_finite_record(const TrackBpmAnalysisRecord& record) {
  return check_finite(record.track_path, record.confidence);
}

// One bad level is enough to refuse the record: a loudness of minus infinity, which the logarithm
// of pure silence gives, fails here just as NaN does.
Status check_finite_record(const TrackLoudnessAnalysisRecord& record) {
  return check_finite(record.track_path, record.integrated_lufs, record.true_peak_db, record.target_gain_db);
}

// Binds each record with `bind(statement, record)` and runs the upsert, all
// in one transaction.
template <class Record, class Bind>
Status save_batch(const std::filesystem::path& db_path, Sql upsert_sql, const std::vector<Record>& records, Bind bind) {
  if (records.empty()) return {};
  // The whole batch is checked before the transaction starts, so one bad record among fifty means
  // that none of the fifty is stored.
  for (const Record& record : records) TRY(check_finite_record(record));
  return in_transaction(db_path, [&](Connection& connection) -> Status {
    auto upsert = TRY(connection.prepare(upsert_sql));
    for (const Record& record : records) {
      // SQLite refuses new bindings on a statement that has run and was not reset, so the reset
      // comes before the bind; on the first pass it changes nothing.
      upsert.reset();
      bind(upsert, record);
      TRY(upsert.run());
    }
    return {};
  });
}

}  // namespace

Result<std::vector<TrackBpmAnalysisCandidate>> list_tracks_for_bpm_analysis(const std::filesystem::path& db_path) {
  // The table name is joined to the query as adjacent string literals, so the macro's argument
  // must be a literal too. A measurement whose path is no longer in tracks is not listed.
  return candidates(db_path, CANDIDATES_IN("track_bpm_analysis"));
}

Result<std::vector<TrackLoudnessAnalysisCandidate>> list_tracks_for_loudness_analysis(
    const std::filesystem::path& db_path) {
  return candidates(db_path, CANDIDATES_IN("track_loudness"));
}

#undef CANDIDATES_IN

Status save_track_bpm_analysis_records(const std::filesystem::path& db_path,
                                       const std::vector<TrackBpmAnalysisRecord>& records) {
  return save_batch(db_path,
                    "INSERT INTO track_bpm_analysis (track_path, bpm, confidence, file_size, file_modified_at, "
                    "analysis_version, analyzed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, CURRENT_TIMESTAMP) "
                    "ON CONFLICT(track_path) DO UPDATE SET bpm = excluded.bpm, confidence = excluded.confidence, "
                    "file_size = excluded.file_size, file_modified_at = excluded.file_modified_at, "
                    "analysis_version = excluded.analysis_version, analyzed_at = CURRENT_TIMESTAMP",
                    records, [](Statement& upsert, const TrackBpmAnalysisRecord& record) {
                      // The order here is ?1 to ?6; analyzed_at is set by the SQL, so saving a
                      // track again also moves it to the front of the results list.
                      upsert.bind_all(record.track_path, record.bpm, static_cast<double>(record.confidence),
                                      record.file_size, record.file_modified_at, record.analysis_version);
                    });
}

Status save_track_loudness_records(const std::filesystem::path& db_path,
                                   const std::vector<TrackLoudnessAnalysisRecord>& records) {
  return save_batch(db_path,
                    "INSERT INTO track_loudness (track_path, integrated_lufs, true_peak_db, target_gain_db, "
                    "file_size, file_modified_at, analysis_version, analyzed_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, CURRENT_TIMESTAMP) "
                    "ON CONFLICT(track_path) DO UPDATE SET integrated_lufs = excluded.integrated_lufs, "
                    "true_peak_db = excluded.true_peak_db, target_gain_db = excluded.target_gain_db, "
                    "file_size = excluded.file_size, file_modified_at = excluded.file_modified_at, "
                    "analysis_version = excluded.analysis_version, analyzed_at = CURRENT_TIMESTAMP",
                    records, [](Statement& upsert, const TrackLoudnessAnalysisRecord& record) {
                      // ?2 to ?4 are all doubles, so swapping two of them would still compile and
                      // would store the levels in the wrong columns.
                      upsert.bind_all(record.track_path, static_cast<double>(record.integrated_lufs),
                                      static_cast<double>(record.true_peak_db),
                                      static_cast<double>(record.target_gain_db), record.file_size,
                                      record.file_modified_at, record.analysis_version);
                    });
}

// CURRENT_TIMESTAMP counts whole seconds, so records of one batch often share a time; the path
// then keeps their order stable.
Result<std::vector<BpmAnalysisResult>> list_track_bpm_analysis_results(const std::filesystem::path& db_path) {
  return query_rows(db_path,
                    "SELECT track_path, bpm, confidence, analysis_version, analyzed_at "
                    "FROM track_bpm_analysis ORDER BY analyzed_at DESC, track_path ASC",
                    [](ColumnReader& row) {
                      BpmAnalysisResult result;
                      result.track_path = row.text(0);
                      result.bpm = row.integer(1);
                      // Narrowing gives back the float that was saved, because widening it to
                      // double for storage lost nothing.
                      result.confidence = row.real_f32(2);
                      result.analysis_version = row.integer(3);
                      result.analyzed_at = row.text(4);
                      return result;
                    });
}

}  // namespace dusklane::db
