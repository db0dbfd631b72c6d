// The outcome of a platform call: a result code (ff::Result) and, for a
// failure, an optional message naming its cause. Cheap when ok: no message
// is allocated. Every call of the engine, its transports and the tools
// returns one; the client components turn a failure into ff::Error.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>

#include "ff/dictionary/result.h"

namespace ff {

class [[nodiscard]] Status {
 public:
  Status() noexcept = default;
  // A code alone converts implicitly: `return kErrNoSuchTable;`.
  Status(Result code) noexcept : code_(code) {}  // NOLINT(google-explicit-constructor)
  Status(Result code, std::string message) : code_(code), message_(std::move(message)) {}
  // A code as it travels (wire, task status, exit paths); any int is kept.
  static Status FromCode(int code, std::string message = {}) {
    Status status;
    status.code_ = code;
    status.message_ = std::move(message);
    return status;
  }

  bool ok() const { return code_ == kOk; }
  int code() const { return code_; }
  // The cause, when the failure has one beyond its code; else empty.
  const std::string& message() const { return message_; }
  // "OK", or the code's text and the message after ": " when there is one.
  std::string ToString() const;

  friend bool operator==(const Status& status, Result code) { return status.code_ == code; }

 private:
  int code_ = kOk;
  std::string message_;
};

std::ostream& operator<<(std::ostream& out, const Status& status);

// Throws ff::Error(code, context + ": " + ResultText(code)) for a failure,
// the same text as Check(int) gives; a storage failure (IsStorageFailure)
// that carries a message has it appended, since it names the file and the
// system's reason: "...: storage error: /srv/0001: read-only file system".
void Check(const Status& status, const std::string& context);
// `status` with the message "CONTEXT: " and its code's text, the text
// Check throws: "reading ART0001: no such table".
Status InContext(const Status& status, const std::string& context);

}  // namespace ff
