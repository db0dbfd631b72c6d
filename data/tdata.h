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
  // separator; empty means the running program's folder. `client` is handed
  // to the comms engine.
  explicit TData(MessageBox showMessage, std::string exeDir = {}, ff::ClientOptions client = {});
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

  void DataModuleCreate();
  // Reads Vezedovo.ini and points the comms engine and the database at the
  // server and alias it names; false (after the message box) when it is
  // missing.
  bool IniPrepare();

  // The settings IniPrepare read (or their defaults).
  const std::string& ExeDir() const { return exeDir_; }
  const std::string& CfgServerName() const { return cfgServerName_; }
  const std::string& StoreCode() const { return storeCode_; }
  // The store another machine's configuration names (a press run by the
  // server for a client).
  void SetStoreCode(std::string code) { storeCode_ = std::move(code); }
  const std::string& CfgHost() const { return cfgHost_; }
  const std::string& CfgAliasName() const { return cfgAliasName_; }
  const std::string& DataDir() const { return dataDir_; }
  const std::string& PrivateDir() const { return privateDir_; }

  // prefix + StoreCode, e.g. "VCT0001".
  std::string StoreTableName(std::string_view prefix) const;

 private:
  MessageBox showMessage_;
  std::string exeDirOverride_;
  std::string exeDir_;
  std::string cfgServerName_;
  std::string storeCode_ = "0001";
  std::string cfgHost_;
  std::string cfgAliasName_;
  std::string dataDir_;
  std::string privateDir_;
};

}  // namespace zelvan
