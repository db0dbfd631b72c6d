/*
 * Turns result codes into text, and failures into thrown errors or statuses that say what was
 * being done. ResultText supplies the fixed wording the others build on. Check for a Status and
 * InContext both take their text from ContextText, so a failure reads the same whether it is
 * thrown or returned.
 */
#include "ff/dictionary/result.h"

#include <ostream>

#include "ff/dictionary/status.h"

namespace ff {

const char* ResultText(int code) {
  switch (code) {
    case kOk: return "success";
    case kErrUnknown: return "unknown error";
    case kErrNoSuchTable: return "no such table";
    case kErrTableExists: return "a table of that name exists with a different layout";
    case kErrBadDictionary: return "invalid data dictionary";
    case kErrNoSuchField: return "no such field";
    case kErrRequired: return "a required field is empty";
    case kErrUnique: return "duplicate key in a unique index";
    case kErrTooLong: return "text longer than the field allows";
    case kErrRange: return "value out of range or of the wrong kind";
    case kErrNoSuchTask: return "no such task";
    case kErrServerName: return "wrong server name";
    case kErrNoSuchAlias: return "unknown database alias";
    case kErrCannotOpen: return "database file cannot be opened";
    case kErrNotConnected: return "not connected";
    case kErrInjectedFault: return "injected fault";
    case kErrBadRequest: return "malformed request";
    case kErrIo: return "storage error";
    case kErrInvalidState: return "operation not allowed in this state";
    case kErrNoCurrentRow: return "no current row";
    case kErrConfig: return "server configuration unreadable";
    case kErrTimeout: return "no answer in time";
    case kErrPressHeld: return "another press holds the database";
    case kErrDamaged: return "the database file is damaged";
    case kErrInUse: return "the database file is served by another process";
    case kErrDiskFull: return "disk full";
    case kErrStopping: return "the server is stopping";
    case kErrAccessDenied: return "access denied";
    case kErrBusy: return "server busy: over its budget";
    // A number outside the list, such as 29, still gets a text, so callers can append the result
    // without a null check.
    default: return "unrecognised error";
  }
}

// Check(kErrNoSuchTable, "open") throws "open: no such table"; kOk returns without building any
// text.
void Check(int code, const std::string& context) {
  if (code != kOk) throw Error(code, context + ": " + ResultText(code));
}

std::string Status::ToString() const {
  if (ok()) return "OK";
  std::string text = ResultText(code_);
  // Adds the message for any failure, whereas ContextText keeps it for storage failures only.
  if (!message_.empty()) text += ": " + message_;
  return text;
}

std::ostream& operator<<(std::ostream& out, const Status& status) {
  return out << status.ToString();
}

// A damaged file counts too: its message is the finding.
bool IsStorageFailure(int code) {
  // kErrInUse is not among these, so ContextText leaves out its message.
  return code == kErrIo || code == kErrDiskFull || code == kErrCannotOpen || code == kErrDamaged;
}

namespace {

// "CONTEXT: code text", and a storage failure's own message after it.
std::string ContextText(const Status& status, const std::string& context) {
  // For context "open" and message "read failed", kErrIo gives "open: storage error: read failed",
  // but kErrNoSuchTable gives just "open: no such table".
  std::string text = context + ": " + ResultText(status.code());
  if (IsStorageFailure(status.code()) && !status.message().empty())
    text += ": " + status.message();
  return text;
}

}  // namespace

void Check(const Status& status, const std::string& context) {
  if (!status.ok()) throw Error(status.code(), ContextText(status, context));
}

Status InContext(const Status& status, const std::string& context) {
  // The code is passed on as it was, so callers can still branch on it. ok() is not tested here:
  // the text is built for a success as well.
  return Status::FromCode(status.code(), ContextText(status, context));
}

}  // namespace ff
