// Who gets in: TLS with client certificates made by openssl in the test,
// per-alias access by certificate name, plaintext refused beyond loopback,
// and the server's budgets of sessions and of requests in memory.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ff/client/components.h"
#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

namespace fs = std::filesystem;

// Certificates made with openssl in `dir`: authorities, the server's
// certificate for 127.0.0.1 and client certificates, each NAME.crt and
// NAME.key.
class Pki {
 public:
  explicit Pki(std::string dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

  // Makes the key and a self-signed certificate in one step. Issue reads both files to sign, so an
  // authority must exist before the first certificate under it.
  void Authority(const std::string& name) {
    Run("openssl req -x509 " + kKey + " -keyout " + name + ".key -out " + name +
        ".crt -days 2 -subj '/CN=" + name + "'");
  }
  // A certificate with common name `name` signed by `authority`, valid for
  // `days` (-1: expired yesterday); a server's names 127.0.0.1 and localhost.
  void Issue(const std::string& authority, const std::string& name, bool server = false,
             int days = 2) {
    // The request made below carries no extensions, so openssl x509 takes them from this file. The
    // stream is a temporary, closed at the end of the statement, so the text is written out before
    // openssl reads it.
    std::ofstream(dir_ + "/" + name + ".ext")
        << (server ? "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                   : "extendedKeyUsage=clientAuth\n");
    // The first command makes the key and the signing request, the second signs the request with
    // the authority's key. Joined by &&, the second does not run if the first fails, and Run
    // throws.
    Run("openssl req " + kKey + " -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" +
        name + "' && openssl x509 -req -in " + name + ".csr -CA " + authority + ".crt -CAkey " +
        authority + ".key -CAcreateserial -days " + std::to_string(days) + " -out " + name +
        ".crt -extfile " + name +
        ".ext");
  }
  // `folder` gets the client files of certificate `name`, trusting
  // `authority` for the server's certificate.
  void InstallClient(const std::string& folder, const std::string& name,
                     const std::string& authority) const {
    // copy_file throws when the target exists, so a folder can be given its client files once. The
    // names are appended to folder as they are, hence the slash at the end of ClientFolder's path.
    fs::copy_file(dir_ + "/" + name + ".crt", folder + kClientCertificateFile);
    fs::copy_file(dir_ + "/" + name + ".key", folder + kClientKeyFile);
    // The authority the client trusts need not be the one that signed its own certificate:
    // stranger, signed by other-ca, is also installed with zelvan-ca.
    fs::copy_file(dir_ + "/" + authority + ".crt", folder + kClientCaFile);
  }

 private:
  // -nodes leaves the keys unencrypted, so openssl asks for no passphrase and the commands run
  // unattended.
  inline static const std::string kKey =
      "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  void Run(const std::string& command) const {
    // The cd lets callers use bare file names. The parentheses make the redirection cover both
    // commands of Issue, so openssl.log in dir_ holds the output of whichever failed.
    const std::string line = "cd '" + dir_ + "' && (" + command + ") >>openssl.log 2>&1";
    if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  std::string dir_;
};

// A server in TLS that wants certificates of authority "zelvan-ca":
// alias 0001 only for "shop-1", 0002 for every client. A snapshot alias
// listed for nobody shows that snapshots are not subject to the list.
class NetSecurityTest : public NetTest {
 protected:
  // NetTest is built first, so its dir_ is ready for pki_. Authorities come before the
  // certificates they sign. The configuration is written here, before a test calls StartServer, so
  // a test can still replace it.
  NetSecurityTest() : pki_(dir_ + "/pki") {
    pki_.Authority("zelvan-ca");
    pki_.Authority("other-ca");
    pki_.Issue("zelvan-ca", "server", true);
    pki_.Issue("zelvan-ca", "shop-1");
    pki_.Issue("zelvan-ca", "shop-2");
    pki_.Issue("other-ca", "stranger");
    pki_.Issue("zelvan-ca", "expired", false, -1);
    WriteConfig(
        "Certificate=pki/server.crt\nPrivateKey=pki/server.key\nClientCA=pki/zelvan-ca.crt\n"
        "[Access]\n0001=shop-1, shop-3\n$snapshot-1=nobody\n");
  }
  // zelvan-server.ini with `server` in [Server] (Listen=127.0.0.1 unless
  // it sets one).
  void WriteConfig(const std::string& server) {
    std::ofstream(configPath_)
        << "[Server]\nName=ACC\n"
        << (server.find("Listen=") == std::string::npos ? "Listen=127.0.0.1\n" : "") << server
        << "\n[Aliases]\n0001=data/one.zdb\n0002=data/two.zdb\n";
  }
  // An empty folder holding certificate `name` of `authority` ("" for
  // none), whose TCP/IP connections the test makes from now on.
  std::string ClientFolder(const std::string& name, const std::string& authority = "zelvan-ca") {
    const std::string folder = dir_ + "/client-" + name + "-" + authority + "/";
    // create_directories returns true just when it made the folder. On a second call for the same
    // name and authority, as with shop-1 in the access list test, the files are there already and
    // copying again would throw.
    if (fs::create_directories(folder) && !name.empty())
      pki_.InstallClient(folder, name, authority);
    client_.configDir = folder;
    return folder;
  }

  Pki pki_;
};

TEST_F(NetSecurityTest, CertifiedClientPressesTo4_45) {
  fs::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 50});
  StartServer();
  const std::string folder = ProgramFolder("shop", server().address(), "TCPIP");
  pki_.InstallClient(folder, "shop-1", "zelvan-ca");
  const Press press = RunUpdater(folder);
  EXPECT_EQ(press.status, 0) << press.log << press.errors;
  EXPECT_NE(press.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << press.log;
  EXPECT_TRUE(LogShows(R"(^\S+ INFO connected ipv4:127\.0\.0\.1:\d+ \(connection \d+, )"
                       R"(certificate "shop-1"\)$)"));
}

TEST_F(NetSecurityTest, ClientsWithoutTheRightCertificateAreRefusedAndChangeNothing) {
  fs::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 20});
  // Read before the server starts and compared after it has stopped, so the comparison spans all
  // the runs below and that server is not running at either reading.
  const std::string before = DatabaseText(config_.aliases["0001"]);
  StartServer();
  // A certificate of `authority`, which the client also trusts for the
  // server's certificate; without an authority, no zelvan-ca.crt.
  struct Run {
    std::string what, certificate, authority, cause, logged;  // cause: on stderr
    // Rows that leave this out get an empty string, which find meets at position 0, so the check
    // of reason passes for them.
    std::string reason = {};  // on stderr too, after the certificate's path
  };
  // The rows pick which side objects. When stranger trusts other-ca, the client rejects the
  // server's certificate; when it trusts zelvan-ca, the client is content and the server rejects
  // stranger. shop-2 gets through TLS and is stopped at the alias, the one case with a log line to
  // look for.
  const std::vector<Run> runs = {
      {"no certificate (plaintext)", "", "",
       "the server refused the plaintext handshake: it wants TLS with a client certificate", ""},
      {"a certificate of another authority", "stranger", "other-ca",
       "the TLS handshake failed: the server's certificate is not signed by", ""},
      {"a certificate of another authority, trusting the server's", "stranger", "zelvan-ca",
       "the server ended the TLS handshake: it did not accept this client's certificate", "",
       "zelvan-client.crt): the CA of zelvan-ca.crt (the server's) did not sign it"},
      {"an expired certificate", "expired", "zelvan-ca",
       "the server ended the TLS handshake: it did not accept this client's certificate", "",
       "zelvan-client.crt): it expired on "},
      {"a name not listed for the alias", "shop-2", "zelvan-ca",
       "access denied: the server's [Access] list does not name this client's certificate",
       R"(^\S+ WARN refused alias "0001" for ipv4:127\.0\.0\.1:\d+ \(connection \d+, )"
       R"(certificate "shop-2"\): access denied to certificate name "shop-2"$)"},
      {"client files incomplete", "shop-1", "", "zelvan-ca.crt missing or empty", ""},
  };
  for (const Run& run : runs) {
    // The position of run in the vector numbers the folder, shop-0 to shop-5, so no run finds the
    // client files of another.
    const std::string folder =
        ProgramFolder("shop-" + std::to_string(&run - runs.data()), server().address(), "TCPIP");
    if (!run.certificate.empty()) {
      // InstallClient needs an authority to copy. For the incomplete case zelvan-ca is installed
      // and its file then removed, leaving certificate and key without a CA.
      pki_.InstallClient(folder, run.certificate,
                         run.authority.empty() ? std::string("zelvan-ca") : run.authority);
      if (run.authority.empty()) fs::remove(folder + kClientCaFile);
    }
    const Press press = RunUpdater(folder);
    EXPECT_EQ(press.status, 2) << run.what << "\n" << press.log << press.errors;
    EXPECT_NE(press.errors.find(run.cause), std::string::npos) << run.what << "\n" << press.errors;
    EXPECT_NE(press.errors.find(run.reason), std::string::npos) << run.what << "\n" << press.errors;
    if (!run.logged.empty()) {
      EXPECT_TRUE(LogShows(run.logged)) << run.what;
    }
  }
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_EQ(DatabaseText(config_.aliases["0001"]), before);
}

