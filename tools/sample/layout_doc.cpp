/*
 * Prints the Markdown page of the 4.00 layout by weaving fixed prose with tables read from
 * Layout4_00(). WriteLayoutDoc first checks the notes against the layout, then writes the head,
 * the table of positions the chain relies on, the text about rows, and one section per run of
 * tables sharing a layout. Field counts, positions, types and index keys come from the layout at
 * print time, while positions quoted inside the prose are plain text that nothing here compares
 * with it. The code keeps no state between calls. The page test compares bytes, so a reworded
 * sentence needs the page rewritten just as a changed field does.
 */
#include "tools/sample/layout_doc.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/sample/layout.h"

namespace zelvan::sample {
namespace {

// One line of the table under "Positions". The field count is not stored here; WriteLayoutDoc
// looks it up through `table`, so it follows the layout, whereas the positions in `facts` are
// edited by hand.
struct Reliance {
  // Printed as it stands, Markdown backticks included; the lookup uses `table`, so the two may
  // differ, as in "`EXP0001`" and "EXP".
  const char* label;
  const char* table;  // name or prefix, as FindSampleTable takes it
  const char* facts;
};

// Title and prose for one table of the layout. A table that shares another's section still needs
// an entry, because its title goes into the joint heading.
struct TableNote {
  const char* table;  // name or prefix, as in the layout
  const char* title;
  // May be nullptr only for a table printed in the section of the one before it; a table that
  // opens a section must have text.
  const char* note;
};

// The closing words of the Names part, "last six sections below", depend on the order of
// Layout4_00(), since sections follow that order. The text ends with an empty line because
// Markdown needs one before the table that WriteLayoutDoc prints next.
constexpr const char* kHead = R"md(# The release-4.00 database

This is the layout of a Zelvan database at release 4.00 as `zelvan-db create` writes it
(`tools/sample/layout_4_00.cpp` holds it as data; this page is printed from it by
`tools/sample/layout_doc.cpp`, and the tests keep the two equal). It holds every
table that the upgrade reads or extends, in the layout the upgrade expects: a press of the
button carries it to 4.45, every probe finding its field absent, and every index key given by
position landing on the field its description names.

## Names

- *Shared* tables have one fixed name: `VLA0000`, `ORG0000`, `CIS0001`, `URT0000`, `MSG0000`,
  `CEN0000`, `SSK0000`, `SLS0000`, `SLK0000`, `EXT0001`.
- *Store* tables are a three-letter prefix plus the store code: `VCT`, `PUJ`, `VRA`, `FAN`,
  `FAI`, `FAL`, `NAH`, `NAP`, `SKP`, `ZAP`, `DEP`, `DOD`, `PRH`, `PRP`.
- `SOR` and `EXP` are both: the upgrade extends `SOR0001` and `EXP0001` by their fixed names and
  `SOR`/`EXP` + store code by the configured store. For store 0001 they are the same table; for
  another store the sample writes both.
- The upgrade creates `PBL0001`, `PBP0001`, `FNC0001`, `INT0001`, `VSP0001`, `ODH0001`, `ODP0001`,
  `ODS0000`, `PNH0001`, `PNP0001`, `IHP0001`, `IPP0001`, `ISP0001`, `PPH0001`, `OPR0000`, `TPL0001`,
  `HKA0001`, `HKP0001`, `NFA0001`; none of them exists at 4.00. It later extends `VSP`, `ODH`,
  `ODP`, `PBP`, `PPH` and `TPL` + store code, which for store 0001 are the tables it created. A
  database of another store therefore holds that store's own six tables already at 4.00, in the
  layout the upgrade creates for 0001 (last six sections below).

## Positions

Field positions count from 0. An index key given by position refers to the dictionary after the
step's own fields are appended, so what a key names depends on how many fields the table has at
4.00. The facts the chain relies on:

)md";

// What the chain relies on, per table; the field counts come from the layout.
const Reliance kReliances[] = {
    {"`SOR`", "SOR",
     "11 `SOR_SKU`, 19 `SOR_DRU`, 20 `SOR_PSK`, 22 `SOR_POZ`"},
    {"`EXP0001`", "EXP",
     "exactly the branch component's 28 fields, in order"},
    {"`EXT0001`", "EXT0001",
     "the customer component's stored definitions"},
    {"`URT0000`", "URT0000",
     "`URT_KOD`, `URT_NAC`, `URT_GRP`"},
    {"`SLS0000`", "SLS0000",
     "`SLS_ODP` lands at 6; key 0, 6, 1, 2 = odb, odp, sku, cen"},
    {"`SLK0000`", "SLK0000",
     "`SLK_ODP` lands at 6; key 0, 6, 1, 4 = odb, odp, karty, cen"},
    {"`NAP`", "NAP",
     "`NAP_SLE` 11, `NAP_PRD` 12, `NAP_FAZ` 13; 0, 1, 5 = document, card, quantity"},
    {"`SKP`", "SKP",
     "`SKL_IND` lands at 7; key 0, 1, 2, 7 = odb, odp, kav, ind"},
    {"`ZAP`", "ZAP",
     "`ZAP_IND` lands at 10; key 5, 6, 7, 10 = odb, odp, kav, ind"},
    {"`DOD`", "DOD",
     "4 is the firm name `DOD_FIR`"},
    {"`ORG0000`", "ORG0000",
     "`ORG_POR` lands at 11"},
    {"`ODH` (other store)", "ODH",
     "27 is `HLA_STA`"},
};

// Starts with an empty line, which closes the Markdown table printed before it. The row counts
// told here restate the rules of Volume in layout.h by hand, so a change there has to be repeated
// here.
constexpr const char* kRows = R"md(
## Rows

`zelvan-db create FILE --rows N` scales the store tables with *N*: the assortment (`SOR`),
offer items (`NAP`), rental stock (`SKP`) and rental journal (`ZAP`) get *N* rows; customers
(`EXT0001`), document headers, the DEP journal, the repricing items and the other store's issue
and order-item tables get *N*/10 (at least 20); branches two per customer; the discount
tables, tallies, suppliers, repricing headers and the other store's small tables *N*/100 (at
least 10). The code tables have fixed rows. Codes the chain seeds are absent: rights 044 to 047,
messages 005 to 007, price lists F and G. Rows refer to each other: card codes of the
assortment, customer and branch codes of `EXT0001`/`EXP0001`, ten items per document, group
codes of `SSK0000`, price lists of `CEN0000`.

