// A program folder with zelvan-server.ini and two databases (aliases
// "0001" and "0002", each holding "VLA0000" with one row), and components
// bound to it through the single-user protocol.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ff/client/components.h"
#include "ff/dictionary/dictionary.h"

namespace ff::testing {

class ClientTest : public ::testing::Test {
 protected:
  ClientTest();
  ~ClientTest() override;

  // Straight to the engine, leaving the components alone.
  void CreateTable(const std::string& alias, const std::string& table,
                   const std::vector<FieldDescriptor>& fields,
                   const std::vector<IndexDescriptor>& indexes = {});
  void InsertRows(const std::string& alias, const std::string& table,
                  const std::vector<std::string>& fields, const std::vector<std::vector<Value>>& rows);
  std::vector<Row> Rows(const std::string& alias, const std::string& table);

  // Runs `call` expecting ff::Error with `code` and a message holding `mention`.
  template <typename Call>
  static void ExpectError(Call&& call, int code, const std::string& mention) {
    try {
      call();
      ADD_FAILURE() << "no error, expected code " << code;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), code) << e.what();
      EXPECT_NE(std::string(e.what()).find(mention), std::string::npos)
          << "\"" << e.what() << "\" does not mention \"" << mention << "\"";
    }
  }

  std::string dir_;
  CommsEngine engine{"CE"};
  Session session{&engine, "SE"};
  Database database{&session, "DA"};
};

}  // namespace ff::testing
