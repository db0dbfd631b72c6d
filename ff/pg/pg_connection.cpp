/*
 * Runs statements on one libpq connection and turns their failures into PgError, which
 * ResultOfError maps to an engine code. Exec and CopyIn pass each outcome through Check, which
 * either hands the libpq result to a Result or frees it and throws. Transaction nests by
 * savepoints on the same connection; their releases are only counted in releases_ and go out with
 * a later savepoint statement, so the count must match the released savepoints the server still
 * holds.
 */
#include "ff/pg/pg_connection.h"

#include <charconv>

#include "ff/dictionary/result.h"
#include "ff/pg/libpq.h"

namespace ff::pg {
namespace {

void IgnoreNotice(void*, const char*) {}

std::string MessageOf(pg_conn* conn) {
  std::string message = Pq().PQerrorMessage(conn);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

}  // namespace

int ResultOfError(const PgError& error) {
  const std::string& state = error.sqlState();
  // An empty state is how Open and Check mark a connection lost or never made, and Pq a library
  // that did not load.
  if (state.empty() || state.starts_with("08") || state == "57P01") return kErrNotConnected;
  if (state == "23505") return kErrUnique;
  if (state == "23502") return kErrRequired;
  if (state == "53100") return kErrDiskFull;
  if (state == "57014") return kErrUnknown;  // cancelled
  if (state == "55P03" || state == "40P01" || state == "40001") return kErrInUse;
  if (state.starts_with("22")) return kErrRange;  // data exceptions: a value it cannot hold
  if (state == "42P01") return kErrNoSuchTable;
  if (state == "42501") return kErrAccessDenied;
  return kErrIo;
}

Result::~Result() {
  if (result_) Pq().PQclear(result_);
}
int Result::Rows() const { return Pq().PQntuples(result_); }
int Result::Columns() const { return Pq().PQnfields(result_); }
bool Result::IsNull(int row, int column) const { return Pq().PQgetisnull(result_, row, column); }
std::string_view Result::Text(int row, int column) const {
  return {Pq().PQgetvalue(result_, row, column),
          static_cast<std::size_t>(Pq().PQgetlength(result_, row, column))};
}
std::int64_t Result::Int(int row, int column) const {
  const std::string_view text = Text(row, column);
  // Zero stays when the text is empty, as it is for a null, or does not start with a number; 12.5
  // gives 12.
  std::int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}
std::int64_t Result::Affected() const {
  const char* text = Pq().PQcmdTuples(result_);
  return text && *text ? std::stoll(text) : 0;
}

std::unique_ptr<Connection> Connection::Open(const std::string& uri) {
  pg_conn* conn = Pq().PQconnectdb(uri.c_str());
  if (!conn) throw PgError("", "out of memory");
  if (Pq().PQstatus(conn) != CONNECTION_OK) {
    const std::string message = MessageOf(conn);
    Pq().PQfinish(conn);
    throw PgError("", message);
  }
  // Owned from here on, so a SET that throws below still closes the connection.
  std::unique_ptr<Connection> out(new Connection(conn));
  // Texts travel as UTF-8; dates in ISO form; no notices on stderr.
  Pq().PQsetNoticeProcessor(conn, IgnoreNotice, nullptr);
  out->Exec("SET client_encoding = 'UTF8'");
  out->Exec("SET datestyle = 'ISO, YMD'");
  out->Exec("SET extra_float_digits = 3");
  // The backend ends a running query soon after its client is gone (a
  // killed press) rather than at the query's end, and its locks go with it.
  if (Pq().PQserverVersion(conn) >= 140000) out->Exec("SET client_connection_check_interval = 500");
  return out;
}

Connection::Connection(pg_conn* conn) : conn_(conn), cancel_(Pq().PQgetCancel(conn)) {}

Connection::~Connection() {
  if (cancel_) Pq().PQfreeCancel(cancel_);
  Pq().PQfinish(conn_);
}

// Takes ownership of `result`: it ends up in the returned Result or is cleared before the throw. A
// null one counts as a fatal error, with the message taken from the connection.
Result Connection::Check(pg_result* result) {
  // Outside a transaction no savepoint is left to release.
  if (Pq().PQtransactionStatus(conn_) == PQTRANS_IDLE) releases_ = 0;
  const ExecStatusType status = result ? Pq().PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN)
    return Result(result);
  const char* state = result ? Pq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? Pq().PQresultErrorMessage(result) : "";
  if (message.empty()) message = MessageOf(conn_);
  // State and message are copied because PQclear frees the result they point into.
  std::string sqlState = state ? state : "";
  if (result) Pq().PQclear(result);
  // With the connection gone the state is dropped, so ResultOfError answers kErrNotConnected
  // whatever the server said last.
  if (Pq().PQstatus(conn_) != CONNECTION_OK) sqlState.clear();
  throw PgError(std::move(sqlState), message);
}

Result Connection::Exec(const std::string& sql, const Params& params) {
  // The simple protocol takes several statements in one string, which the joined savepoint
  // statements rely on; PQexecParams takes one.
  if (params.empty()) return Check(Pq().PQexec(conn_, sql.c_str()));
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Param& p : params) {
    // A text parameter ends at its first NUL: refused rather than cut short.
    if (p.text && !p.binary && p.text->find('\0') != std::string::npos)
      throw PgError("22021", "a text value holds a NUL character");
    values.push_back(p.text ? p.text->data() : nullptr);
    lengths.push_back(p.text ? static_cast<int>(p.text->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  // The server infers the parameter types, and the last 0 asks for results as text, the form Text
  // and Int read.
  return Check(Pq().PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                 values.data(), lengths.data(), formats.data(), 0));
}

std::int64_t Connection::Scalar(const std::string& sql, const Params& params) {
  const Result result = Exec(sql, params);
  return result.Rows() && !result.IsNull(0, 0) ? result.Int(0, 0) : 0;
}

void Connection::CopyIn(const std::string& sql, const std::string& data) {
  Check(Pq().PQexec(conn_, sql.c_str()));
  // 2,500,000 bytes go out as two chunks of 1,048,576 and one of 402,848; a chunk also fits the
  // int that PQputCopyData takes.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, data.size() - at);
    if (Pq().PQputCopyData(conn_, data.data() + at, static_cast<int>(n)) != 1) break;
  }
  Pq().PQputCopyEnd(conn_, nullptr);
  // The COPY's own outcome, then the end of the command.
  pg_result* last = nullptr;
  // Reading on until null is what frees the connection for the next command. Only the last result
  // is kept, and Check throws if there was none.
  while (pg_result* result = Pq().PQgetResult(conn_)) {
    if (last) Pq().PQclear(last);
    last = result;
  }
  Check(last);
}

bool Connection::InTransaction() const {
  return Pq().PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

bool Connection::TransactionFailed() const {
  return Pq().PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

namespace {
constexpr const char* kSavepoint = "ff_write";
}  // namespace

std::string Connection::TakeReleases() {
  if (!InTransaction()) releases_ = 0;
  std::string sql;
  for (; releases_ > 0; --releases_) sql += std::string("RELEASE SAVEPOINT ") + kSavepoint + "; ";
  return sql;
}

void Connection::Savepoint() { Exec(TakeReleases() + "SAVEPOINT " + kSavepoint); }

void Connection::ReleaseSavepoint() {
  // As the server would answer a RELEASE now: the caller rolls back instead.
  if (TransactionFailed())
    throw PgError("25P02", "current transaction is aborted, a savepoint cannot be released");
  ++releases_;
}

void Connection::RollbackToSavepoint() {
  // Each level, from the innermost released one out to the one rolled
  // back; ROLLBACK TO comes first, so a failed transaction accepts it.
  if (!InTransaction()) releases_ = 0;
  std::string sql;
  // With one release pending this sends two pairs: the first undoes the inner savepoint already
  // counted as released, the second the one being rolled back. ROLLBACK TO keeps its savepoint, so
  // the RELEASE after it uncovers the next one of the same name.
  for (int level = releases_; level >= 0; --level)
    sql += std::string("ROLLBACK TO SAVEPOINT ") + kSavepoint + "; RELEASE SAVEPOINT " +
           kSavepoint + ";";
  releases_ = 0;
  Exec(sql);
}

void Connection::Cancel() {
  char buffer[256];
  // Works on the cancel object made in the constructor, not on conn_, which another thread may be
  // using. A statement stopped this way fails there with 57014.
  if (cancel_) Pq().PQcancel(cancel_, buffer, sizeof buffer);
}

std::string Literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

Transaction::Transaction(Connection& conn) : conn_(conn), nested_(conn.InTransaction()) {
  if (nested_)
    conn_.Savepoint();
  else
    conn_.Exec("BEGIN");
}

Transaction::~Transaction() {
  if (!open_) return;
  // The destructor may run while another exception unwinds, so a PgError must not leave it.
  try {
    if (nested_)
      conn_.RollbackToSavepoint();
    else
      conn_.Exec("ROLLBACK");
  } catch (const PgError&) {
  }
}

void Transaction::Commit() {
  if (nested_)
    conn_.ReleaseSavepoint();
  else
    conn_.Exec("COMMIT");
  // Reached only when nothing threw, so after a commit that throws the destructor still rolls
  // back.
  open_ = false;
}

}  // namespace ff::pg