Every index below is case-insensitive (ci) and in the table's own file.

## Tables
)md";

// Each table's title and what the chain does with it; a table that shares
// the layout of the one before it has no note of its own.
const TableNote kNotes[] = {
    {"VLA0000", "owner record",
     R"md(Shared. One row; `VLA_VER` holds the release ("4.00"), read before every step and written by every stamp. Step 4.21 → 4.22 appends `VLA_PRO` (8) and `VLA_OGP` (9).)md"},
    {"ORG0000", "stores (internal units)",
     R"md(Shared; the window lists it as "Org0000" (names are found without regard to case) and reads `ORG_LOK`, `ORG_KOD`, `ORG_NAC`. Eleven fields, so that step 4.37 → 4.38 appends `ORG_POR` at 11 and keys its index "POR" on position 11. Rows 0001 to 0005; `ORG_LOK` is true for 0001, 0002, 0004 and for the sample's own store (a row "Pobočka " + code is added when the store is not among them), false for the others, so at least one store is never listed.)md"},
    {"CIS0001", "code lists (document counters)",
     R"md(Shared, component name. One row. Step 4.00 → 4.01 appends `CIS_USR` … `CIS_EXP` (11–18); 4.30 → 4.31 `CIS_ISP` (19), `CIS_REP` (20); 4.35 → 4.36 `CIS_OPR` (21) and writes 100 into the first row.)md"},
    {"URT0000", "rights catalogue",
     R"md(Shared; exactly the three fields of the rights component. Codes 044 to 047 are absent: 4.01 → 4.02 seeds 044 and 045 (looked up first), 4.22 → 4.23 appends 046 without looking, 4.37 → 4.38 seeds 047. The "KOD" index is unique, so appending 046 a second time is refused.)md"},
    {"MSG0000", "system messages",
     R"md(Shared. Rows 001 to 004; 005 to 007 are the chain's. `MSG_TXT` holds 120 characters (the longest text the chain writes has 55). Step 4.20 → 4.21 appends row 005; 4.25 → 4.26 appends `MSG_POP` (3), then rows 006 and 007. The index is not unique: a repeated step appends its rows again.)md"},
    {"CEN0000", "price lists",
     R"md(Shared. The seven fields that step 4.22 → 4.23 sets when it appends price lists F and G; rows A to E. Not unique, like the messages.)md"},
    {"SSK0000", "assortment groups",
     R"md(Shared. Step 4.06 → 4.07 appends `SSK_CMN` (4). Its codes are the groups of the assortment.)md"},
    {"SLS0000", "discounts per group",
     R"md(Shared. Six fields. Step 4.08 → 4.09 appends `SLS_ODP` (6), removes the index at position 1 of the index list ("KOD", the first own index; position 0 is the sequential one) and adds "KOD" " dle odb,odp,sku,cen" on 0, 6, 1, 2: odb = `SLS_ODB`, odp = `SLS_ODP`, sku = `SLS_SKU`, cen = `SLS_CEN`. No remaining index is named "KOD".)md"},
    {"SLK0000", "discounts per card",
     R"md(Shared. Six fields. Step 4.08 → 4.09 appends `SLK_ODP` (6), removes index 1 ("KOD") and adds "KOD" " dle odb,odp,karty,cen" on 0, 6, 1, 4: `SLK_ODB`, `SLK_ODP`, `SLK_KAV`, `SLK_CEN`.)md"},
    {"SOR", "assortment",
     R"md(Written as SOR0001 always and as SOR + store code for another store; both hold the 37 stored definitions of the assortment component in their order, so positions 11, 19, 20, 22 are `SOR_SKU`, `SOR_DRU`, `SOR_PSK`, `SOR_POZ` (keys of the indexes "SKU", "DRU", "PSK", "POZ" of step 4.23 → 4.24, none of which exists yet). SOR0001: 4.00 → 4.01 appends `SOR_PBL`, 4.02 → 4.03 `SOR_MJK`, `SOR_MJ2`. SOR + store: 4.19 → 4.20 `SOR_PC6`, `SOR_PC7`; 4.24 → 4.25 `SOR_MIP`. With store 0001 it is one table: `SOR_PBL` 37, `SOR_MJK` 38, `SOR_MJ2` 39, `SOR_PC6` 40, `SOR_PC7` 41, `SOR_MIP` 42. Large: *n* rows, one per card; the unique "KAV" index holds the card codes other tables refer to.)md"},
    {"EXT0001", "customers",
     R"md(Shared. The 37 stored definitions of the customer component (its persistent field `EXT_DIC` is at 5). Not extended by the chain.)md"},
    {"EXP", "customer branches",
     R"md(Written as EXP0001 always and as EXP + store code for another store. Exactly the 28 persistent fields of the branch component, in their order. Step 4.03 → 4.04 appends `POS_SLE` to EXP0001 (28; its probe looks at the first 28 fields only); 4.39 → 4.40 appends `POS_INF` to EXP + store (29 on EXP0001, 28 on another store's table). Two branches (001, 002) per customer.)md"},
    {"VCT", "sales tallies",
     R"md(Step 4.04 → 4.05 appends `HLA_HOT` (9), `HLA_KAR` (10).)md"},
    {"PUJ", "rental loans",
     R"md(One layout for both. Step 4.05 → 4.06 appends `HLA_DO3` (12), `HLA_MAN` (13) to each.)md"},
    {"VRA", "rental returns",
     nullptr},
    {"FAN", "rental invoices",
     R"md(One layout for both. Step 4.07 → 4.08 appends `HLA_MAN` (20); 4.26 → 4.27 `HLA_DO4` (21), `HLA_DO5` (22), `HLA_BDP` (23), `HLA_BPL` (24); 4.43 → 4.44 `HLA_ZAL` (25), a Double in FAN and a Boolean in FAI.)md"},
    {"FAI", "internal rental invoices",
     nullptr},
    {"FAL", "free invoice headers",
     R"md(Step 4.44 → 4.45 appends `HLA_TYP` (18).)md"},
    {"NAH", "offer headers",
     R"md(Step 4.28 → 4.29 appends `NAH_CEP` (12), `NAH_SLP` (13).)md"},
    {"NAP", "offer items",
     R"md(Eleven fields. Step 4.10 → 4.11 appends `NAP_SLE` (11); 4.28 → 4.29 appends `NAP_PRD` (12) and `NAP_FAZ` (13) and adds "FAZ" " do1,faz,kav" on 0, 13, 1 and "KAVMAX" " do1,kav,kus" (descending) on 0, 1, 5: do1 = `NAP_DO1`, kav = `NAP_KAV`, kus = `NAP_KUS`. Large: ten items per offer.)md"},
    {"SKP", "stock of the rental shop (fields `SKL_`)",
     R"md(Seven fields. Step 4.11 → 4.12 appends `SKL_IND` (7); 4.14 → 4.15 adds "IND" " odb,odp,kav,ind" on 0, 1, 2, 7 = `SKL_ODB`, `SKL_ODP`, `SKL_KAV`, `SKL_IND`; 4.41 → 4.42 appends `SKL_KUS` (8), 4.42 → 4.43 `SKL_SNA` (9). Large.)md"},
    {"ZAP", "rental journal",
     R"md(Ten fields. Step 4.11 → 4.12 appends `ZAP_IND` (10); 4.15 → 4.16 adds "IND" on 5, 6, 7, 10 = `ZAP_ODB`, `ZAP_ODP`, `ZAP_KAV`, `ZAP_IND`. Large.)md"},
    {"DEP", "DEP journal of the rental shop (fields `DEN_`)",
     R"md(Step 4.13 → 4.14 appends `DEN_EXT` (8), `DEN_POS` (9).)md"},
    {"DOD", "suppliers",
     R"md(Step 4.16 → 4.17 adds "FIR" "dle fir" on position 4, the firm name `DOD_FIR`.)md"},
    {"PRH", "repricing headers of the store",
     R"md(Step 4.29 → 4.30 appends `PRH_ZPP` (10), `PRH_ZNP` (11).)md"},
    {"PRP", "repricing items of the store",
     R"md(Without the ten fields of step 4.29 → 4.30, which appends them at 25–34, and without `PRP_EDT`, which that step then appends as String 1 at 35.)md"},
    {"VSP", "issues for consumption",
     R"md(The chain creates VSP0001 at 4.12 → 4.13; another store has its own table in that layout. Step 4.13 → 4.14 appends `HLA_SLE` (16), `HLA_NCA` (17), `HLA_PCA` (18).)md"},
    {"ODH", "supplier order headers",
     R"md(Layout of ODH0001 (4.17 → 4.18). Step 4.19 → 4.20 adds "STA" on position 27, `HLA_STA`; 4.23 → 4.24 rebuilds the table unchanged.)md"},
    {"ODP", "supplier order items",
     R"md(Layout of ODP0001 (4.17 → 4.18). Step 4.18 → 4.19 appends `BLO_DOD` (15).)md"},
    {"PBP", "reservation items",
     R"md(Layout of PBP0001 (4.00 → 4.01). Step 4.31 → 4.32 appends `BLO_TYP` (7), `BLO_SEL` (8), `BLO_POP` (9), `BLO_REK` (10); 4.32 → 4.33 `BLO_OPR` (11).)md"},
    {"PPH", "damage-report headers",
     R"md(Layout of PPH0001 (4.31 → 4.32). Step 4.36 → 4.37 appends `HLA_STA` (14).)md"},
    {"TPL", "calendar",
     R"md(Layout of TPL0001 (4.33 → 4.34), no index. Step 4.34 → 4.35 appends `TPL_RAM` (8).)md"},
};

