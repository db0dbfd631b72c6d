/*
 * Produces the values of sample rows, either by converting literal texts or by computing them from
 * a row number. RowMaker::Make walks the fields, Value picks a raw value by the field's Fill, and
 * Fit adapts it to the field's type and size. Card and customer numbers are worked out once per
 * row and shared by its fields, so a code and the name beside it agree, and references in one
 * table match keys in another.
 */
#include "tools/sample/fill.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/sample/words.h"

namespace zelvan::sample {
namespace {

using words::Mix;

// A UTF-8 text cut to at most `size` characters.
std::string Cut(std::string text, int size) {
  // A size of zero or less means no limit.
  if (size <= 0) return text;
  int characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. "Žebříky" cut to 3
    // gives "Žeb", which is 4 bytes, and no character is split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++characters > size) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// A generated value made fit for the field's type and size.
ff::Value Fit(ff::Value value, const SampleField& field) {
  using T = ff::FieldType;
  if (ff::IsNull(value)) return value;
  switch (field.type) {
    case T::String:
    case T::Memo:
      if (auto* number = std::get_if<std::int64_t>(&value)) return Cut(std::to_string(*number), field.units);
      if (auto* text = std::get_if<std::string>(&value)) {
        // Empty text becomes a null value, just like an unfilled field.
        if (text->empty()) return {};
        return Cut(std::move(*text), field.units);
      }
      break;
    case T::Double:
      if (auto* number = std::get_if<std::int64_t>(&value)) return static_cast<double>(*number);
      break;
    case T::Int16:
    case T::Int32:
      // The cast drops the fraction: 12.9 becomes 12.
      if (auto* number = std::get_if<double>(&value)) return static_cast<std::int64_t>(*number);
      break;
    default:
      break;
  }
  return value;
}

// The codes of a code table: the first field of its literal rows.
std::vector<std::string> LiteralCodes(const char* table) {
  const SampleTable* layout = FindSampleTable(table);
  // Throwing on an empty table also keeps the later modulo by the number of codes from dividing by
  // zero.
  if (!layout || layout->rows.empty()) throw std::logic_error(std::string("no rows in ") + table);
  std::vector<std::string> codes;
  for (const FixedRow& row : layout->rows) codes.emplace_back(row[0]);
  return codes;
}

double Cents(std::uint64_t n) { return static_cast<double>(n) / 100.0; }

bool Has(const SampleTable& layout, Fill fill) {
  return std::any_of(layout.fields.begin(), layout.fields.end(),
                     [fill](const SampleField& field) { return field.fill == fill; });
}

}  // namespace

// For rows = 500 this gives Large 500, Medium 50, Branches 100 and Small 10, since 500 / 100 = 5
// is raised to the minimum.
std::int64_t RowCount(Volume volume, std::int64_t rows) {
  switch (volume) {
    case Volume::Fixed:
      return 0;
    case Volume::Large:
      return rows;
    case Volume::Medium:
      return std::max<std::int64_t>(20, rows / 10);
    case Volume::Branches:
      return 2 * RowCount(Volume::Medium, rows);
    case Volume::Small:
      return std::max<std::int64_t>(10, rows / 100);
  }
  return 0;
}

std::vector<ff::Value> LiteralRow(const SampleTable& layout, const FixedRow& row) {
  using T = ff::FieldType;
  std::vector<ff::Value> values;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    // A row shorter than the layout leaves its trailing fields empty.
    const char* text = i < row.size() ? row[i] : nullptr;
    if (!text) {
      values.emplace_back();
      continue;
    }
    switch (layout.fields[i].type) {
      case T::Boolean:
        values.emplace_back(std::string_view(text) == "1");
        break;
      case T::Int16:
      case T::Int32:
        values.emplace_back(static_cast<std::int64_t>(std::stoll(text)));
        break;
      case T::Double:
        values.emplace_back(std::stod(text));
        break;
      // Dates pass through here too and stay text.
      default:
        values.emplace_back(std::string(text));
    }
  }
  return values;
}

RowMaker::RowMaker(const SampleTable& layout, const std::string& tableName, std::int64_t rows)
    : layout_(layout),
      cards_(std::max<std::int64_t>(1, RowCount(Volume::Large, rows))),
      customers_(RowCount(Volume::Medium, rows)),
      ownsCards_(Has(layout, Fill::CardSerial)),
      ownsCustomers_(Has(layout, Fill::CustomerSerial)),
      store_(tableName.size() > 4 ? tableName.substr(tableName.size() - 4) : tableName),
      letter_(tableName.substr(0, 1)),
      groups_(LiteralCodes("SSK0000")),
      priceLists_(LiteralCodes("CEN0000")) {
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    // Skipped fields still count in positions_, so a position refers to the full layout, while
    // names_ stays parallel to the values Make returns.
    if (layout.fields[i].type == ff::FieldType::AutoInc) continue;
    positions_.push_back(static_cast<int>(i));
    names_.push_back(layout.fields[i].name);
  }
}

