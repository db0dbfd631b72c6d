/*
 * Parses the zelvan-fleet command line and carries out the one subcommand it names. discover is
 * handled first, as it needs no fleet file; the other three load the file, and then plan and
 * status probe the stores while press changes them. Reports go to the output stream and complaints
 * to the error stream, so JSON output can be piped. An interrupt travels from the signal handler
 * through two atomics: one tells the running presses to stop, the other gives the exit status its
 * number.
 */
#include "fleet/cli.h"

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ff/util/interrupt_wake.h"
#include "ff/version/version.h"
#include "fleet/discover.h"
#include "fleet/fleet_press.h"
#include "fleet/journal.h"
#include "fleet/report.h"

namespace zelvan::fleet {
namespace {

// Stands for status 2 of kExitStatus wherever the command itself fails, before or beside the
// verdict on single stores.
constexpr int kTrouble = 2;

constexpr const char* kExitStatus =
    "Exit status of press (and of plan, for what a press would meet): 0 every store at the end of "
    "the chain; 1 a stamp withheld; 2 an error (a store refused, failed, unreachable or skipped, "
    "or a fleet file that cannot be used); 3 a store at a release outside the chain; 128 + the "
    "signal's number after SIGINT or SIGTERM.";

std::atomic<bool> interrupted{false};
// Zero means no signal has arrived; RunZelvanFleet turns any other value into the exit status.
std::atomic<int> interruptSignal{0};

// The first SIGINT or SIGTERM rolls the open steps back and starts nothing
// new; a second one ends the process at once.
void OnSignal(int signal) {
  // Both values are stored before the wake is raised, so a waiter it rouses already finds the flag
  // set when it looks again.
  interruptSignal.store(signal);
  interrupted.store(true);
  ff::RaiseInterruptWake();
}

// The wake is opened before sigaction because raising it does nothing while its pipe does not
// exist; a signal arriving in between would rouse no waiter.
void InstallSignalHandlers() {
  ff::OpenInterruptWake();
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  // Puts the default action back as the handler is entered, so a repeat of the same signal
  // terminates the process.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Bytes that are not valid UTF-8, say in a store's error text, become replacement characters; the
// library's default handler would throw and lose the whole report.
std::string Dump(const nlohmann::json& json) {
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Warnings are printed even when the read fails, since they may help explain the failure.
bool Load(const std::string& file, Fleet* fleet, std::ostream& err) {
  std::vector<std::string> warnings;
  const ff::Status read = ReadFleet(file, fleet, &warnings);
  for (const std::string& warning : warnings) err << "zelvan-fleet: " << file << ": " << warning << '\n';
  if (!read.ok()) err << "zelvan-fleet: " << read.message() << '\n';
  return read.ok();
}

// Every store probed, at most Concurrency at once.
std::vector<ProbedStore> ProbeAll(const Fleet& fleet) {
  std::vector<ProbedStore> probed;
  // Filled completely before a thread starts, so the vector never reallocates under the workers.
  // Each entry points into `fleet.stores`, so the fleet must outlive the result.
  for (const FleetStore& store : fleet.stores) probed.push_back({&store, {}});
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  // No more threads than stores: a concurrency of 4 over 2 stores starts 2, and an empty fleet
  // starts none.
  const std::size_t count = std::min<std::size_t>(fleet.concurrency, probed.size());
  for (std::size_t w = 0; w < count; ++w)
    workers.emplace_back([&] {
      // The atomic increment gives each index to one worker, so results are written without a lock
      // and stay in file order however the probes finish.
      for (std::size_t i; (i = next++) < probed.size();) probed[i].probe = ProbeStore(*probed[i].store);
    });
  for (std::thread& worker : workers) worker.join();
  return probed;
}

}  // namespace

int RunZelvanFleet(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Presses every store of a fleet file to the end of the chain.", "zelvan-fleet"};
  app.set_version_flag("--version", ff::VersionText("zelvan-fleet"));
  // Exactly one subcommand is accepted, so whatever is not discover, plan or status below must be
  // press.
  app.require_subcommand(1);
  app.footer(kExitStatus);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "zelvan-fleet: " + std::string(e.what()) + "\n";
  });