// Turns a failed lookup into an exception, so callers can use the result without a null check. It
// serves both the check of the notes and the field counts of the reliance table.
const SampleTable& TableNamed(const char* name) {
  const SampleTable* table = FindSampleTable(name);
  if (!table) throw std::logic_error(std::string("the 4.00 layout has no table ") + name);
  return *table;
}

// Finds the note by the table's own name; the first match wins. The string_view makes this a
// comparison of characters, as == on two const char* would compare addresses.
const TableNote& NoteOf(const SampleTable& table) {
  for (const TableNote& note : kNotes)
    if (std::string_view(note.table) == table.name) return note;
  // Reached when a table was added to the layout without an entry in kNotes.
  throw std::logic_error(std::string("no note for ") + table.name);
}

// Gives the names as a reader sees them, with the word "store" in place of a code: prefix "SOR"
// under StoreAnd0001 gives "SOR0001 and SOR + store". TableNames gives the real names for a given
// store.
std::string NamesOf(const SampleTable& table) {
  const std::string name = table.name;
  switch (table.naming) {
    case Naming::Shared:
      return name;
    case Naming::StoreAnd0001:
      return name + "0001 and " + name + " + store";
    case Naming::Store:
    case Naming::OtherStore:
      return name + " + store";
  }
  // The switch has no default, so compilers that check enum switches can report a Naming value
  // added later; such a value would end up here and print the bare name.
  return name;
}

