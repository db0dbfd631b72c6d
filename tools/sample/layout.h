// The release-4.00 layout of every table a sample database holds, kept as
// constant data: one list of field descriptors (with the kind of sample
// value each field gets) and one list of index descriptors per table.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"

namespace zelvan::sample {

// How a field of a generated row is filled (see fill.cpp).
enum class Fill {
  None,            // left empty
  CardSerial,      // card code numbered by row (the assortment's own key)
  Card,            // a card of the assortment
  ItemName,        // the name of the row's card
  Group,           // an assortment group code
  Unit,            // unit of measure
  Ean,             // 13-digit bar code
  CustomerSerial,  // code numbered by row (customers, suppliers)
  Customer,        // the row's customer; two rows per customer, one per branch
  Branch,          // branch code of the row's customer ("001", "002")
  FirmName,        // name of the row's customer
  DocSerial,       // document number numbered by row
  DocRef,          // number of the document an item row belongs to (ten per document)
  Date,            // a day of 2003 or 2004
  DateTime,        // a day and an hour
  Price,           // unit price
  Amount,          // an invoice total
  Quantity,        // pieces
  Percent,         // a discount
  VatRate,         // 22 or 5
  Small,           // a small whole number
  LineNo,          // line of a document, 1..10
  Flag,            // true or false
  No,              // false
  Person,
  Initials,
  Street,
  City,
  Zip,
  Phone,
  Email,
  Web,
  Ico,
  Dic,
  Account,
  Bank,
  PriceList,       // "A".."E"
  StoreCode,       // the store the table belongs to
  Kind,            // one-letter kind: "P"/"V" (loan, return) and the like
  Note,
};

// A field of the layout with the kind of value a generated row gets.
struct SampleField : ff::FieldDescriptor {
  Fill fill = Fill::None;
};

// Which names a table is written under.
enum class Naming {
  Shared,        // its own full name ("VLA0000", "CIS0001")
  Store,         // prefix + the sample's store code
  StoreAnd0001,  // prefix + "0001" always, and prefix + store code
  OtherStore,    // prefix + store code, only for a store other than 0001
                 // (the chain creates the 0001 table itself)
};

// How many rows a generated table gets for SampleOptions::rows = n.
enum class Volume {
  Fixed,     // the literal rows of the table
  Large,     // n
  Medium,    // n / 10, at least 20
  Branches,  // two per customer: 2 * Medium
  Small,     // n / 100, at least 10
};

// A literal row: one text per field, in field order; nullptr leaves the
// field empty. Booleans read "1"/"0", dates "YYYY-MM-DD".
using FixedRow = std::vector<const char*>;

struct SampleTable {
  const char* name;  // full name (Shared) or three-letter prefix
  Naming naming;
  std::span<const SampleField> fields;
  std::span<const ff::IndexDescriptor> indexes;
  Volume volume;
  std::span<const FixedRow> rows = {};
};

// Every table of a 4.00 sample, in the order they are written.
std::span<const SampleTable> Layout4_00();

// The table with this name or prefix, or nullptr.
const SampleTable* FindSampleTable(const std::string& nameOrPrefix);

// The names `layout` is written under for `store`.
std::vector<std::string> TableNames(const SampleTable& layout, const std::string& store);

// The table's data dictionary (the default block size, as the tables of a
// 4.00 database were made).
ff::DataDictionary BuildDictionary(const SampleTable& layout);

}  // namespace zelvan::sample