std::vector<ff::Value> RowMaker::Make(std::int64_t row) const {
  std::vector<ff::Value> values;
  values.reserve(positions_.size());
  for (int position : positions_)
    values.push_back(Fit(Value(layout_.fields[position], position, row), layout_.fields[position]));
  return values;
}

ff::Value RowMaker::Value(const SampleField& field, int position, std::int64_t row) const {
  // Multiplying by 64 gives each field of each row its own input to Mix as long as a layout has at
  // most 64 fields.
  const std::uint64_t m = Mix(static_cast<std::uint64_t>(row) * 64 + position);
  // The table that owns the cards numbers them by row; others draw one of the same cards_ numbers,
  // so their references stay in range.
  const std::int64_t card = ownsCards_ ? row : static_cast<std::int64_t>(Mix(row) % cards_);
  // Rows 0 and 1 belong to customer 0, rows 2 and 3 to customer 1. Together with Branch, which
  // alternates 001 and 002, this gives each customer two distinct branches before the numbers
  // wrap.
  const std::int64_t customer = ownsCustomers_ ? row : row / 2 % customers_;
  switch (field.fill) {
    case Fill::None:
      return {};
    case Fill::CardSerial:
    case Fill::Card:
      return words::Code(card + 1, 6);
    case Fill::ItemName:
      return words::ItemName(card);
    case Fill::Group:
      return groups_[card % groups_.size()];
    case Fill::Unit:
      return words::Unit(card);
    case Fill::Ean:
      return words::Ean(card);
    case Fill::CustomerSerial:
    case Fill::Customer:
      return words::Code(customer + 1, 7);
    case Fill::Branch:
      return words::Code(row % 2 + 1, 3);
    case Fill::FirmName:
      return words::FirmName(customer);
    case Fill::DocSerial:
      // One letter, "03" and seven digits make ten characters: row 0 of PUJ0002 gives P030000001.
      return letter_ + "03" + words::Code(row + 1, 7);
    case Fill::DocRef:
      // Rows 0 to 9 share document 1, rows 10 to 19 document 2.
      return letter_ + "03" + words::Code(row / 10 + 1, 7);
    case Fill::Date:
      return words::IsoDate(row * 13 + position * 7);
    case Fill::DateTime:
      // The hour runs from 10 to 17, so it has two digits without padding.
      return words::IsoDate(row * 13 + position * 7) + "T" + std::to_string(10 + m % 8) + ":00:00";
    case Fill::Price:
      // Yields 10.00 to 5009.99.
      return Cents(1000 + m % 500000);
    case Fill::Amount:
      // Yields 1000.00 to 200999.99.
      return Cents(100000 + m % 20000000);
    case Fill::Quantity:
      return static_cast<std::int64_t>(1 + m % 50);
    case Fill::Percent:
      // Yields 0, 5, 10 or 15.
      return static_cast<std::int64_t>(m % 4 * 5);
    case Fill::VatRate:
      return static_cast<std::int64_t>(m % 8 == 0 ? 5 : 22);
    case Fill::Small:
      return static_cast<std::int64_t>(1 + m % 30);
    case Fill::LineNo:
      return static_cast<std::int64_t>(row % 10 + 1);
    case Fill::Flag:
      return (m & 1) != 0;
    case Fill::No:
      return false;
    case Fill::Person:
      return words::Person(row * 64 + position);
    case Fill::Initials:
      return words::Initials(row * 64 + position);
    case Fill::Street:
      return words::Street(customer);
    case Fill::City:
      return words::City(customer);
    case Fill::Zip:
      return words::Zip(customer);
    case Fill::Phone:
      return words::Phone(customer * 64 + position);
    case Fill::Email:
      return words::Email(customer);
    case Fill::Web:
      return words::Web(customer);
    case Fill::Ico:
      return words::Ico(customer);
    case Fill::Dic:
      return "CZ" + words::Ico(customer);
    case Fill::Account:
      return words::Account(customer);
    case Fill::Bank:
      return words::Bank(customer);
    case Fill::PriceList:
      return priceLists_[m % priceLists_.size()];
    case Fill::StoreCode:
      return store_;
    case Fill::Kind:
      return std::string(1, "PVN"[m % 3]);
    case Fill::Note:
      return words::Note(row * 64 + position);
  }
  return {};
}

}  // namespace zelvan::sample
