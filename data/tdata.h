// The data module: every database component of the program and the
// connection settings read from Vezedovo.ini.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ff/client/components.h"

namespace zelvan {

class TData {
 public:
  // Shows a modal message (the missing-configuration box).
  using MessageBox = std::function<void(const std::string&)>;

  // Runs DataModuleCreate. `exeDir` is the program's folder ending with a
  // separator; empty means the running program's folder.
  explicit TData(MessageBox showMessage, std::string exeDir = {});
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  ff::CommsEngine ffCommsEngine1;
  ff::Session ffSession;
  ff::Database ffDatabase;
  ff::Table ffSortiment;
  ff::Table ffOdberatel;
  ff::Table ffVlastnik;
  ff::Table ffCiselnik;
  ff::Table ffUziPopPrav;
  ff::Table ffTable;
  ff::Table ffOdbPob;

  std::string ExeDir;
  std::string CfgServerName;
  std::string StoreCode = "0001";
  std::string CfgHost;
  std::string CfgAliasName;
  std::string DataDir;
  std::string PrivateDir;

  void DataModuleCreate();
  // Reads Vezedovo.ini; false (after the message box) when it is missing.
  bool IniPrepare();
  // prefix + StoreCode, e.g. "VCT0001".
  std::string StoreTableName(std::string_view prefix) const;

 private:
  MessageBox showMessage_;
  std::string exeDirOverride_;
};

}  // namespace zelvan
