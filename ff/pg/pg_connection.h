// A connection to a PostgreSQL server over libpq: statements with bound
// parameters, results in text form, COPY, and the mapping of the server's
// errors onto the engine's result codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace ff::pg {

// A failed statement: the server's SQLSTATE (empty when the connection
// itself failed) and its message.
class PgError : public std::runtime_error {
 public:
  PgError(std::string sqlState, const std::string& message)
      : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
};

// The engine result a server error stands for.
int ResultOfError(const PgError& error);

// One parameter: text, or null; `binary` sends the bytes as they are (bytea).
struct Param {
  std::optional<std::string> text;
  bool binary = false;
};
using Params = std::vector<Param>;

class Result {
 public:
  explicit Result(pg_result* result) : result_(result) {}
  ~Result();
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int column) const;
  std::string_view Text(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  // Rows a command touched (INSERT, UPDATE, COPY).
  std::int64_t Affected() const;

 private:
  pg_result* result_;
};

class Connection {
 public:
  // Connects to `uri` (a libpq URI; a password may come from it or from
  // ~/.pgpass, sslmode and the rest from its parameters). Throws PgError.
  static std::unique_ptr<Connection> Open(const std::string& uri);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result Exec(const std::string& sql, const Params& params = {});
  // The first column of the first row as an integer (0 when no row or null).
  std::int64_t Scalar(const std::string& sql, const Params& params = {});
  // COPY ... FROM STDIN with `data` in COPY's text format.
  void CopyIn(const std::string& sql, const std::string& data);
  // Inside a transaction block (BEGIN without its COMMIT yet).
  bool InTransaction() const;
  // Inside a transaction block that a failed statement has spoilt.
  bool TransactionFailed() const;
  // Asks the server to stop the statement running now; from any thread.
  void Cancel();

  // The savepoints of nested transactions (all named alike, so each
  // statement names the innermost). A release is sent with the next
  // savepoint statement rather than on its own: one round trip per nested
  // transaction instead of two. The transaction's end releases the rest.
  void Savepoint();
  void ReleaseSavepoint();
  void RollbackToSavepoint();

 private:
  explicit Connection(pg_conn* conn);
  Result Check(pg_result* result);
  // "RELEASE SAVEPOINT ...;" for each release not yet sent.
  std::string TakeReleases();
  pg_conn* conn_;
  pg_cancel* cancel_;
  int releases_ = 0;  // innermost savepoints released but not yet told the server
};

// A literal for the text of a statement: 'text' with quotes doubled (for
// texts that are part of the statement itself, such as index expressions).
std::string Literal(std::string_view text);

// BEGIN ... COMMIT, or a savepoint inside a transaction already open (a
// unit of work); rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  void Commit();

 private:
  Connection& conn_;
  bool nested_;
  bool open_ = true;
};

}  // namespace ff::pg
