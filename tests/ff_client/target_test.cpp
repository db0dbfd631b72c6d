// What a connection reaches, as the press states it before its first
// change: the file or URI the local zelvan-server.ini maps an alias to (a
// password never shown), or why there is none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ff/client/components.h"

namespace ff {
namespace {

namespace fs = std::filesystem;

TEST(Target, NamesTheFileOrUriBehindTheAlias) {
  std::string pattern = (fs::temp_directory_path() / "zelvan-target-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const std::string ini = dir + "/zelvan-server.ini";
  std::ofstream(ini) << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001.zdb\nSHOP=/srv/shop.zdb\n"
                        "pg=postgresql://zel:s3cr@t@db.lan:5433/zelvan?sslmode=require\n"
                        "pq=postgres://db.lan/zelvan?user=zel&password=s3cret&sslmode=require\n";
  struct Case {
    const char* alias;
    std::string target;
  };
  const Case cases[] = {
      {"0001", "file " + dir + "/data/0001.zdb (by " + ini + ")"},
      {"shop", "file /srv/shop.zdb (by " + ini + ")"},
      {"pg", "PostgreSQL postgresql://zel:***@db.lan:5433/zelvan?sslmode=require (by " + ini + ")"},
      {"pq", "PostgreSQL postgres://db.lan/zelvan?user=zel&password=***&sslmode=require (by " +
                 ini + ")"},
      {"0009", "not in " + ini},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalAliasTarget(dir + "/", c.alias), c.target) << c.alias;
  EXPECT_EQ(LocalAliasTarget(dir + "/none/", "0001"),
            "cannot read " + dir + "/none/zelvan-server.ini: No such file or directory");

  // Over TCP/IP the client knows the server's name, its endpoint and the
  // alias; the server's paths stay its own.
  EXPECT_EQ(DescribeTarget(Protocol::TcpIp, "ACC@db.lan", "0001", dir + "/"),
            "protocol TCP/IP, server \"ACC\" at db.lan:24801, alias \"0001\" (the server does not "
            "name its files to clients)");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ff
