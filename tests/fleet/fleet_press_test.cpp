// zelvan-fleet as an operator runs it, on 127.0.0.1: three zelvan-servers
// (one of them down) serving twelve stores, one of them on PostgreSQL (so
// the suite needs its cluster), and two single-user stores; among them a
// damaged file, a store held by another press and one at a release outside
// the chain. A failing canary stops the later waves, a spent failure budget
// stops new presses while the running one finishes, a SIGKILL of the fleet
// press mid-run and a second press finish the rest with no step run twice
// (the history of each store), every store's log is the complete log, and
// the summary, the JSON, the plan and the status name each outcome.
#include <signal.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "ff/client/tcp_transport.h"
#include "ff/server/server_process.h"
#include "tests/ff_engine/storage_under_test.h"
#include "tests/migration/normal_log.h"
#include "tests/support/running.h"
#include "tools/sample/sample.h"

namespace zelvan::fleet {
namespace {

using nlohmann::json;

constexpr std::int64_t kRows = 200;

struct Ran {
  int status = -1;
  std::string out, err;
};

Ran RunProgram(const std::string& path, const std::vector<std::string>& args,
               const std::string& errPath) {
  std::filesystem::remove(errPath);
  Ran run;
  run.status = ff::server::RunProgram(path, args, errPath, &run.out);
  run.err = testing::ReadFile(errPath);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log of a press from `release` when every step goes well.
std::vector<std::string> NormalLogFrom(const std::string& release) {
  std::vector<std::string> lines = {"Aktualní verze je " + release};
  for (const auto& [source, block] : testing::NormalLogBySource())
    if (source >= release) lines.insert(lines.end(), block.begin(), block.end());
  return lines;
}

// Each store's entry of a fleet JSON report, by name.
std::map<std::string, json> ByStore(const json& report) {
  std::map<std::string, json> stores;
  for (const json& store : report.at("stores")) stores[store.at("store")] = store;
  return stores;
}

bool Matches(const json& value, const char* pattern) {
  return std::regex_search(value.get<std::string>(), std::regex(pattern));
}

// A store's press, from the start of its first step to the end of its
// last as its history times them (ISO 8601 UTC to the millisecond, so the
// texts order as the times do).
struct Span {
  std::string store, started, ended;
};

// The most presses running at one moment, of all stores and of the stores
// each `group` gives; under "beside alone", the most running while a store
// of group "alone" ran.
std::map<std::string, int> MostAtOnce(const std::vector<Span>& spans,
                                      const std::function<std::string(const std::string&)>& group) {
  std::map<std::string, int> most;
  for (const Span& at : spans) {
    std::map<std::string, int> now;
    for (const Span& other : spans)
      if (other.started <= at.started && at.started < other.ended) {
        ++now["all"];
        ++now[group(other.store)];
      }
    for (const auto& [name, count] : now) most[name] = std::max(most[name], count);
    if (group(at.store) == "alone") most["beside alone"] = std::max(most["beside alone"], now["all"]);
  }
  return most;
}

class PostgresFleetTest : public ::testing::Test {
 protected:
  PostgresFleetTest() {
    dir_ = ::testing::TempDir() + "fleet_press_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    for (const char* folder : {"A", "B", "C", "local1", "local2"})
      std::filesystem::create_directories(dir_ + "/" + folder);
  }
  ~PostgresFleetTest() override {
    holder_.reset();
    servers_.clear();
    pg_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A 4.00 sample in `folder`, as `alias` of its zelvan-server.ini.
  std::string Sample(const std::string& folder, const std::string& alias,
                     const std::string& store = "0001") {
    const std::string file = dir_ + "/" + folder + "/" + alias + ".zdb";
    sample::CreateSample4_00(file, {.rows = kRows, .store = store});
    aliases_[folder] += alias + "=" + file + "\n";
    return file;
  }
  void Serve(const std::string& folder) {
    const std::string config = dir_ + "/" + folder + "/zelvan-server.ini";
    std::ofstream(config) << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n" << aliases_[folder];
    servers_[folder] = std::make_unique<ff::server::ServerProcess>(
        config, dir_ + "/" + folder + "/server.log");
  }
  std::string Server(const std::string& folder) const {
    return "ACC@" + servers_.at(folder)->address();
  }

  // Runs zelvan-fleet to its end.
  Ran Fleet(const std::vector<std::string>& args) {
    return RunProgram(ZELVAN_FLEET_PATH, args, dir_ + "/fleet-err.txt");
  }
  json FleetJson(const std::vector<std::string>& args, int* status) {
    const Ran run = Fleet(args);
    *status = run.status;
    try {
      return json::parse(run.out);
    } catch (const json::exception&) {
      ADD_FAILURE() << "no JSON from zelvan-fleet: " << run.out << run.err;
      return json{{"stores", json::array()}};
    }
  }
  // A fleet file: `fleet` is the [Fleet] section's body, `stores` the
  // store names with their waves.
  std::string FleetFile(const std::string& name, const std::string& fleet,
                        const std::vector<std::pair<std::string, int>>& stores) {
    std::ostringstream text;
    text << "[Fleet]\n" << fleet << "LogFolder=" << name << "-logs\n";
    for (const auto& [store, wave] : stores) {
      text << "\n[" << store << "]\nWave=" << wave << "\n";
      if (store[0] == 'l') {
        text << "Config=" << (store == "l1" ? "local1" : "local2") << "\nAlias=0001\n";
        continue;
      }
      text << "Server=" << Server(std::string(1, static_cast<char>(std::toupper(store[0]))))
           << "\nAlias=" << store << "\n";
      if (store == "b4") text << "Store=0002\n";
    }
    const std::string path = dir_ + "/" + name + ".ini";
    std::ofstream(path) << text.str();
    return path;
  }

  // The steps a store's history records, as "SOURCE OUTCOME"; the entries
  // themselves go to `entries`.
  std::vector<std::string> History(const std::string& store, std::vector<json>* entries) {
    std::vector<std::string> args = {"history", "--json"};
    if (store[0] == 'l')
      args.push_back(dir_ + (store == "l1" ? "/local1/0001.zdb" : "/local2/0001.zdb"));
    else
      args.insert(args.end(), {"--server", Server(std::string(1, std::toupper(store[0]))),
                               "--alias", store});
    const Ran run = RunProgram(ZELVAN_DB_PATH, args, dir_ + "/db-err.txt");
    EXPECT_EQ(run.status, 0) << store << ": " << run.err;
    std::vector<std::string> steps;
    for (const json& step : json::parse(run.out.empty() ? "[]" : run.out)) {
      steps.push_back(step.at("source").get<std::string>() + " " + step.at("outcome").get<std::string>());
      entries->push_back(step);
    }
    return steps;
  }

  std::string dir_;
  std::map<std::string, std::string> aliases_;
  std::unique_ptr<ff::test::ScratchStorage> pg_;
  std::map<std::string, std::unique_ptr<ff::server::ServerProcess>> servers_;
  std::shared_ptr<ff::Service> holder_;
};

TEST_F(PostgresFleetTest, PressesEveryStoreItCanAndNamesWhyTheOthersStayed) {
  for (const char* alias : {"a1", "a2", "a3", "a4"}) Sample("A", alias);
  pg_ = std::make_unique<ff::test::ScratchStorage>(ff::test::Storage::Postgres, dir_, "a5");
  sample::CreateSample4_00(pg_->location(), {.rows = kRows});
  aliases_["A"] += "a5=" + pg_->location() + "\n";
  Sample("B", "b1");
  const std::string damaged = Sample("B", "b2");
  const std::string outside = Sample("B", "b3");
  Sample("B", "b4", "0002");
  for (const char* alias : {"c1", "c2", "c3"}) Sample("C", alias);
  Sample("local1", "0001");
  Sample("local2", "0001");
  std::ofstream(dir_ + "/local1/zelvan-server.ini") << "[Server]\nName=ACC\n[Aliases]\n" << aliases_["local1"];
  std::ofstream(dir_ + "/local2/zelvan-server.ini") << "[Server]\nName=ACC\n[Aliases]\n" << aliases_["local2"];
  // b2 grown by a page of zeros; b3 at a release the chain does not know.
  {
    SQLite::Database db(outside, SQLite::OPEN_READWRITE);
    db.exec("UPDATE VLA0000 SET VLA_VER = '3.99'");
  }
  {
    std::ifstream in(damaged, std::ios::binary);
    unsigned char header[18] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const std::size_t pageSize = header[16] * 256 + header[17] == 1 ? 65536 : header[16] * 256 + header[17];
    std::ofstream(damaged, std::ios::binary | std::ios::app) << std::string(pageSize, '\0');
  }
  for (const char* server : {"A", "B", "C"}) Serve(server);
  ASSERT_EQ(servers_["C"]->Stop(), 0);
  // Another press holds a2.
  ff::DatabaseId held = 0;
  ff::PressHolder other{"other-pc", 4242, std::time(nullptr)}, holder;
  ASSERT_TRUE(ff::ConnectTcp(servers_["A"]->address(), &holder_).ok());
  ASSERT_TRUE(holder_->Handshake("ACC").ok());
  ASSERT_TRUE(holder_->OpenDatabase("a2", &held).ok());
  ASSERT_TRUE(holder_->HoldPress(held, other, &holder).ok());

  int status = -1;
  {
    SCOPED_TRACE("the canary fails: no later wave starts, whatever the budget");
    const std::string file = FleetFile("canary", "Canary=b2\nFailureBudget=5\n", {{"a1", 1}, {"b1", 2}, {"b2", 3}});
    auto stores = ByStore(FleetJson({"press", file, "--json"}, &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(stores["b2"]["outcome"], "damaged");
    EXPECT_TRUE(Matches(stores["b2"]["cause"], "fails its integrity check: .*extended")) << stores["b2"];
    for (const char* skipped : {"a1", "b1"}) {
      EXPECT_EQ(stores[skipped]["outcome"], "skipped") << skipped;
      EXPECT_EQ(stores[skipped]["cause"], "the canary store b2 did not reach the end");
    }
  }
  {
    SCOPED_TRACE("the budget is spent: no new press, the running one finishes");
    const std::string file = FleetFile("budget", "Concurrency=3\nFailureBudget=1\n",
                                       {{"a2", 1}, {"b2", 1}, {"a3", 1}, {"b1", 2}});
    auto stores = ByStore(FleetJson({"press", file, "--json"}, &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(stores["a2"]["outcome"], "held");
    EXPECT_TRUE(Matches(stores["a2"]["cause"], "^another press holds a2 since .*other-pc.*4242"))
        << stores["a2"];
    EXPECT_EQ(stores["b2"]["outcome"], "damaged");
    EXPECT_EQ(stores["a3"]["outcome"], "pressed");
    EXPECT_EQ(stores["a3"]["to"], "4.45");
    EXPECT_EQ(stores["b1"]["outcome"], "skipped");
    EXPECT_EQ(stores["b1"]["cause"], "the failure budget (1) is spent");
  }

  const std::vector<std::pair<std::string, int>> all = {
      {"a1", 1}, {"a2", 1}, {"a3", 1}, {"a4", 2}, {"a5", 1}, {"b1", 2}, {"b2", 1},
      {"b3", 2}, {"b4", 2}, {"c1", 1}, {"c2", 2}, {"c3", 2}, {"l1", 1}, {"l2", 2}};
  const std::string file =
      FleetFile("main", "Concurrency=2\nPerServer=1\nFailureBudget=20\nCanary=a1\n", all);
  const std::vector<std::string> good = {"a1", "a3", "a4", "a5", "b1", "b4", "l1", "l2"};
  {
    SCOPED_TRACE("the plan names each store's state and changes nothing");
    auto stores = ByStore(FleetJson({"plan", file, "--json"}, &status));
    EXPECT_EQ(status, 2);
    const std::map<std::string, std::string> states = {
        {"a2", "held"}, {"a3", "at 4.45"}, {"b2", "damaged"}, {"b3", "outside the chain"},
        {"c1", "unreachable"}, {"c2", "unreachable"}, {"c3", "unreachable"}};
    for (const auto& [name, _] : all) {
      const std::string expected = states.count(name) ? states.at(name) : "to press";
      EXPECT_EQ(stores[name]["state"], expected) << name;
      if (expected == "to press") {
        EXPECT_EQ(stores[name]["steps"].size(), 45u) << name;
      }
    }
    EXPECT_TRUE(Matches(stores["a2"]["holder"], "other-pc, pid 4242"));
  }

  std::vector<std::string> runningAtKill;
  std::vector<Span> spans;
  {
    SCOPED_TRACE("a fleet press killed mid-run");
    testing::Running press(ZELVAN_FLEET_PATH, {"press", file}, dir_ + "/killed-err.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool midRun = false, refused = false;
    while (!midRun && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      json journal;
      try {
        journal = json::parse(testing::ReadFile(file + ".journal"))["stores"];
      } catch (const json::exception&) {
        continue;
      }
      int pressed = 0, running = 0;
      for (const auto& [name, entry] : journal.items()) {
        pressed += entry.value("outcome", "") == "pressed";
        running += entry.value("state", "") == "running";
      }
      if (pressed >= 2 && running >= 1 && !refused) {
        // Pressing the same file again meanwhile is refused.
        const Ran second = Fleet({"press", file});
        EXPECT_EQ(second.status, 2);
        EXPECT_TRUE(std::regex_search(second.err, std::regex("another zelvan-fleet \\(pid " +
                                                             std::to_string(press.pid()) + "\\)")))
            << second.err;
        refused = true;
        continue;
      }
      midRun = refused && running >= 1;
    }
    ASSERT_TRUE(midRun) << "the fleet press ended before it could be killed mid-run";
    press.Kill();
    const json journal = json::parse(testing::ReadFile(file + ".journal"))["stores"];
    for (const auto& [name, entry] : journal.items())
      if (entry.value("state", "") == "running") runningAtKill.push_back(name);
    ASSERT_FALSE(runningAtKill.empty());
  }

  {
    SCOPED_TRACE("the second press finishes the rest");
    auto stores = ByStore(FleetJson({"press", file, "--json"}, &status));
    EXPECT_EQ(status, 2);
    const std::map<std::string, std::pair<std::string, const char*>> faults = {
        {"a2", {"held", "^another press holds a2"}},
        {"b2", {"damaged", "fails its integrity check"}},
        {"b3", {"outside the chain", "^release \"3.99\" is not a release of the chain 4.00 to 4.45$"}},
        {"c1", {"unreachable", "connection refused"}},
        {"c2", {"unreachable", "connection refused"}},
        {"c3", {"unreachable", "connection refused"}}};
    for (const auto& [name, fault] : faults) {
      EXPECT_EQ(stores[name]["outcome"], fault.first) << name;
      EXPECT_TRUE(Matches(stores[name]["cause"], fault.second)) << stores[name];
    }
    for (const std::string& name : good) {
      SCOPED_TRACE(name);
      EXPECT_EQ(stores[name]["to"], "4.45");
      EXPECT_EQ(stores[name]["outcome"], name == "a3" ? "current" : "pressed");
      // Every step once, stamped, in the store's own history.
      std::vector<std::string> expected;
      for (const auto& [source, _] : testing::NormalLogBySource()) expected.push_back(source + " stamped");
      std::vector<json> entries;
      EXPECT_EQ(History(name, &entries), expected);
      // The complete log: a press killed mid-way logged a beginning of the
      // normal log, and the next one the normal log from where it went on.
      const std::vector<std::string> log = Lines(testing::ReadFile(stores[name]["log"]));
      auto resumed = log.end();
      for (auto line = log.begin(); line != log.end(); ++line)
        if (line->starts_with("Aktualní verze je ")) resumed = line;
      ASSERT_NE(resumed, log.end());
      const std::string from = resumed->substr(std::string("Aktualní verze je ").size());
      EXPECT_EQ(std::vector<std::string>(resumed, log.end()), NormalLogFrom(from));
      const std::vector<std::string> before(log.begin(), resumed), normal = NormalLogFrom("4.00");
      EXPECT_TRUE(before.size() <= normal.size() && std::equal(before.begin(), before.end(), normal.begin()));
      // The steps before `from` are the killed press's, the others this one's.
      for (const bool killed : {true, false}) {
        Span span{name, "", ""};
        for (const json& entry : entries)
          if ((entry.at("source").get<std::string>() < from) == killed) {
            if (span.started.empty()) span.started = entry.at("started");
            span.ended = entry.at("ended");
          }
        if (!span.started.empty()) spans.push_back(span);
      }
      const bool wasRunning = std::find(runningAtKill.begin(), runningAtKill.end(), name) != runningAtKill.end();
      if (!wasRunning) {
        EXPECT_TRUE(before.empty());
      }
    }
  }
  {
    SCOPED_TRACE("at most 2 presses at once, 1 per server, a single-user store alone");
    const auto most = MostAtOnce(spans, [](const std::string& store) {
      return store[0] == 'l' ? std::string("alone") : std::string(1, store[0]);
    });
    // Upper bounds only: where the kill lands decides whether two of wave 2
    // (a4, b1, b4) overlap; FleetLimitsTest shows the limits are reached.
    EXPECT_LE(most.at("all"), 2);
    for (const char* server : {"a", "b"}) EXPECT_LE(most.count(server) ? most.at(server) : 0, 1) << server;
    EXPECT_EQ(most.at("beside alone"), 1);
  }
  {
    SCOPED_TRACE("the summary table");
    const Ran again = Fleet({"press", file});
    EXPECT_EQ(again.status, 2) << again.err;
    const std::vector<std::string> lines = Lines(again.out);
    ASSERT_EQ(lines.size(), all.size() + 1) << again.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("store +server +from +to +steps +duration +backup +outcome +cause")));
    EXPECT_TRUE(std::regex_search(again.out, std::regex("\\nb3 +ACC@127\\.0\\.0\\.1:\\d+ +3\\.99 +3\\.99 +0 .* outside the chain +release \"3\\.99\"")))
        << again.out;
    EXPECT_TRUE(std::regex_search(again.out, std::regex("\\nl1 +ACC \\(.*local1\\) +4\\.\\d\\d +4\\.45 +\\d+ .*backups/.* pressed \\(earlier\\) +-")))
        << again.out;
  }
  {
    SCOPED_TRACE("the status");
    auto stores = ByStore(FleetJson({"status", file, "--json"}, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stores["a1"]["release"], "4.45");
    EXPECT_EQ(stores["a1"]["last_press"]["reached"], "4.45");
    EXPECT_FALSE(stores["a1"]["latest_backup"].is_null());
    EXPECT_TRUE(stores["a2"]["held"].get<bool>());
    EXPECT_TRUE(Matches(stores["a2"]["holder"], "other-pc"));
    EXPECT_FALSE(stores["c1"]["reachable"].get<bool>());
    EXPECT_EQ(stores["b3"]["release"], "3.99");
  }
  {
    SCOPED_TRACE("discover");
    const Ran found = Fleet({"discover", "--server", Server("B"), "--alias", "b1", "--alias", "zz"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("[b1]\nServer=" + Server("B") + "\nAlias=b1\nStore=0001\n"), std::string::npos)
        << found.out;
    EXPECT_NE(found.out.find("; alias zz: "), std::string::npos) << found.out;
  }
}

// Six small stores on two servers: three presses at once, two at most on
// one server (either limit alone would allow more).
class FleetLimitsTest : public PostgresFleetTest {};

TEST_F(FleetLimitsTest, KeepsToTheLimitsInAllAndPerServer) {
  std::vector<std::pair<std::string, int>> stores;
  for (const char* folder : {"A", "B"})
    for (const char* n : {"1", "2", "3"}) {
      const std::string alias = std::string(1, static_cast<char>(std::tolower(folder[0]))) + n;
      Sample(folder, alias);
      stores.push_back({alias, 1});
    }
  Serve("A");
  Serve("B");
  const std::string file = FleetFile("limits", "Concurrency=3\nPerServer=2\n", stores);
  int status = -1;
  auto outcomes = ByStore(FleetJson({"press", file, "--json", "--no-backup"}, &status));
  EXPECT_EQ(status, 0);
  std::vector<Span> spans;
  for (const auto& [name, _] : stores) {
    EXPECT_EQ(outcomes[name]["outcome"], "pressed") << name;
    std::vector<json> entries;
    History(name, &entries);
    ASSERT_FALSE(entries.empty()) << name;
    spans.push_back({name, entries.front().at("started"), entries.back().at("ended")});
  }
  const auto most = MostAtOnce(spans, [](const std::string& store) { return store.substr(0, 1); });
  EXPECT_EQ(most.at("all"), 3);
  EXPECT_EQ(most.at("a"), 2);
  EXPECT_LE(most.at("b"), 2);
  // Each store was pressed by its server, next to the data.
  for (const auto& [name, _] : stores) {
    const std::string log = testing::ReadFile(dir_ + "/" + (name[0] == 'a' ? "A" : "B") + "/server.log");
    EXPECT_NE(log.find("press of alias \"" + name + "\" started"), std::string::npos) << name << log;
  }
}

// --client-press presses every TCP/IP store from the fleet, call by call:
// the same outcome and history, and no press of the server's own.
TEST_F(FleetLimitsTest, AClientPressRunsNoPressAtTheServer) {
  Sample("A", "a1");
  Serve("A");
  const std::string file = FleetFile("client", "", {{"a1", 1}});
  int status = -1;
  auto outcomes = ByStore(FleetJson({"press", file, "--json", "--client-press"}, &status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(outcomes["a1"]["outcome"], "pressed");
  std::vector<json> entries;
  std::vector<std::string> expected;
  for (const auto& [source, _] : testing::NormalLogBySource()) expected.push_back(source + " stamped");
  EXPECT_EQ(History("a1", &entries), expected);
  const std::string log = testing::ReadFile(dir_ + "/A/server.log");
  EXPECT_EQ(log.find("press of alias"), std::string::npos) << log;
  EXPECT_NE(log.find("task "), std::string::npos) << log;
}

// SIGINT to a fleet press: the open steps are rolled back, no new press
// starts, exit 130; the next press carries every store on from where it
// stands, each step once.
TEST_F(FleetLimitsTest, AnInterruptRollsBackTheOpenStepsAndStartsNothingNew) {
  for (const char* alias : {"a1", "a2", "b1"}) Sample(alias[0] == 'a' ? "A" : "B", alias);
  Serve("A");
  Serve("B");
  const std::string file =
      FleetFile("interrupt", "Concurrency=2\nFailureBudget=5\n", {{"a1", 1}, {"a2", 1}, {"b1", 2}});
  {
    testing::Running press(ZELVAN_FLEET_PATH, {"press", file, "--json"}, dir_ + "/interrupt-err.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(testing::ReadFile(dir_ + "/interrupt-logs/a1.log")).size() < 30 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    press.Signal(SIGINT);
    EXPECT_EQ(press.Wait(), 130);
    auto stores = ByStore(json::parse(press.out()));
    for (const char* name : {"a1", "a2"}) {
      SCOPED_TRACE(name);
      // a1 is signalled mid-way (its log a seventh long); a2, begun with
      // it, may have ended first on a busy machine.
      if (name == std::string("a2") && stores[name]["outcome"] == "pressed") continue;
      EXPECT_EQ(stores[name]["outcome"], "interrupted");
      EXPECT_TRUE(Matches(stores[name]["cause"],
                          "^interrupted, (step \\d\\.\\d\\d -> \\d\\.\\d\\d rolled back|no step was "
                          "open); the database holds release \\d\\.\\d\\d$"))
          << stores[name];
      std::vector<json> entries;
      History(name, &entries);
      const std::string held = stores[name]["to"];
      EXPECT_EQ(entries.empty() ? std::string("4.00") : entries.back().at("target").get<std::string>(),
                held);
    }
    EXPECT_EQ(stores["b1"]["outcome"], "skipped");
    EXPECT_EQ(stores["b1"]["cause"], "the fleet press was interrupted");
  }
  int status = -1;
  auto stores = ByStore(FleetJson({"press", file, "--json"}, &status));
  EXPECT_EQ(status, 0);
  std::vector<std::string> expected;
  for (const auto& [source, _] : testing::NormalLogBySource()) expected.push_back(source + " stamped");
  for (const char* name : {"a1", "a2", "b1"}) {
    std::vector<json> entries;
    EXPECT_EQ(History(name, &entries), expected) << name;
  }
}

}  // namespace
}  // namespace zelvan::fleet
