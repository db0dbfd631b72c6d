/*
 * Wires the database components into one chain and points it at the server and alias named in an
 * INI file. Construction sets the chain and the fixed field lists, then reads the file; the same
 * read can be repeated later through IniPrepare. It changes settings only and opens no connection
 * itself.
 */
#include "data/tdata.h"

#include <filesystem>

#include "ff/util/format_settings.h"
#include "ff/util/ini_file.h"
#include "ff/util/text.h"

namespace zelvan {
namespace {

constexpr const char* kSection = "Vezedovo";

}  // namespace

// Members are built in the order the class declares them, so each component receives the address
// of an owner that already exists, and destruction takes the tables down before the database,
// session and engine.
TData::TData(MessageBox showMessage, std::string exeDir, ff::ClientOptions client)
    : ffCommsEngine1("CE", std::move(client)),
      ffSession(&ffCommsEngine1, "SE"),
      ffDatabase(&ffSession, "DA"),
      ffSortiment(&ffDatabase, "SOR0001"),
      ffOdberatel(&ffDatabase, "EXT0001"),
      ffVlastnik(&ffDatabase, "VLA0000"),
      ffCiselnik(&ffDatabase, "CIS0001"),
      ffUziPopPrav(&ffDatabase, "URT0000"),
      ffTable(&ffDatabase),
      ffOdbPob(&ffDatabase, "EXP0001"),
      showMessage_(std::move(showMessage)),
      exeDirOverride_(std::move(exeDir)) {
  using ff::FieldType;
  ffCommsEngine1.SetProtocol(ff::Protocol::TcpIp);
  ffCommsEngine1.SetServerName(ff::CommsEngine::kDefaultServerName);
  ffDatabase.SetAliasName("0001");

  ffUziPopPrav.AddPersistentField("URT_KOD", FieldType::String, 3, "Kód");
  ffUziPopPrav.AddPersistentField("URT_NAC", FieldType::String, 40, "Popis oprávnění");
  ffUziPopPrav.AddPersistentField("URT_GRP", FieldType::String, 3, "Skp.");

  struct Persistent {
    const char* name;
    FieldType type;
    int size;
    const char* label;
  };
  // The order here becomes the field order once the table is open. A size is given for String
  // fields, while Date and Double pass 0. Labels need not be unique: POS_TY1 and POS_TY2 share
  // one, so look fields up by name.
  static const Persistent kOdbPob[] = {
      {"POS_HLA", FieldType::String, 7, "ID Odb."},
      {"POS_KOD", FieldType::String, 3, "ID Pob."},
      {"POS_FIR", FieldType::String, 30, "Název distr. místa"},
      {"POS_ULI", FieldType::String, 30, "Ulice"},
      {"POS_MES", FieldType::String, 30, "Město"},
      {"POS_PSC", FieldType::String, 6, "PSČ"},
      {"POS_KO1", FieldType::String, 30, "Kontaktní osoba"},
      {"POS_TE1", FieldType::String, 30, "Telefon"},
      {"POS_FA1", FieldType::String, 30, "Fax"},
      {"POS_EM1", FieldType::String, 40, "E Mail"},
      {"POS_REF", FieldType::String, 2, "Ref."},
      {"POS_POC", FieldType::Date, 0, "Zadano"},
      {"POS_ZME", FieldType::Date, 0, "Posl. změna"},
      {"POS_UVM", FieldType::Double, 0, "Úvěr rámec"},
      {"POS_SPL", FieldType::Double, 0, "Spl.fak."},
      {"POS_CEN", FieldType::String, 1, "Cen."},
      {"POS_TY1", FieldType::String, 3, "Skup."},
      {"POS_TY2", FieldType::String, 3, "Skup."},
      {"POS_FUH", FieldType::String, 1, "For.Úhr."},
      {"POS_FDO", FieldType::String, 1, "For.Dop."},
      {"POS_OLD", FieldType::String, 1, "Skryto"},
      {"POS_POB", FieldType::String, 4, "Pobočka"},
      {"POS_DLU", FieldType::Double, 0, ""},
      {"POS_STR", FieldType::String, 4, ""},
      {"POS_CEP", FieldType::String, 1, "Ceník pron."},
      {"POS_ZAK", FieldType::String, 15, "Zakázka"},
      {"POS_PO1", FieldType::String, 15, "Účet pronájmu"},
      {"POS_SML", FieldType::String, 15, "Smlouva"},
  };
  for (const Persistent& f : kOdbPob) ffOdbPob.AddPersistentField(f.name, f.type, f.size, f.label);

  // With this single persistent field, the open table offers EXT_DIC and no other field.
  ffOdberatel.AddPersistentField("EXT_DIC", FieldType::String, 15);

  // Runs last because it replaces the server name and alias set above, and may call showMessage_,
  // which must be initialized by then.
  DataModuleCreate();
}

void TData::DataModuleCreate() { IniPrepare(); }

// Each call starts again from the default folders and store code, so a code given through
// SetStoreCode does not survive it.
bool TData::IniPrepare() {
  ff::Formats().shortDateFormat = "dd.mm.yyyy";
  ff::Formats().dateSeparator = '.';

  exeDir_ = exeDirOverride_.empty() ? ff::ProgramDir() : exeDirOverride_;
  // "/opt/app" and "/opt/app/" both become "/opt/app/". An empty path stays empty, so it does not
  // turn into the root folder.
  if (!exeDir_.empty() && exeDir_.back() != '/') exeDir_ += '/';
  dataDir_ = exeDir_ + "data/";
  privateDir_ = exeDir_ + "Private/";
  storeCode_ = "0001";

  // The name is joined with its own leading separator, as the file system
  // accepts a doubled one; the message shows it the same way.
  const std::string fileName = exeDir_ + "/Vezedovo.ini";
  bool found = std::filesystem::is_regular_file(fileName);
  if (found) {
    const ff::IniFile ini(fileName);
    cfgServerName_ = ff::Trimmed(ini.ReadString(kSection, "ServerName", "ACC"));
    // This key has the same name as its section and holds the store code.
    storeCode_ = ini.ReadString(kSection, "Vezedovo", "0001");
    cfgHost_ = ff::Trimmed(ini.ReadString(kSection, "Host", "127.0.0.1"));
    cfgAliasName_ = ff::Trimmed(ini.ReadString(kSection, "AliasName", "0001"));
    const std::string protocol = ff::Trimmed(ini.ReadString(kSection, "Protocol", "LOCAL"));
    // Only the exact text "TCPIP" selects the network; a missing key, "LOCAL" or lower-case
    // "tcpip" all give single-user.
    ffCommsEngine1.SetProtocol(protocol == "TCPIP" ? ff::Protocol::TcpIp
                                                   : ff::Protocol::SingleUser);
    // Folders from the file are taken as written: unlike exeDir_, they get no slash added.
    dataDir_ = ini.ReadString(kSection, "CestaData", exeDir_ + "data/");
    privateDir_ = ini.ReadString(kSection, "CestaPrivate", exeDir_ + "Private/");
  } else if (showMessage_) {
    // Without a callback, the false result is the only sign of a missing file.
    showMessage_("Konfigurační soubor " + exeDir_ + "\\Vezedovo.ini nenalezen !");
  }
  ffCommsEngine1.SetServerName(cfgServerName_ + "@" + cfgHost_);
  ffDatabase.SetAliasName(cfgAliasName_);
  return found;
}

std::string TData::StoreTableName(std::string_view prefix) const {
  return std::string(prefix) + storeCode_;
}

}  // namespace zelvan