  std::string file;
  bool json = false, noBackup = false, fresh = false, clientPress = false;
  auto* plan = app.add_subcommand(
      "plan", "Each store's release, the steps still to run, and whether it is held, outside the "
              "chain, damaged or unreachable; changes nothing");
  auto* press = app.add_subcommand(
      "press", "Press every store: canary stores first, then the waves; resumes after a kill");
  auto* status = app.add_subcommand(
      "status", "Each store's release, last press, hold and holder, latest backup and reachability");
  for (CLI::App* command : {plan, press, status}) {
    command->add_option("FILE", file, "The fleet file")->required();
    command->add_flag("--json", json, "One JSON object on standard output");
  }
  press->add_flag("--no-backup", noBackup, "Take no backup before a store's first change");
  press->add_flag("--fresh", fresh, "Forget the journal of earlier presses of the file");
  press->add_flag("--client-press", clientPress,
                  "Press each TCP/IP store from this process, call by call, instead of having "
                  "its server press it next to the data (a server without that call is pressed "
                  "from here all the same)");
  std::string server, output;
  std::vector<std::string> aliases;
  auto* discover = app.add_subcommand(
      "discover", "Write a starting fleet file for aliases of a server, with the stores their "
                  "organisation tables list");
  discover->add_option("--server", server, "NAME@HOST[:PORT]")->required();
  discover->add_option("--alias", aliases, "An alias the server serves (repeatable; default 0001)");
  discover->add_option("--output", output, "Write the file here instead of standard output");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as exceptions, with code 0. CLI11's own error codes,
    // such as 106 for a missing required option, are folded into 2 to keep to the documented
    // statuses.
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : kTrouble;
  }

  if (*discover) {
    if (aliases.empty()) aliases.push_back("0001");
    std::string text;
    // The process id keeps the folders of simultaneous runs apart.
    const std::string scratch = std::filesystem::temp_directory_path().string() +
                                "/zelvan-fleet-discover-" + std::to_string(::getpid());
    const ff::Status found = DiscoverFleet(server, aliases, scratch, &text);
    if (!found.ok()) {
      err << "zelvan-fleet: discover: " << found.message() << '\n';
      return kTrouble;
    }
    if (output.empty()) {
      out << text;
    } else if (!(std::ofstream(output) << text)) {
      err << "zelvan-fleet: cannot write " << output << '\n';
      return kTrouble;
    }
    return 0;
  }

  Fleet fleet;
  if (!Load(file, &fleet, err)) return kTrouble;

  if (*plan || *status) {
    const std::vector<ProbedStore> probed = ProbeAll(fleet);
    if (*plan) {
      const int exitStatus = PlanExitStatus(probed);
      out << (json ? Dump(PlanJson(probed, exitStatus)) : PlanTable(probed));
      return exitStatus;
    }
    // Status returns 0 whatever the probes found; only plan turns them into an exit status.
    const nlohmann::json journal = ReadJournal(fleet.path);
    out << (json ? Dump(StatusJson(probed, journal)) : StatusTable(probed, journal));
    return 0;
  }

  // Installed for press alone: the other subcommands keep the default action and end at the first
  // signal.
  InstallSignalHandlers();
  PressRunOptions options;
  options.backup = !noBackup;
  options.fresh = fresh;
  options.atServer = !clientPress;
  options.progress = stderr;
  options.table = isatty(STDERR_FILENO) != 0;
  options.interrupt = &interrupted;
  std::vector<StoreRow> rows;
  const ff::Status pressed = PressFleet(fleet, options, &rows);
  // Without rows there is no report, not even with --json: just the reason on the error stream.
  if (rows.empty()) {
    err << "zelvan-fleet: " << pressed.message() << '\n';
    return kTrouble;
  }
  if (!pressed.ok()) err << "zelvan-fleet: " << pressed.message() << '\n';
  int exitStatus = pressed.ok() ? FleetExitStatus(rows) : kTrouble;
  // A signal outranks the stores' verdict: SIGINT (2) gives 130, SIGTERM (15) gives 143. Settled
  // before the report is written, so the JSON carries the status the process returns.
  if (const int signal = interruptSignal.load()) exitStatus = 128 + signal;
  out << (json ? Dump(PressJson(rows, exitStatus)) : PressSummary(rows));
  return exitStatus;
}

}  // namespace zelvan::fleet
