// Result codes of every engine and server call (which return them inside
// an ff::Status, status.h), and the error the client components raise for a
// non-zero code.
#pragma once

#include <stdexcept>
#include <string>

namespace ff {

// 0 is success; every other value names one kind of failure. The values are
// part of the network protocol and must not be renumbered.
enum Result : int {
  kOk = 0,
  kErrUnknown = 1,
  kErrNoSuchTable = 2,         // table name not in the catalog
  kErrTableExists = 3,         // create with a different dictionary
  kErrBadDictionary = 4,       // dictionary refused or stream corrupt
  kErrNoSuchField = 5,
  kErrRequired = 6,            // required field empty on post
  kErrUnique = 7,              // unique index violated on post
  kErrTooLong = 8,             // String longer than its size
  kErrRange = 9,               // integer out of its type's range / bad value
  kErrNoSuchTask = 10,
  kErrServerName = 11,         // handshake: wrong server name
  kErrNoSuchAlias = 12,        // alias not configured
  kErrCannotOpen = 13,         // database file missing or not ours
  kErrNotConnected = 14,       // component inactive / connection lost
  kErrInjectedFault = 15,      // test-only fault injection
  kErrBadRequest = 16,         // malformed request (names, values)
  kErrIo = 17,                 // storage error
  kErrInvalidState = 18,       // e.g. post without append/edit
  kErrNoCurrentRow = 19,
  kErrConfig = 20,             // server configuration unreadable
  kErrTimeout = 21,            // no answer within the call's deadline
  kErrPressHeld = 22,          // another press holds the database
  kErrDamaged = 23,            // the file fails its integrity check
  kErrInUse = 24,              // the file is served by another process
  kErrDiskFull = 25,           // no space left for the change
  kErrStopping = 26,           // the server is stopping; no new work
  kErrAccessDenied = 27,       // the client's certificate may not open the alias
  kErrBusy = 28,               // the server is over its budget of memory or sessions
};

// Short English text for a result code.
const char* ResultText(int code);

// A failure of the storage itself (the file, its folder, the disk or the
// database server): its message names the path or object and the cause.
bool IsStorageFailure(int code);

// Raised by the client components (and the dictionary) for a failure.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Throws ff::Error(code, context + ": " + ResultText(code)) when code != 0.
void Check(int code, const std::string& context);

}  // namespace ff