TEST_F(NetSecurityTest, AccessListsDecideWhichAliasACertificateOpens) {
  StartServer();
  struct Open {
    const char* certificate;
    const char* alias;
    Result expected;
  };
  std::string snapshot;
  // shop-1 is listed for 0001 and takes a snapshot of it: the snapshot is
  // its own, whatever [Access] says of that alias name.
  {
    ClientFolder("shop-1");
    const Client client = Connect("0001");
    Must(client->Snapshot(client.db, &snapshot), "Snapshot");
    // An assertion, because the [Access] entry in the fixture and the table below spell this name
    // out; under another name they would test something else.
    ASSERT_EQ(snapshot, "$snapshot-1");
    DatabaseId db = 0;
    EXPECT_EQ(client->OpenDatabase(snapshot, &db), kOk);
  }
  const Open opens[] = {
      {"shop-1", "0002", kOk},                      // no entry: open to every client
      {"shop-2", "0002", kOk},
      {"shop-2", "0001", kErrAccessDenied},         // not listed
      {"shop-2", "$snapshot-1", kErrAccessDenied},  // another session's alias name
  };
  for (const Open& open : opens) {
    ClientFolder(open.certificate);
    std::shared_ptr<Service> service;
    // The steps are taken singly because connection and handshake must succeed for each row,
    // shop-2 included. The access list applies when the alias is opened, and that result is what
    // the row compares.
    ASSERT_EQ(ConnectTcp(server().address(), &service, client_), kOk);
    ASSERT_EQ(service->Handshake("ACC"), kOk);
    DatabaseId db = 0;
    EXPECT_EQ(service->OpenDatabase(open.alias, &db), open.expected)
        << open.certificate << " " << open.alias;
  }
  EXPECT_TRUE(LogShows("refused alias \"0001\" for .*certificate \"shop-2\"\\): access denied"));
}

