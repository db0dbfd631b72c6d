/*
 * Has the server run the upgrade and turns the events it streams back into calls on the caller's
 * view and options. PressAtServer opens the session, sends one request and hands each parsed event
 * to Replay, which also stores the final outcome through a pointer. That outcome starts as Failed
 * and changes only when an outcome event arrives, so a stream that ends without one counts as a
 * failure. An exception along the way is shown in the error box and sets it back to Failed.
 */
#include "migration/press_at_server.h"

#include <algorithm>
#include <exception>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "ff/proto/zelvan.pb.h"
#include "migration/step_unit.h"

namespace zelvan {
namespace {

namespace pb = ::zelvan::wire;

// The pointer leads into the catalogue's own vector, so the caller must not free it; it is null
// when this client's chain has no step with that source.
const MigrationStep* CatalogueStep(const std::string& source) {
  const std::vector<MigrationStep>& chain = StepCatalogue();
  const auto at = std::find_if(chain.begin(), chain.end(), [&](const MigrationStep& step) {
    return source == step.source;
  });
  return at == chain.end() ? nullptr : &*at;
}

void Replay(const pb::PressEvent& event, UpgradeView& view, const PressOptions& options,
            RunOutcome* outcome) {
  switch (event.kind_case()) {
    case pb::PressEvent::kLogLine: view.LogLine(event.log_line()); break;
    case pb::PressEvent::kClearLog: view.ClearLog(); break;
    case pb::PressEvent::kGaugeRange:
      view.SetGaugeRange(event.gauge_range().minimum(), event.gauge_range().maximum());
      break;
    case pb::PressEvent::kGaugePosition: view.SetGaugePosition(event.gauge_position()); break;
    case pb::PressEvent::kError: view.ShowError(event.error().text(), event.error().cause()); break;
    case pb::PressEvent::kHoldWaitNote:
      if (options.holdWaitNote) options.holdWaitNote(event.hold_wait_note());
      break;
    case pb::PressEvent::kFirstChange:
      if (options.beforeFirstChange) options.beforeFirstChange();
      break;
    case pb::PressEvent::kStepBegin:
    case pb::PressEvent::kStepEnd: {
      // Both kinds of event are matched by source release to a step of this client's catalogue.
      // For a source it does not know, the callback is skipped and the replay goes on.
      const bool begin = event.has_step_begin();
      const MigrationStep* step =
          CatalogueStep(begin ? event.step_begin().source() : event.step_end().source());
      const auto& call = begin ? options.beforeStep : options.afterStep;
      if (step && call) call(*step);
      break;
    }
    case pb::PressEvent::kOutcome: {
      // The numbers are those of RunOutcome: 3 becomes Stopped, while 6 or -1 becomes Failed. The
      // upper bound is Interrupted, so an enumerator added after it needs the bound moved too.
      const pb::PressOutcome& o = event.outcome();
      // An outcome this client does not know is a failure.
      *outcome = o.outcome() >= 0 && o.outcome() <= static_cast<int>(RunOutcome::Interrupted)
                     ? static_cast<RunOutcome>(o.outcome())
                     : RunOutcome::Failed;
      if (options.releaseBefore) *options.releaseBefore = o.release_before();
      if (options.releaseAfter) *options.releaseAfter = o.release_after();
      if (options.backupFile) *options.backupFile = o.backup_file();
      if (options.rolledBack) *options.rolledBack = o.rolled_back();
      break;
    }
    case pb::PressEvent::kRefused:
      view.ShowError(kRunError, "the server refused the press: " +
                                    ff::Status::FromCode(event.refused().result(),
                                                         event.refused().message())
                                        .ToString());
      break;
    // An event kind that this client's protocol lacks parses as unset and is passed over.
    case pb::PressEvent::KIND_NOT_SET: break;
  }
}

}  // namespace

std::optional<RunOutcome> PressAtServer(TData& data, UpgradeView& view,
                                        const std::string& serverName, const std::string& alias,
                                        const PressOptions& options) {
  RunOutcome outcome = RunOutcome::Failed;
  bool unsupported = false;
  try {
    data.ffCommsEngine1.Close();
    data.ffCommsEngine1.SetServerName(serverName);
    data.ffDatabase.SetAliasName(alias);
    data.ffCommsEngine1.Open();  // the session the press runs on
    pb::PressRequest request;
    request.set_alias(alias);
    // MAIN@host:1234 gives MAIN; without an @, find returns npos and the whole name is kept.
    request.set_server_name(serverName.substr(0, serverName.find('@')));
    request.set_store_code(data.StoreCode());
    request.set_backup(options.backup);
    request.set_wait_seconds(static_cast<std::uint32_t>(options.holdWait.count()));
    request.set_host(options.host.empty() ? HostName() : options.host);
    request.set_user(options.user.empty() ? UserName() : options.user);
    request.set_version(options.version);
    const ff::Status called = ff::CallPress(
        data.ffCommsEngine1.service(), request.SerializeAsString(),
        [&](const std::string& wire) {
          pb::PressEvent event;
          if (event.ParseFromString(wire)) Replay(event, view, options, &outcome);
        },
        [&] { return view.InterruptRequested(); }, &unsupported);
    // A server without this call is no error, so nothing is raised and the caller gets nullopt.
    // Any other failed status throws, and the catch overrides an outcome already received.
    if (!called.ok() && !unsupported) ff::Check(called, "The press at server \"" + serverName + "\"");
  } catch (const std::exception& error) {
    view.ShowError(kRunError, error.what());
    outcome = RunOutcome::Failed;
  }
  // The session ends with the press (its hold went with the press's end).
  data.ffCommsEngine1.Disconnect();
  if (unsupported) return std::nullopt;
  return outcome;
}

}  // namespace zelvan
