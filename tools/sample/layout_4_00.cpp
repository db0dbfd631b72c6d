// The release-4.00 tables. Field order is what the steps of the chain rely
// on when they give index keys by position; docs/layout-4.00.md (printed
// from this data by layout_doc.cpp) explains each table and which later
// steps extend it.
#include <algorithm>

#include "ff/util/text.h"
#include "tools/sample/layout.h"

namespace zelvan::sample {
namespace {

using enum Fill;
using ff::kRequired;
using ff::kUnique;
using T = ff::FieldType;
// Short names keep the descriptors below in columns. A field reads name, type, size, flags, then
// its Fill; a field written without a Fill keeps Fill::None and stays empty in generated rows.
// Where a flag follows a type that needs no size, a 0 holds the size's place.
constexpr T Str = T::String, Dbl = T::Double, Boo = T::Boolean, I16 = T::Int16,
            I32 = T::Int32, Auto = T::AutoInc, Dat = T::Date, DTm = T::DateTime,
            Mem = T::Memo;

// ---- Shared tables with literal rows -------------------------------------

const SampleField kOwner[] = {
    {{"VLA_NAC", Str, 40}}, {{"VLA_ICO", Str, 8}},  {{"VLA_DIC", Str, 15}},
    {{"VLA_ULI", Str, 40}}, {{"VLA_MES", Str, 40}}, {{"VLA_PSC", Str, 6}},
    {{"VLA_TEL", Str, 30}}, {{"VLA_VER", Str, 10}},
};
// The last text lands in VLA_VER, so a fresh sample declares itself to be at 4.00, where the chain
// starts. LiteralRow does not cut texts to the field size, so literals here and below must fit as
// written: the name takes 22 of its 40 characters.
const FixedRow kOwnerRows[] = {
    {"Zelvan půjčovna s.r.o.", "27114321", "CZ27114321", "Průmyslová 1420/8", "Praha 10",
     "108 00", "+420 274 810 111", "4.00"},
};

// Eleven fields, so that the field the chain appends at 4.38 lands at 11.
const SampleField kStores[] = {
    {{"ORG_KOD", Str, 4, kRequired}}, {{"ORG_NAC", Str, 30}}, {{"ORG_ULI", Str, 30}},
    {{"ORG_MES", Str, 30}},           {{"ORG_PSC", Str, 6}},  {{"ORG_TEL", Str, 30}},
    {{"ORG_VED", Str, 30}},           {{"ORG_ALI", Str, 10}}, {{"ORG_CEN", Str, 1}},
    {{"ORG_TYP", Str, 1}},            {{"ORG_LOK", Boo}},
};
// The numbers in braces are zero-based field positions, so {0} is ORG_KOD and {1} is ORG_NAC.
// Inserting a field ahead of them would silently move the index to another column. kUnique means
// that a store code may appear once; names may repeat.
const ff::IndexDescriptor kStoreIndexes[] = {
    {"KOD", "dle kódu", {0}, kUnique},
    {"NAC", "dle názvu", {1}},
};
// ORG_LOK of these rows is adjusted so that the sample's store is listed.
const FixedRow kStoreRows[] = {
    {"0001", "Praha - Hostivař", "Průmyslová 1420/8", "Praha 10", "108 00", "+420 274 810 111",
     "Jan Dvořák", "0001", "A", "P", "1"},
    {"0002", "Brno - Slatina", "Tuřanka 115", "Brno", "627 00", "+420 548 210 222",
     "Petr Kučera", "0002", "A", "P", "1"},
    {"0003", "Ostrava - Vítkovice", "Ruská 83", "Ostrava", "703 00", "+420 596 611 333",
     "Pavel Horák", "0003", "B", "P", "0"},
    {"0004", "Plzeň - Doubravka", "Hřbitovní 33", "Plzeň", "312 00", "+420 377 520 444",
     "Jana Veselá", "0004", "A", "S", "1"},
    {"0005", "Kladno - sklad (uzavřen)", "Dubská 1540", "Kladno", "272 01", "+420 312 246 555",
     "Marie Černá", "0005", "A", "S", "0"},
};

// Document counters and rates; the chain appends its code-list columns.
const SampleField kCodeLists[] = {
    {{"CIS_KOD", Str, 4}},  {{"CIS_FAN", Str, 10}}, {{"CIS_FAI", Str, 10}}, {{"CIS_FAL", Str, 10}},
    {{"CIS_PUJ", Str, 10}}, {{"CIS_VRA", Str, 10}}, {{"CIS_NAB", Str, 10}}, {{"CIS_PRE", Str, 10}},
    {{"CIS_VCT", Str, 10}}, {{"CIS_DPZ", Dbl}},     {{"CIS_DPS", Dbl}},
};
// Position 0 stays valid when the chain appends columns, because they go behind the existing ones.
const ff::IndexDescriptor kCodeListIndexes[] = {
    {"KOD", "dle kódu", {0}},
};
// Eleven texts for eleven fields. The eight document numbers have the shape that Fill::DocSerial
// generates, a letter, "03" and seven digits, as in F030001250. The last two texts are read as
// doubles, 22 and 5, so they must be numeric.
const FixedRow kCodeListRows[] = {
    {"0001", "F030001250", "F030000310", "F030000842", "P030004411", "V030004120",
     "N030000977", "P030000051", "V030000366", "22", "5"},
};

// The codes are text on purpose of their zeros: LiteralRow would turn "001" in an integer field
// into 1. URT_GRP holds a code of the same three-character form, and several rights share one, for
// example 010 and 011 under 002.
const SampleField kRights[] = {
    {{"URT_KOD", Str, 3}},
    {{"URT_NAC", Str, 40}},
    {{"URT_GRP", Str, 3}},
};
// Because the key is unique, a row added below with one of the codes the chain brings itself would
// clash when the chain inserts its own.
const ff::IndexDescriptor kRightsIndexes[] = {
    {"KOD", "dle kódu", {0}, kUnique},
};
// Codes 044 to 047 are the chain's own.
const FixedRow kRightsRows[] = {
    {"001", "Správce systému", "001"},
    {"002", "Správa uživatelů a oprávnění", "001"},
    {"003", "Číselníky - oprava", "001"},
    {"010", "Sortiment - založení karty", "002"},
    {"011", "Sortiment - oprava prodejní ceny", "002"},
    {"020", "Odběratelé - založení a oprava", "003"},
    {"030", "Faktury - vystavení", "004"},
    {"031", "Faktury - storno", "004"},
    {"040", "Půjčovna - výdej zápůjčky", "001"},
    {"041", "Půjčovna - příjem vratky", "001"},
    {"042", "Půjčovna - nájemní faktura", "001"},
    {"043", "Půjčovna - přecenění", "001"},
};

// MSG_FNT is the one integer here, so its literal goes through stoll: "10" becomes 10, while a
// text without digits would throw. MSG_CIS stays text and keeps its leading zeros.
const SampleField kMessages[] = {
    {{"MSG_CIS", Str, 3}},
    {{"MSG_FNT", I16}},
    {{"MSG_TXT", Str, 120}},
};
// Not unique: the chain appends its rows without looking.
const ff::IndexDescriptor kMessageIndexes[] = {
    {"CIS", "dle čísla", {0}},
};
// Numbers 005 to 007 are the chain's own.
const FixedRow kMessageRows[] = {
    {"001", "10", "Děkujeme Vám za Vaši objednávku."},
    {"002", "9", "Zboží zůstává až do úplného zaplacení majetkem dodavatele."},
    {"003", "9", "Fakturujeme Vám za dodané zboží"},
    {"004", "8", "Při prodlení s úhradou účtujeme úrok z prodlení 0,05 % denně."},
};

// The seven fields that the chain's price-list rows set.
const SampleField kPriceLists[] = {
    {{"CEN_KOD", Str, 1}}, {{"CEN_NAC", Str, 30}}, {{"CEN_DPH", Boo}}, {{"CEN_REF", I16}},
    {{"CEN_FAK", Boo}},    {{"CEN_UCE", Boo}},     {{"CEN_NAJ", Boo}},
};
// The code must remain the first field, both for this index and because RowMaker reads the first
// text of each row as the list of price-list codes. A code longer than one character would be cut
// when it is put into a one-character field such as EXT_CEN.
const ff::IndexDescriptor kPriceListIndexes[] = {
    {"KOD", "dle kódu", {0}},
};
// Codes F and G are the chain's own.
const FixedRow kPriceListRows[] = {
    {"A", "Základní ceník", "1", "1", "1", "1", "0"},
    {"B", "Ceník pro stálé odběratele", "1", "1", "1", "1", "0"},
    {"C", "Velkoobchodní ceník", "0", "1", "1", "1", "0"},
    {"D", "Nájemní ceník", "0", "1", "1", "0", "1"},
    {"E", "Akční ceník", "1", "1", "0", "0", "0"},
};

// SSK_KOD has to stay first, since LiteralCodes takes the first text of each row. Its three
// characters match the size of the fields filled from it, such as SLS_SKU, SOR_SKU and SOR_PSK.
// The two rates are doubles, so their literals must be numeric.
const SampleField kGroups[] = {
    {{"SSK_KOD", Str, 3}},
    {{"SSK_NAC", Str, 30}},
    {{"SSK_DAN", Dbl}},
    {{"SSK_MAR", Dbl}},
};
// Unique, so each group row needs a code of its own; the eight below are distinct.
const ff::IndexDescriptor kGroupIndexes[] = {
    {"KOD", "dle kódu", {0}, kUnique},
};
// These codes also feed generated rows. A card takes the row at its number modulo eight: card 0
// gets LES, card 7 SPO, and card 8 LES again. Adding, removing or reordering a row therefore
// changes the groups of generated cards. Emptying the list would make the RowMaker constructor
// throw.
const FixedRow kGroupRows[] = {
    {"LES", "Lešení", "22", "25"},
    {"BED", "Bednění", "22", "25"},
    {"STO", "Stojky a podpěry", "22", "20"},
    {"MIC", "Míchačky a vibrátory", "22", "30"},
    {"ZEB", "Žebříky", "22", "30"},
    {"NAR", "Nářadí", "22", "35"},
    {"ELE", "Elektrocentrály", "22", "30"},
    {"SPO", "Spotřební materiál", "5", "15"},
};

// ---- Discounts: six fields; the first own index is replaced at 4.08 ------

const SampleField kGroupDiscounts[] = {
    {{"SLS_ODB", Str, 7}, Customer}, {{"SLS_SKU", Str, 3}, Group}, {{"SLS_CEN", Str, 1}, PriceList},
    {{"SLS_SLE", Dbl}, Percent},     {{"SLS_PLA", Dat}, Date},     {{"SLS_POZ", Str, 30}, Note},
};
// KOD sorts by customer, group and price list, fields 0 to 2. It carries no kUnique because
// generated rows can repeat that triple: rows 0 and 1 both belong to the first customer and may
// draw the same group and price list.
const ff::IndexDescriptor kGroupDiscountIndexes[] = {
    {"KOD", " dle odb,sku,cen", {0, 1, 2}},
    {"SKU", "dle skupiny", {1}},
};
// SLK_KAV and SLK_NAC both come from the row's card, so the name fits the code. The price list
// stands at position 4 here, not at 2 as in the group discounts, which is why the two tables need
// separate index lists.
const SampleField kCardDiscounts[] = {
    {{"SLK_ODB", Str, 7}, Customer},  {{"SLK_KAV", Str, 6}, Card},
    {{"SLK_NAC", Str, 30}, ItemName}, {{"SLK_SLE", Dbl}, Percent},
    {{"SLK_CEN", Str, 1}, PriceList}, {{"SLK_PLA", Dat}, Date},
};
// Key fields need not be neighbours: {0, 1, 4} takes customer, card and price list and passes over
// the name at 2 and the discount at 3.
const ff::IndexDescriptor kCardDiscountIndexes[] = {
    {"KOD", " dle odb,karty,cen", {0, 1, 4}},
    {"KAV", "dle karty", {1}},
};

// ---- Assortment, customers, branches --------------------------------------

// The 37 stored definitions of the assortment component.
const SampleField kAssortment[] = {
    {{"SOR_KAV", Str, 6, kRequired}, CardSerial},
    {{"SOR_NAC", Str, 30}, ItemName},
    {{"SOR_PC1", Dbl}, Price},
    {{"SOR_PC2", Dbl}, Price},
    {{"SOR_PC3", Dbl}, Price},
    {{"SOR_PC4", Dbl}, Price},
    {{"SOR_PC5", Dbl}, Price},
    {{"SOR_STA", Dbl}, Quantity},
    {{"SOR_DAN", Dbl}, VatRate},
    {{"SOR_SKL", Boo}, Flag},
    {{"SOR_OLD", Boo}, No},
    {{"SOR_SKU", Str, 3}, Group},
    {{"SOR_BLO", Dbl}},
    {{"SOR_REQ", Dbl}},
    {{"SOR_VYR", Str, 3}},
    {{"SOR_MJE", Str, 2}, Unit},
    {{"SOR_HMO", Dbl}, Small},
    {{"SOR_OBJ", Dbl}},
    {{"SOR_BAL", I16}, Small},
    {{"SOR_DRU", Str, 3}, Kind},
    {{"SOR_PSK", Str, 3}, Group},
    {{"SOR_EAN", Str, 13}, Ean},
    {{"SOR_POZ", Str, 30}, Note},
    {{"SOR_MAJ", Dbl}},
    {{"SOR_PUJ", Dbl}, Quantity},
    {{"SOR_KOM", Boo}, No},
    {{"SOR_PLO", Dbl}},
    {{"SOR_PPO", Dat}, Date},
    {{"SOR_MIN", Dbl}, Small},
    {{"SOR_SLE", Dbl}, Percent},
    {{"SOR_KDO", Str, 10}, Initials},
    {{"SOR_KVY", Str, 10}},
    {{"SOR_OTV", Dbl}},
    {{"SOR_INP", Boo}, No},
    {{"SOR_OUT", Boo}, No},
    {{"SOR_UPV", Boo}, No},
    {{"SOR_ALI", Str, 15}},
};
// Position 21 is SOR_EAN, counted from SOR_KAV at 0, so a field added or removed before it means
// changing this number too. The unique card code holds for generated rows because CardSerial
// numbers them by row: row 0 becomes card 000001, row 1 card 000002.
const ff::IndexDescriptor kAssortmentIndexes[] = {
    {"KAV", "dle karty", {0}, kUnique},
    {"NAC", "dle názvu", {1}},
    {"EAN", "dle EAN", {21}},
};

// The 37 stored definitions of the customer component.
const SampleField kCustomers[] = {
    {{"EXT_KOD", Str, 7, kRequired}, CustomerSerial},
    {{"EXT_CIS", I16}, Small},
    {{"EXT_POB", Str, 4}, StoreCode},
    {{"EXT_ICO", Str, 8}, Ico},
    {{"EXT_ALI", Str, 40}},
    {{"EXT_DIC", Str, 15}, Dic},
    {{"EXT_NAC", Str, 40}, FirmName},
    {{"EXT_ULI", Str, 40}, Street},
    {{"EXT_MES", Str, 40}, City},
    {{"EXT_PSC", Str, 6}, Zip},
    {{"EXT_UCE", Str, 40}, Account},
    {{"EXT_BAN", Str, 40}, Bank},
    {{"EXT_TEL", Str, 40}, Phone},
    {{"EXT_FAX", Str, 40}},
    {{"EXT_EML", Str, 40}, Email},
    {{"EXT_MOB", Str, 40}, Phone},
    {{"EXT_WWW", Str, 40}, Web},
    {{"EXT_POR", Dat}, Date},
    {{"EXT_AKT", Dat}, Date},
    {{"EXT_VLA", Str, 2}},
    {{"EXT_POZ", Str, 255}, Note},
    {{"EXT_TYP", Str, 3}},
    {{"EXT_SPL", Dbl}, Small},
    {{"EXT_CEN", Str, 1}, PriceList},
    {{"EXT_TY1", Str, 3}},
    {{"EXT_TY2", Str, 3}},
    {{"EXT_FUH", Str, 1}},
    {{"EXT_FDO", Str, 1}},
    {{"EXT_OLD", Str, 1}},
    {{"EXT_KO1", Str, 30}, Person},
    {{"EXT_KO2", Str, 30}},
    {{"EXT_UVM", Dbl}, Amount},
    {{"EXT_DLU", Dbl}},
    {{"EXT_SLE", Dbl}, Percent},
    {{"EXT_KAL", Str, 1}},
    {{"EXT_STR", Str, 4}, StoreCode},
    {{"EXT_CEP", Str, 1}, PriceList},
};
// EXT_NAC is field 6 and EXT_ICO field 3. The code alone is unique, which CustomerSerial satisfies
// by counting rows; the name and EXT_ICO indexes accept repeated values.
const ff::IndexDescriptor kCustomerIndexes[] = {
    {"KOD", "dle kódu", {0}, kUnique},
    {"NAC", "dle názvu", {6}},
    {"ICO", "dle IČO", {3}},
};

// The 28 persistent fields of the branch component, in their order.
const SampleField kBranches[] = {
    {{"POS_HLA", Str, 7}, Customer},
    {{"POS_KOD", Str, 3}, Branch},
    {{"POS_FIR", Str, 30}, FirmName},
    {{"POS_ULI", Str, 30}, Street},
    {{"POS_MES", Str, 30}, City},
    {{"POS_PSC", Str, 6}, Zip},
    {{"POS_KO1", Str, 30}, Person},
    {{"POS_TE1", Str, 30}, Phone},
    {{"POS_FA1", Str, 30}},
    {{"POS_EM1", Str, 40}, Email},
    {{"POS_REF", Str, 2}, Initials},
    {{"POS_POC", Dat}, Date},
    {{"POS_ZME", Dat}, Date},
    {{"POS_UVM", Dbl}, Amount},
    {{"POS_SPL", Dbl}, Small},
    {{"POS_CEN", Str, 1}, PriceList},
    {{"POS_TY1", Str, 3}},
    {{"POS_TY2", Str, 3}},
    {{"POS_FUH", Str, 1}},
    {{"POS_FDO", Str, 1}},
    {{"POS_OLD", Str, 1}},
    {{"POS_POB", Str, 4}, StoreCode},
    {{"POS_DLU", Dbl}},
    {{"POS_STR", Str, 4}, StoreCode},
    {{"POS_CEP", Str, 1}, PriceList},
    {{"POS_ZAK", Str, 15}},
    {{"POS_PO1", Str, 15}},
    {{"POS_SML", Str, 15}},
};
// The pair of customer and branch must be unique, and this depends on the row count. With n = 1000
// there are 100 customers and 200 branch rows, so row 199 is the second branch of the last
// customer. A row 200 would return to the first customer's branch 001 and break the key.
// Volume::Branches keeps exactly two rows per customer.
const ff::IndexDescriptor kBranchIndexes[] = {
    {"KOD", " dle odb,pob", {0, 1}, kUnique},
    {"FIR", "dle názvu", {2}},
};

// ---- Store documents -------------------------------------------------------

const SampleField kTallies[] = {
    {{"HLA_DAT", Dat}, Date},       {{"HLA_DO1", Str, 10}, DocSerial}, {{"HLA_POK", Str, 4}, Small},
    {{"HLA_KDO", Str, 30}, Person}, {{"HLA_TRZ", Dbl}, Amount},        {{"HLA_ZAK", Dbl}, Amount},
    {{"HLA_DPH", Dbl}, Amount},     {{"HLA_EDT", Boo}, No},            {{"HLA_PRN", Boo}, Flag},
};
// This table cannot use kDocumentIndexes, since its fields 3 and 4 are HLA_KDO and HLA_TRZ, not
// customer and branch. The document number at 1 is unique because DocSerial counts rows.
const ff::IndexDescriptor kTallyIndexes[] = {
    {"DO1", "dle dokladu", {1}, kUnique},
    {"DAT", " dle data", {0}},
};

// Loans and returns share one layout.
const SampleField kLoans[] = {
    {{"HLA_DAT", Dat}, Date},         {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},           {{"HLA_ODB", Str, 7}, Customer},
    {{"HLA_ODP", Str, 3}, Branch},    {{"HLA_NAC", Str, 30}, FirmName},
    {{"HLA_KDO", Str, 30}, Person},   {{"HLA_EXP", Dat}, Date},
    {{"HLA_CEN", Str, 1}, PriceList}, {{"HLA_EDT", Boo}, No},
    {{"HLA_PRN", Boo}, Flag},         {{"HLA_REF", Str, 2}, Initials},
};
// Rental invoices and internal rental invoices share one layout.
const SampleField kRentalInvoices[] = {
    {{"HLA_DAT", Dat}, Date},         {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},           {{"HLA_ODB", Str, 7}, Customer},
    {{"HLA_ODP", Str, 3}, Branch},    {{"HLA_NAC", Str, 30}, FirmName},
    {{"HLA_DZP", Dat}, Date},         {{"HLA_DSP", Dat}, Date},
    {{"HLA_OBD", Dat}, Date},         {{"HLA_OBK", Dat}, Date},
    {{"HLA_Z00", Dbl}},               {{"HLA_Z05", Dbl}, Amount},
    {{"HLA_Z22", Dbl}, Amount},       {{"HLA_D05", Dbl}, Amount},
    {{"HLA_D22", Dbl}, Amount},       {{"HLA_UHR", Dbl}, Amount},
    {{"HLA_CEN", Str, 1}, PriceList}, {{"HLA_EDT", Boo}, No},
    {{"HLA_PRN", Boo}, Flag},         {{"HLA_REF", Str, 2}, Initials},
};
// The first eight fields match kRentalInvoices, so kDocumentIndexes fits here as well. After them
// the positions part: without HLA_OBD and HLA_OBK, HLA_Z00 is field 8 here and field 10 there. The
// generated amounts are drawn field by field, so HLA_UHR is not the sum of the others.
const SampleField kFreeInvoices[] = {
    {{"HLA_DAT", Dat}, Date},      {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},        {{"HLA_ODB", Str, 7}, Customer},
    {{"HLA_ODP", Str, 3}, Branch}, {{"HLA_NAC", Str, 30}, FirmName},
    {{"HLA_DZP", Dat}, Date},      {{"HLA_DSP", Dat}, Date},
    {{"HLA_Z00", Dbl}},            {{"HLA_Z05", Dbl}, Amount},
    {{"HLA_Z22", Dbl}, Amount},    {{"HLA_D05", Dbl}, Amount},
    {{"HLA_D22", Dbl}, Amount},    {{"HLA_UHR", Dbl}, Amount},
    {{"HLA_TXT", Str, 60}, Note},  {{"HLA_EDT", Boo}, No},
    {{"HLA_PRN", Boo}, Flag},      {{"HLA_REF", Str, 2}, Initials},
};
// Loans, returns and the three invoice tables: date 0, number 1, customer 3, 4.
const ff::IndexDescriptor kDocumentIndexes[] = {
    {"DO1", "dle dokladu", {1}, kUnique},
    {"DAT", " dle data", {0}},
    {"ODB", " dle odberatele", {3, 4}},
};

// With no second document number, customer and branch move up to positions 2 and 3, which is why
// offers have an index list of their own. The row's customer supplies code and name alike, so
// NAH_ODB and NAH_NAC belong together.
const SampleField kOfferHeaders[] = {
    {{"NAH_DAT", Dat}, Date},         {{"NAH_DO1", Str, 10}, DocSerial},
    {{"NAH_ODB", Str, 7}, Customer},  {{"NAH_ODP", Str, 3}, Branch},
    {{"NAH_NAC", Str, 30}, FirmName}, {{"NAH_KDO", Str, 30}, Person},
    {{"NAH_PLA", Dat}, Date},         {{"NAH_CEN", Str, 1}, PriceList},
    {{"NAH_SLE", Dbl}, Percent},      {{"NAH_EDT", Boo}, No},
    {{"NAH_PRN", Boo}, Flag},         {{"NAH_POZ", Str, 60}, Note},
};
// Customer and branch are fields 2 and 3 here, one less than in kDocumentIndexes. The unique
// number is what the item rows refer to by NAP_DO1.
const ff::IndexDescriptor kOfferHeaderIndexes[] = {
    {"DO1", "dle dokladu", {1}, kUnique},
    {"DAT", " dle data", {0}},
    {"ODB", " dle odberatele", {2, 3}},
};
// Eleven fields: document 0, card 1, quantity 5.
const SampleField kOfferItems[] = {
    {{"NAP_DO1", Str, 10}, DocRef},   {{"NAP_KAV", Str, 6}, Card},
    {{"NAP_NAC", Str, 30}, ItemName}, {{"NAP_MJE", Str, 2}, Unit},
    {{"NAP_PC1", Dbl}, Price},        {{"NAP_KUS", Dbl}, Quantity},
    {{"NAP_DAN", Dbl}, VatRate},      {{"NAP_CEN", Str, 1}, PriceList},
    {{"NAP_RAD", I16}, LineNo},       {{"NAP_SKL", Boo}, Flag},
    {{"NAP_POZ", Str, 30}, Note},
};
// No index is unique, as ten item rows share a document number and may draw the same card twice.
// Headers and items agree because both table names begin with N: with n = 1000, the 1000 items
// refer to N030000001 to N030000100, which are exactly the 100 headers.
const ff::IndexDescriptor kOfferItemIndexes[] = {
    {"DO1", "dle dokladu", {0}},
    {"DOK", " dle dokladu,karty", {0, 1}},
    {"KAV", "dle karty", {1}},
};

// Seven fields: customer 0, branch 1, card 2.
const SampleField kRentalStock[] = {
    {{"SKL_ODB", Str, 7}, Customer},  {{"SKL_ODP", Str, 3}, Branch}, {{"SKL_KAV", Str, 6}, Card},
    {{"SKL_NAC", Str, 30}, ItemName}, {{"SKL_STA", Dbl}, Quantity},  {{"SKL_PC1", Dbl}, Price},
    {{"SKL_DAT", Dat}, Date},
};
// The triple of customer, branch and card is not declared unique. With n = 1000 and 100 customers,
// rows 0 and 200 both fall on the first customer's branch 001, and nothing stops them from drawing
// the same card.
const ff::IndexDescriptor kRentalStockIndexes[] = {
    {"ODB", " dle odb,odp,kav", {0, 1, 2}},
    {"KAV", "dle karty", {2}},
};
// Ten fields: customer 5, branch 6, card 7.
const SampleField kRentalJournal[] = {
    {{"ZAP_DAT", Dat}, Date},         {{"ZAP_DO1", Str, 10}, DocRef},
    {{"ZAP_TYP", Str, 1}, Kind},      {{"ZAP_KUS", Dbl}, Quantity},
    {{"ZAP_PC1", Dbl}, Price},        {{"ZAP_ODB", Str, 7}, Customer},
    {{"ZAP_ODP", Str, 3}, Branch},    {{"ZAP_KAV", Str, 6}, Card},
    {{"ZAP_NAC", Str, 30}, ItemName}, {{"ZAP_KDO", Str, 30}, Person},
};
// ODB covers the same three columns as in the rental stock, but at positions 5, 6 and 7. DO1 is
// not unique, because DocRef gives ten successive rows the same number.
const ff::IndexDescriptor kRentalJournalIndexes[] = {
    {"DAT", " dle data", {0}},
    {"DO1", "dle dokladu", {1}},
    {"ODB", " dle odb,odp,kav", {5, 6, 7}},
};
// Unlike the rental journal, this one has no customer or branch fields, so the card moves up to
// position 3 and there is no index by customer. The card code and the name next to it come from
// the same drawn card.
const SampleField kDepJournal[] = {
    {{"DEN_DAT", Dat}, Date},    {{"DEN_DO1", Str, 10}, DocRef},   {{"DEN_TYP", Str, 1}, Kind},
    {{"DEN_KAV", Str, 6}, Card}, {{"DEN_NAC", Str, 30}, ItemName}, {{"DEN_KUS", Dbl}, Quantity},
    {{"DEN_PC1", Dbl}, Price},   {{"DEN_KDO", Str, 30}, Person},
};
// KAV points at field 3, the card. All three indexes allow repeats: ten rows share a document
// number, and a card or a day may come up many times.
const ff::IndexDescriptor kDepJournalIndexes[] = {
    {"DAT", " dle data", {0}},
    {"DO1", "dle dokladu", {1}},
    {"KAV", "dle karty", {3}},
};

// The firm name stands at position 4.
const SampleField kSuppliers[] = {
    {{"DOD_KOD", Str, 7, kRequired}, CustomerSerial},
    {{"DOD_ICO", Str, 8}, Ico},
    {{"DOD_DIC", Str, 15}, Dic},
    {{"DOD_ALI", Str, 20}},
    {{"DOD_FIR", Str, 40}, FirmName},
    {{"DOD_ULI", Str, 40}, Street},
    {{"DOD_MES", Str, 40}, City},
    {{"DOD_PSC", Str, 6}, Zip},
    {{"DOD_TEL", Str, 30}, Phone},
    {{"DOD_EML", Str, 40}, Email},
};
// EXT_ICO's counterpart sits at position 1 here, against 3 in the customer table. The codes are
// numbered by row as customers are, so supplier 0000001 gets the same generated name, address and
// DOD_ICO value as customer 0000001.
const ff::IndexDescriptor kSupplierIndexes[] = {
    {"KOD", "dle kódu", {0}, kUnique},
    {"ICO", "dle IČO", {1}},
};

// PRH_DAT is required, so it needs a Fill that returns a value; with Fill::None the generated row
// would carry a null there. The last three fields bear the prefix HLA_ and not PRH_, and code that
// looks them up by name has to use that spelling.
const SampleField kRepricingHeaders[] = {
    {{"PRH_DAT", Dat, 0, kRequired}, Date}, {{"PRH_DO1", Str, 10}, DocSerial},
    {{"PRH_DO2", Str, 10}},                 {{"PRH_POB", Str, 4}, StoreCode},
    {{"PRH_POP", Str, 40}, Note},           {{"PRH_ZNC", Dbl}, Amount},
    {{"PRH_ZPC", Dbl}, Amount},             {{"HLA_REF", Str, 2}, Initials},
    {{"HLA_EDT", Boo}, No},                 {{"HLA_PRN", Boo}, Flag},
};
// The unique DO1 rests on DocSerial, which gives row 0 the number P030000001 and row 1 the number
// P030000002.
const ff::IndexDescriptor kRepricingHeaderIndexes[] = {
    {"DAT", " dle data", {0}},
    {"DO1", "dle do1", {1}, kUnique},
};
// Without the price fields 6 and 7, the name and PRP_EDT, which the chain adds.
const SampleField kRepricingItems[] = {
    {{"PRP_DO1", Str, 10}, DocRef},         {{"PRP_KAV", Str, 6}, Card},
    {{"PRP_IND", Str, 4}},                  {{"PRP_OPE", Str, 3}, Initials},
    {{"PRP_RAD", Dbl}, LineNo},             {{"PRP_KUS", Dbl}, Quantity},
    {{"PRP_ZNC", Dbl}, Price},              {{"PRP_ZPC", Dbl}, Price},
    {{"PRP_DPH", Dbl}, VatRate},            {{"PRP_NCS", Dbl}, Price},
    {{"PRP_NCN", Dbl}, Price},              {{"PRP_PS1", Dbl}, Price},
    {{"PRP_PS2", Dbl}, Price},              {{"PRP_PS3", Dbl}, Price},
    {{"PRP_PS4", Dbl}, Price},              {{"PRP_PS5", Dbl}, Price},
    {{"PRP_PC1", Dbl}, Price},              {{"PRP_PC2", Dbl}, Price},
    {{"PRP_PC3", Dbl}, Price},              {{"PRP_PC4", Dbl}, Price},
    {{"PRP_PC5", Dbl}, Price},              {{"PRP_REF", Str, 2}, Initials},
    {{"PRP_KDY", Str, 5}},                  {{"PRP_PRN", Boo}, No},
    {{"PRP_DAT", Dat, 0, kRequired}, Date},
};
// The order in braces is the sort order, not the field order: KAV sorts by card, then PRP_IND,
// then document. PRP_IND is empty in generated rows, so among them the document decides next after
// the card.
const ff::IndexDescriptor kRepricingItemIndexes[] = {
    {"DO1", "dle dokladu", {0}},
    {"KAV", " dle karty a dokladu", {1, 2, 0}},
};

// ---- Another store's own copies of the tables the chain creates as 0001 ----
// In the layout the chain gives its 0001 tables, since it extends them alike.

const SampleField kIssues[] = {
    {{"HLA_DAT", Dat, 0, kRequired}, Date}, {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},                 {{"HLA_ODB", Str, 7}, Customer},
    {{"HLA_ODP", Str, 3}, Branch},          {{"HLA_NAC", Str, 30}, FirmName},
    {{"HLA_SPZ", Str, 20}},                 {{"HLA_DRV", Str, 20}, Person},
    {{"HLA_DVS", Dat}, Date},               {{"HLA_EDT", Boo}, No},
    {{"HLA_PRN", Boo}, Flag},               {{"HLA_REF", Str, 2}, Initials},
    {{"HLA_TSK", Boo}, No},                 {{"HLA_CEN", Str, 1}, PriceList},
    {{"HLA_DO3", Str, 10}},                 {{"HLA_MAN", Boo}, No},
};
// The numbers follow kIssues: document 1, firm name 5, date 0, customer and branch 3 and 4, second
// document 2. HLA_DO2 stays empty in generated rows, so DO2 has to accept equal keys.
const ff::IndexDescriptor kIssueIndexes[] = {
    {"DO1", "dle dokladu", {1}, kUnique}, {"NAC", "dle nazvu", {5}}, {"DAT", "dle data", {0}},
    {"ODB", " dle odber", {3, 4}},        {"DO2", "dle do2", {2}},
};

// Three document numbers stand ahead of the customer, which puts HLA_ODB at 4 and not at 3 as in
// the issues. HLA_DOK and HLA_DON are filled from the same customer as HLA_ODB and HLA_NAC, so in
// generated rows the two pairs are equal.
const SampleField kOrderHeaders[] = {
    {{"HLA_DAT", Dat, 0, kRequired}, Date}, {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},                 {{"HLA_DO3", Str, 10}},
    {{"HLA_ODB", Str, 7}, Customer},        {{"HLA_ODP", Str, 3}, Branch},
    {{"HLA_NAC", Str, 30}, FirmName},       {{"HLA_DOK", Str, 7}, Customer},
    {{"HLA_DON", Str, 30}, FirmName},       {{"HLA_CUH", Dbl}, Amount},
    {{"HLA_FHV", Dbl}},                     {{"HLA_PCA", Dbl}, Amount},
    {{"HLA_NCA", Dbl}, Amount},             {{"HLA_DVS", Dat}, Date},
    {{"HLA_DZP", Dat}, Date},               {{"HLA_DSP", Dat}, Date},
    {{"HLA_Z00", Dbl}},                     {{"HLA_Z05", Dbl}, Amount},
    {{"HLA_Z22", Dbl}, Amount},             {{"HLA_D05", Dbl}, Amount},
    {{"HLA_D22", Dbl}, Amount},             {{"HLA_PLA", Boo}, No},
    {{"HLA_EDT", Boo}, No},                 {{"HLA_PRN", Boo}, Flag},
    {{"HLA_REF", Str, 2}, Initials},        {{"HLA_TSK", Boo}, No},
    {{"HLA_CEN", Str, 1}, PriceList},       {{"HLA_STA", Str, 2}, Kind},
};
// Together the eight indexes cover the first nine fields in order, with customer and branch, 4 and
// 5, joined in ODB. Any field inserted among those nine would require renumbering what follows it.
// Just the document number at 1 is unique.
const ff::IndexDescriptor kOrderHeaderIndexes[] = {
    {"DAT", "dle hla_dat", {0}}, {"DO1", "dle hla_do1", {1}, kUnique}, {"DO2", "dle hla_do2", {2}},
    {"DO3", "dle hla_do3", {3}}, {"ODB", " dle odb+odp", {4, 5}},      {"NAC", "dle hla_nac", {6}},
    {"DOK", "dle hla_dok", {7}}, {"DON", "dle hla_don", {8}},
};

// BLO_DO1 finds its header because both table names begin with O. With n = 5000 there are 50
// headers and 500 items, and the last ten items, rows 490 to 499, refer to O030000050. BLO_IND,
// BLO_VYD, BLO_SKL, BLO_DOK and BLO_DON have no Fill and stay empty.
const SampleField kOrderItems[] = {
    {{"BLO_DO1", Str, 10}, DocRef},   {{"BLO_KAV", Str, 6}, Card},
    {{"BLO_IND", Str, 3}},            {{"BLO_NAC", Str, 30}, ItemName},
    {{"BLO_PC1", Dbl}, Price},        {{"BLO_DAN", Dbl}, VatRate},
    {{"BLO_KUS", Dbl}, Quantity},     {{"BLO_VYD", Dbl}},
    {{"BLO_NC1", Dbl}, Price},        {{"BLO_SKL", Str, 1}},
    {{"BLO_OBK", Str, 7}, Customer},  {{"BLO_OBP", Str, 3}, Branch},
    {{"BLO_OBN", Str, 30}, FirmName}, {{"BLO_DOK", Str, 7}},
    {{"BLO_DON", Str, 30}},
};
// DOK here means document and then card, fields 0 and 1, whereas the index of that name on the
// order headers is on field 7.
const ff::IndexDescriptor kOrderItemIndexes[] = {
    {"DO1", "dle blo_do1", {0}},
    {"KAV", "dle blo_kav", {1}},
    {"DOK", " dle odber", {0, 1}},
};

// BLO_RAD is required yet has no Fill: it is an AutoInc field, which RowMaker leaves out of the
// row so that the engine numbers it. BLO_ODB holds a firm name of up to 30 characters here, not a
// seven-character customer code as HLA_ODB does.
const SampleField kReservationItems[] = {
    {{"BLO_RAD", Auto, 0, kRequired}}, {{"BLO_DOK", Str, 10}, DocRef},
    {{"BLO_KAV", Str, 6}, Card},       {{"BLO_NAC", Str, 30}, ItemName},
    {{"BLO_ODB", Str, 30}, FirmName},  {{"BLO_KUS", Dbl}, Quantity},
    {{"BLO_PC1", Dbl}, Price},
};
// Positions count the AutoInc field at 0, so the document is 1 and the card 2, even though they
// are the first and second values that Make returns.
const ff::IndexDescriptor kReservationItemIndexes[] = {
    {"DO1", "dle dokladu", {1}},
    {"KAV", "dle karty", {2}},
    {"DOK", " dle dokladu,karty", {1, 2}},
};

// The first eight fields match kLoans, but the layouts part after HLA_EXP. HLA_TSK is a 16-bit
// integer here and a Boolean in the issues and order headers, so these layouts cannot be merged
// without changing a column's type.
const SampleField kDamageReports[] = {
    {{"HLA_DAT", Dat, 0, kRequired}, Date}, {{"HLA_DO1", Str, 10}, DocSerial},
    {{"HLA_DO2", Str, 10}},                 {{"HLA_ODB", Str, 7}, Customer},
    {{"HLA_ODP", Str, 3}, Branch},          {{"HLA_NAC", Str, 30}, FirmName},
    {{"HLA_KDO", Str, 30}, Person},         {{"HLA_EXP", Dat}, Date},
    {{"HLA_EDT", Boo}, No},                 {{"HLA_PRN", Boo}, Flag},
    {{"HLA_REF", Str, 2}, Initials},        {{"HLA_TSK", I16}},
    {{"HLA_CEN", Str, 1}, PriceList},       {{"HLA_SLE", Dbl}, Percent},
};
// ODB is on the customer alone, field 3, where kDocumentIndexes adds the branch at 4. EXP is on
// the date at position 7, and DO2 on a field that generated rows leave empty.
const ff::IndexDescriptor kDamageReportIndexes[] = {
    {"DO1", "dle dokladu", {1}, kUnique}, {"NAC", "dle názvu", {5}},
    {"DAT", " dle data", {0}},            {"ODB", " dle odberatele", {3}},
    {"DO2", " dle zakazky", {2}},         {"EXP", " dle expirace", {7}},
};

// The required key takes a document number, so for this table row 0 gets T030000001, far shorter
// than the 50 characters allowed. The memo TPL_POZ has no size, and Fit treats it like a string.
// TPL_IMG and TPL_BAR receive whole numbers from 1 to 30.
const SampleField kCalendar[] = {
    {{"TPL_KEY", Str, 50, kRequired}, DocSerial}, {{"TPL_STM", DTm}, DateTime},
    {{"TPL_ETM", DTm}, DateTime},                 {{"TPL_POZ", Mem}, Note},
    {{"TPL_HLA", Str, 50}, FirmName},             {{"TPL_IMG", I32}, Small},
    {{"TPL_BAR", I32}, Small},                    {{"TPL_CAP", Boo}, No},
};

// ---- The tables, in writing order -------------------------------------------

using enum Naming;
using V = Volume;

// A Shared entry carries its full table name, the others a three-letter prefix to which TableNames
// adds a store code, so name and naming must change together. Fixed entries need literal rows,
// because RowCount returns 0 for them. CEN0000 and SSK0000 must stay under these names, as
// RowMaker looks them up to get its codes.
const SampleTable kTables[] = {
    {"VLA0000", Shared, kOwner, {}, V::Fixed, kOwnerRows},
    {"ORG0000", Shared, kStores, kStoreIndexes, V::Fixed, kStoreRows},
    {"CIS0001", Shared, kCodeLists, kCodeListIndexes, V::Fixed, kCodeListRows},
    {"URT0000", Shared, kRights, kRightsIndexes, V::Fixed, kRightsRows},
    {"MSG0000", Shared, kMessages, kMessageIndexes, V::Fixed, kMessageRows},
    {"CEN0000", Shared, kPriceLists, kPriceListIndexes, V::Fixed, kPriceListRows},
    {"SSK0000", Shared, kGroups, kGroupIndexes, V::Fixed, kGroupRows},
    {"SLS0000", Shared, kGroupDiscounts, kGroupDiscountIndexes, V::Small},
    {"SLK0000", Shared, kCardDiscounts, kCardDiscountIndexes, V::Small},
    {"SOR", StoreAnd0001, kAssortment, kAssortmentIndexes, V::Large},
    {"EXT0001", Shared, kCustomers, kCustomerIndexes, V::Medium},
    {"EXP", StoreAnd0001, kBranches, kBranchIndexes, V::Branches},
    {"VCT", Store, kTallies, kTallyIndexes, V::Small},
    {"PUJ", Store, kLoans, kDocumentIndexes, V::Medium},
    {"VRA", Store, kLoans, kDocumentIndexes, V::Medium},
    {"FAN", Store, kRentalInvoices, kDocumentIndexes, V::Medium},
    {"FAI", Store, kRentalInvoices, kDocumentIndexes, V::Medium},
    {"FAL", Store, kFreeInvoices, kDocumentIndexes, V::Medium},
    {"NAH", Store, kOfferHeaders, kOfferHeaderIndexes, V::Medium},
    {"NAP", Store, kOfferItems, kOfferItemIndexes, V::Large},
    {"SKP", Store, kRentalStock, kRentalStockIndexes, V::Large},
    {"ZAP", Store, kRentalJournal, kRentalJournalIndexes, V::Large},
    {"DEP", Store, kDepJournal, kDepJournalIndexes, V::Medium},
    {"DOD", Store, kSuppliers, kSupplierIndexes, V::Small},
    {"PRH", Store, kRepricingHeaders, kRepricingHeaderIndexes, V::Small},
    {"PRP", Store, kRepricingItems, kRepricingItemIndexes, V::Medium},
    {"VSP", OtherStore, kIssues, kIssueIndexes, V::Medium},
    {"ODH", OtherStore, kOrderHeaders, kOrderHeaderIndexes, V::Small},
    {"ODP", OtherStore, kOrderItems, kOrderItemIndexes, V::Medium},
    {"PBP", OtherStore, kReservationItems, kReservationItemIndexes, V::Small},
    {"PPH", OtherStore, kDamageReports, kDamageReportIndexes, V::Small},
    {"TPL", OtherStore, kCalendar, {}, V::Small},
};

// Works on its own copy, so the caller's string is unchanged.
std::string Upper(std::string text) {
  // AsciiUpper is applied byte by byte, which suffices since the table names are plain ASCII.
  std::transform(text.begin(), text.end(), text.begin(), ff::AsciiUpper);
  return text;
}

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const SampleTable> Layout4_00() { return kTables; }

// The name must match an entry in full, apart from case: "sor" finds the assortment, but "SOR0001"
// finds nothing because that entry is the bare prefix. Likewise "EXT0001" is found and "EXT" is
// not. The pointer leads into kTables and needs no release.
const SampleTable* FindSampleTable(const std::string& nameOrPrefix) {
  const std::string wanted = Upper(nameOrPrefix);
  for (const SampleTable& layout : kTables)
    if (wanted == layout.name) return &layout;
  // An unknown name is not an error at this level; LiteralCodes, for one, turns the nullptr into
  // an exception.
  return nullptr;
}

// For store 0002, SOR gives SOR0001 and SOR0002, PUJ gives PUJ0002, and VSP gives VSP0002. For
// store 0001 they give SOR0001, PUJ0001 and nothing.
std::vector<std::string> TableNames(const SampleTable& layout, const std::string& store) {
  const std::string prefix = layout.name;
  switch (layout.naming) {
    // The store plays no part, so VLA0000 keeps its name for any sample.
    case Shared:
      return {prefix};
    case Store:
      return {prefix + store};
    case StoreAnd0001:
      // Without this case the list would hold the 0001 name twice, and the same table would be
      // written two times.
      if (store == "0001") return {prefix + store};
      return {prefix + "0001", prefix + store};
    case OtherStore:
      // An empty list is a normal answer, so a caller must not assume a first name.
      if (store == "0001") return {};
      return {prefix + store};
  }
  // Reached only by a value outside the enumeration, since each Naming returns above.
  return {};
}

// Field order carries over unchanged, which the index positions depend on.
ff::DataDictionary BuildDictionary(const SampleTable& layout) {
  // Copying keeps just the FieldDescriptor part of each SampleField and drops its Fill. The copy
  // is needed because a SampleField is larger than its base, so an array of them cannot be read as
  // an array of descriptors.
  const std::vector<ff::FieldDescriptor> fields(layout.fields.begin(), layout.fields.end());
  return ff::DataDictionary::Of(ff::DataDictionary::kDefaultBlockSize, fields, layout.indexes);
}

}  // namespace zelvan::sample
