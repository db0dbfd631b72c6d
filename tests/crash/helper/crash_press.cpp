// crash_press: the headless press of a program folder, with every service
// call watched. It ends itself without any cleanup (SIGKILL) or stops itself
// (SIGSTOP, for the test to act meanwhile) at a chosen call, or prints every
// call, so that a test can pick the points to crash at.
//
//   crash_press FOLDER [--server NAME@HOST:PORT] [--alias A]
//               [--trace] [--kill-before CALL#K] [--kill-after CALL#K]
//               [--stop-before CALL#K] [--stop-after CALL#K]
//
// CALL#K is the K-th call (from 1) named CALL ("BeginUnit"), or "*" for any
// call. --trace prints "K CALL RESULT" for each call on stdout. The exit
// status and stderr (the cause, then the box's text) are zelvan-updater
// --cli's.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/headless.h"
#include "data/tdata.h"
#include "ff/client/components.h"
#include "ff/engine/forwarding_service.h"
#include "migration/driver.h"

namespace {

struct CallPoint {
  std::string call;  // "*" for any
  long count = 0;
};

std::optional<CallPoint> ParsePoint(const std::string& text) {
  const auto hash = text.find('#');
  if (hash == std::string::npos || hash == 0) return std::nullopt;
  try {
    return CallPoint{text.substr(0, hash), std::stol(text.substr(hash + 1))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct Plan {
  bool trace = false;
  std::optional<CallPoint> killBefore, killAfter, stopBefore, stopAfter;
};

// Counts the calls of every service the comms engine connects to and acts
// at the planned ones.
class Watch {
 public:
  explicit Watch(Plan plan) : plan_(std::move(plan)) {}

  void Before(const char* call) {
    std::lock_guard lock(mutex_);
    const long any = total_ + 1, named = counts_[call] + 1;
    if (Hits(plan_.killBefore, call, any, named)) raise(SIGKILL);
    if (Hits(plan_.stopBefore, call, any, named)) raise(SIGSTOP);
  }

  void After(const char* call, int result) {
    std::lock_guard lock(mutex_);
    const long any = ++total_, named = ++counts_[call];
    if (plan_.trace) {
      std::printf("%ld %s %d\n", any, call, result);
      std::fflush(stdout);
    }
    if (Hits(plan_.killAfter, call, any, named)) raise(SIGKILL);
    if (Hits(plan_.stopAfter, call, any, named)) raise(SIGSTOP);
  }

 private:
  static bool Hits(const std::optional<CallPoint>& point, const char* call, long any, long named) {
    if (!point) return false;
    return point->call == "*" ? point->count == any : point->call == call && point->count == named;
  }
  const Plan plan_;
  std::mutex mutex_;
  long total_ = 0;
  std::map<std::string, long> counts_;
};

class WatchedService final : public ff::ForwardingService {
 public:
  WatchedService(std::shared_ptr<ff::Service> inner, Watch& watch)
      : ForwardingService(std::move(inner)), watch_(watch) {}

 protected:
  void Before(const char* call) override { watch_.Before(call); }
  void After(const char* call, const ff::Status& result) override {
    watch_.After(call, result.code());
  }

 private:
  Watch& watch_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"crash_press: a press that crashes or stops itself at a chosen service call"};
  std::string folder, server, alias = "0001";
  Plan plan;
  const auto point = [](std::optional<CallPoint>* out) {
    return [out](const std::string& text) {
      *out = ParsePoint(text);
      if (!*out) throw CLI::ValidationError("CALL#K", "not of the form CALL#K: " + text);
    };
  };
  cli.add_option("folder", folder, "program folder (Vezedovo.ini, zelvan-server.ini)")->required();
  cli.add_option("--server", server, "server name (default: from Vezedovo.ini)");
  cli.add_option("--alias", alias, "database alias");
  cli.add_flag("--trace", plan.trace, "print every call");
  cli.add_option_function<std::string>("--kill-before", point(&plan.killBefore), "SIGKILL before");
  cli.add_option_function<std::string>("--kill-after", point(&plan.killAfter), "SIGKILL after");
  cli.add_option_function<std::string>("--stop-before", point(&plan.stopBefore), "SIGSTOP before");
  cli.add_option_function<std::string>("--stop-after", point(&plan.stopAfter), "SIGSTOP after");
  CLI11_PARSE(cli, argc, argv);
  if (folder.back() != '/') folder += '/';

  static Watch watch(plan);
  ff::ClientOptions client{
      .configDir = folder,
      .serviceWrapper = [](std::shared_ptr<ff::Service> inner) -> std::shared_ptr<ff::Service> {
        return std::make_shared<WatchedService>(std::move(inner), watch);
      }};
  zelvan::TData data([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                     folder, std::move(client));
  zelvan::CollectingView view;
  zelvan::PressOptions options;  // as zelvan-updater --cli presses
  options.backup = true;
  const zelvan::RunOutcome outcome =
      zelvan::RunUpgrade(data, view, server.empty() ? data.ffCommsEngine1.ServerName() : server,
                         alias, zelvan::StepCatalogue(), options);
  for (std::size_t i = 0; i < view.errors.size(); ++i)
    std::fprintf(stderr, "%s\n%s\n", view.errors[i].c_str(), view.causes[i].c_str());
  return zelvan::ExitStatus(outcome);
}