// shop-2 takes every session and all the memory for requests its budgets
// allow; shop-1, which owns 0001, presses all the same.
TEST_F(NetSecurityTest, OneCertificateAtItsBudgetsLeavesRoomForAnother) {
  // Replaces the fixture's configuration before the start. shop-2 can fill 3 of the 6 sessions,
  // which leaves 3 for shop-1, and its requests are measured against a limit of its own.
  WriteConfig(
      "Certificate=pki/server.crt\nPrivateKey=pki/server.key\nClientCA=pki/zelvan-ca.crt\n"
      "MaxSessions=6\nMaxSessionsPerClient=3\nMaxInflightMBPerClient=1\n"
      "[Access]\n0001=shop-1\n");
  fs::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 50});
  StartServer();
  ClientFolder("shop-2");
  // Holds the sessions open until the test ends, so shop-2 is still at its limit while shop-1
  // presses.
  std::vector<Client> hogs;
  for (int i = 0; i < 3; ++i) hogs.push_back(Connect("0002"));
  std::shared_ptr<Service> fourth;
  // The connection itself is accepted; the session over the limit is refused at the handshake.
  ASSERT_EQ(ConnectTcp(server().address(), &fourth, client_), kOk);
  const Status refused = fourth->Handshake("ACC");
  EXPECT_EQ(refused, kErrBusy);
  EXPECT_EQ(refused.message(),
            "3 sessions of certificate \"shop-2\" open, MaxSessionsPerClient");
  const Client& hog = hogs.front();
  Must(hog->CreateTable(hog.db, "NUM0001", NumberedDictionary().Encode()), "CreateTable");
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back(NumberedRow(i));
  const Status tooMuch = hog->InsertRows(hog.db, "NUM0001", {"A", "B", "C"}, rows);
  EXPECT_EQ(tooMuch, kErrBusy);
  EXPECT_NE(tooMuch.message().find("of client \"shop-2\" being answered, 1 MiB allowed, "
                                   "MaxInflightMBPerClient"),
            std::string::npos)
      << tooMuch;

  const std::string folder = ProgramFolder("shop", server().address(), "TCPIP");
  pki_.InstallClient(folder, "shop-1", "zelvan-ca");
  const Press press = RunUpdater(folder);
  EXPECT_EQ(press.status, 0) << press.log << press.errors;
  EXPECT_NE(press.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << press.log;
  EXPECT_TRUE(LogShows(R"(^\S+ WARN refused ipv4:127\.0\.0\.1:\d+: server busy: over its )"
                       R"(budget \(3 sessions of certificate "shop-2" open, MaxSessionsPerClient\)$)"));
}

TEST_F(NetSecurityTest, PlaintextClientIsToldTheServerWantsTls) {
  StartServer();
  ClientFolder("");
  std::shared_ptr<Service> service;
  const Status connected = ConnectTcp(server().address(), &service, client_);
  // A session over budget fails at the handshake, but this fails in ConnectTcp already, and
  // service stays null.
  EXPECT_EQ(connected, kErrNotConnected);
  EXPECT_NE(connected.message().find("it wants TLS"), std::string::npos) << connected;
  EXPECT_FALSE(service);
}

