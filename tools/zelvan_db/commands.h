// The commands of zelvan-db. Each writes its report to `out` and throws
// Failure (a one-line reason) for bad input, before it changes anything.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace zelvan::db {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CreateArgs {
  std::string file;
  std::string release = "4.00";
  std::int64_t rows = 100;
  std::string store = "0001";
  bool force = false;
};

struct VerifyArgs {
  std::string file;
  bool json = false;
  std::string store;  // empty: the store whose tables the file holds
};

struct AddFieldArgs {
  std::string file, table, name, type;
  int size = 0;
};

void Create(const CreateArgs& args, std::ostream& out);
void Info(const std::string& file, bool json, std::ostream& out);
void Schema(const std::string& file, const std::string& table, bool json, std::ostream& out);
void Rows(const std::string& file, const std::string& table, bool json, std::ostream& out);
void AddField(const AddFieldArgs& args, std::ostream& out);
// Returns the exit status: 0 when the database holds everything the chain
// adds, 1 when it lacks something (each difference is a line).
int Verify(const VerifyArgs& args, std::ostream& out);

}  // namespace zelvan::db