std::string Heading(const SampleTable& table) {
  // The parentheses around the conditional are needed because + binds tighter than ?:. An
  // OtherStore table "TPL" titled "calendar" gives "TPL + store — calendar (another store only)".
  return NamesOf(table) + " — " + NoteOf(table).title +
         (table.naming == Naming::OtherStore ? " (another store only)" : "");
}

void WriteFields(std::ostream& out, const SampleTable& table) {
  out << "| # | Field | Type | Size | Req. |\n|---|---|---|---|---|\n";
  // Counts from 0, so the number in the first column is the one that index keys and the notes use.
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    // Views the SampleField as its base descriptor without copying it. The `fill` kind is not
    // printed, so changing it alone leaves the page as it is.
    const ff::FieldDescriptor& field = table.fields[i];
    // A field with 0 units gets an empty Size cell rather than a 0.
    out << "| " << i << " | `" << field.name << "` | " << ff::FieldTypeName(field.type) << " | "
        << (field.units ? std::to_string(field.units) : "") << " | "
        << (field.required ? "yes" : "") << " |\n";
  }
}

// Prints the index list of one table. The quotes around the description keep a leading space
// visible, as in " do1,faz,kav", which a bare Markdown cell would lose.
void WriteIndexes(std::ostream& out, const SampleTable& table) {
  out << "| Index | Description | Keys | Unique | Order |\n|---|---|---|---|---|\n";
  for (const ff::IndexDescriptor& index : table.indexes) {
    std::string keys;
    // Each key is a position in table.fields and must be below its size, as indexing a span is not
    // checked. Keys 0 and 1 over `NAP_DO1` and `NAP_KAV` read "0 `NAP_DO1`, 1 `NAP_KAV`"; the
    // separator is put before each key but the first.
    for (int key : index.keyFields)
      keys += (keys.empty() ? "" : ", ") + std::to_string(key) + " `" + table.fields[key].name + "`";
    out << "| " << index.name << " | \"" << index.description << "\" | " << keys << " | "
        << (index.unique ? "yes" : "") << " | " << (index.ascending ? "asc" : "desc") << ", "
        << (index.caseInsensitive ? "ci" : "cs") << " |\n";
  }
}