TEST_F(NetSecurityTest, ServerRefusesToStartUnprotectedBeyondLoopbackOrHalfConfigured) {
  // TLS without ClientCA, so clients are not asked for a certificate. The closing newline lets a
  // case add a section after it.
  const std::string tls = "Certificate=pki/server.crt\nPrivateKey=pki/server.key\n";
  struct Case {
    std::string server, cause;
  };
  const std::vector<Case> cases = {
      {"Listen=0.0.0.0", "refusing plaintext on 0.0.0.0"},
      {"Listen=garbage", "[Server] Listen is not an IP address or localhost: garbage"},
      {"Listen=10.0.0.256\n" + tls, "[Server] Listen is not an IP address or localhost"},
      {"Listen=::", "refusing plaintext on ::"},
      {"Listen=192.0.2.10\nAllowPlaintext=no", "refusing plaintext on 192.0.2.10"},
      {"Listen=0.0.0.0\n" + tls, "refusing TLS without client certificates on 0.0.0.0"},
      {"Certificate=pki/server.crt", "Certificate and PrivateKey go together"},
      {"ClientCA=pki/zelvan-ca.crt", "ClientCA needs Certificate and PrivateKey"},
      {tls + "[Access]\n0001=shop-1", "[Access] needs [Server] ClientCA"},
      {"Certificate=pki/none.crt\nPrivateKey=pki/server.key", "cannot read"},
      {"Certificate=pki/server.crt\nPrivateKey=pki/server.crt", "holds no PEM PRIVATE KEY"},
      {"MaxSessions=0", "MaxSessions is not a count"},
      {"MaxInflightMB=lots", "MaxInflightMB is not a count"},
  };
  for (const Case& c : cases) {
    WriteConfig(c.server);
    // Without this, a cause logged by an earlier case could satisfy a later one.
    fs::remove(logPath_);
    std::string out;
    EXPECT_EQ(RunServer({"--config", configPath_, "--port", "0"}, logPath_, &out), 2) << c.server;
    EXPECT_EQ(out, "") << c.server;
    EXPECT_NE(ServerLog().find(c.cause), std::string::npos) << c.server << "\n" << ServerLog();
  }
}

// Budgets small enough to reach: two sessions and 1 MiB of requests.
class NetBudgetTest : public NetTest {
 protected:
  NetBudgetTest() {
    std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\nMaxSessions=2\n"
                                  "MaxInflightMB=1\n[Aliases]\n0001=data/one.zdb\n";
  }
};

TEST_F(NetBudgetTest, SessionsAndRequestsOverBudgetAreRefusedAndChangeNothing) {
  StartServer();
  Client first = Connect();
  {
    const Client second = Connect();
    std::shared_ptr<Service> third;
    ASSERT_EQ(ConnectTcp(server().address(), &third, client_), kOk);
    EXPECT_EQ(third->Handshake("ACC"), kErrBusy);
    EXPECT_TRUE(LogShows(R"(^\S+ WARN refused ipv4:127\.0\.0\.1:\d+: server busy: over )"
                         R"(its budget \(2 sessions open\)$)"));
  }
  // The second session's end frees its place.
  EXPECT_TRUE(LogShows(R"(^\S+ INFO disconnected .*\(connection 2\)$)"));
  // With first still open, this needs the place that second had. The disconnect line is checked
  // beforehand so that the server is done with second.
  const Client again = Connect();

  Must(first->CreateTable(first.db, "NUM0001", NumberedDictionary().Encode()), "CreateTable");
  // 10000 rows decode to more than 1 MiB; 500 rows to far less.
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back(NumberedRow(i));
  EXPECT_EQ(first->InsertRows(first.db, "NUM0001", {"A", "B", "C"}, rows), kErrBusy);
  // Starts at a value no count can have, so a CountRows that set nothing would not pass for 0. The
  // 0 shows that the request was refused whole, with none of its rows stored.
  std::int64_t count = -1;
  Must(first->CountRows(first.db, "NUM0001", &count), "CountRows");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(LogShows(R"(^\S+ WARN refused InsertRows: server busy: over its budget \(\d+ )"
                       R"(MiB of requests being answered, 1 MiB allowed\)$)"));
  // The same session sends the first 500 of the same rows: the refusal left the session usable and
  // did not use up the budget.
  rows.resize(500);
  EXPECT_EQ(first->InsertRows(first.db, "NUM0001", {"A", "B", "C"}, rows), kOk);
  Must(first->CountRows(first.db, "NUM0001", &count), "CountRows");
  EXPECT_EQ(count, 500);
}

}  // namespace
}  // namespace ff::net_test