// Tables written one after the other with one layout share a section.
bool SameLayoutAsBefore(std::span<const SampleTable> tables, std::size_t i) {
  // Compares where the arrays start, not what they hold: two tables with equal but separately
  // stored fields get a section each. Both fields and indexes must be shared. The test of i comes
  // first so that tables[i - 1] is not read for the first table.
  return i > 0 && tables[i].fields.data() == tables[i - 1].fields.data() &&
         tables[i].indexes.data() == tables[i - 1].indexes.data();
}

}  // namespace

void WriteLayoutDoc(std::ostream& out) {
  const std::span<const SampleTable> tables = Layout4_00();
  // Runs before any output, so a note for an unknown table throws with the stream untouched.
  // NoteOf then searches again by the name the layout gives, which also catches a found table
  // whose own name has no note. The opposite case, a table without a note, shows up in the section
  // loop, when part of the page is already written.
  for (const TableNote& note : kNotes) NoteOf(TableNamed(note.table));

  out << kHead;
  out << "| Table | Fields at 4.00 | What the chain relies on |\n|---|---|---|\n";
  // The count is also the position where the first appended field lands: with six fields at 0 to
  // 5, `SLS_ODP` lands at 6.
  for (const Reliance& reliance : kReliances)
    out << "| " << reliance.label << " | " << TableNamed(reliance.table).fields.size() << " | "
        << reliance.facts << " |\n";
  out << kRows;

  // Sections follow the order of the layout; the order of kNotes has no effect on the page.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // This table was already named in the heading of the section before it.
    if (SameLayoutAsBefore(tables, i)) continue;
    std::string heading = Heading(tables[i]);
    // Collects the whole run, each table being compared with its direct neighbour. If VRA follows
    // PUJ on the same arrays, the heading names both and VRA is skipped on the next pass. Tables
    // that share arrays but are not adjacent get separate sections.
    for (std::size_t next = i + 1; next < tables.size() && SameLayoutAsBefore(tables, next); ++next)
      heading += ", " + Heading(tables[next]);
    const char* note = NoteOf(tables[i]).note;
    // NoteOf has found an entry, but its text may be null. That happens when a table that used to
    // share a section gets arrays of its own or is moved; streaming a null const char* would be
    // undefined.
    if (!note) throw std::logic_error(std::string("no note for ") + tables[i].name);
    // Separates a section from the table that ends the previous one; the first section follows the
    // "## Tables" line directly.
    if (i > 0) out << "\n";
    out << "### " << heading << "\n\n" << note << "\n\n";
    WriteFields(out, tables[i]);
    // A table without indexes gets no empty index table. Otherwise the blank line is needed, or
    // Markdown would read the index header as one more row of the field table.
    if (!tables[i].indexes.empty()) {
      out << "\n";
      WriteIndexes(out, tables[i]);
    }
  }
}

}  // namespace zelvan::sample
