/*
 * Turns row numbers into Czech names, addresses, codes and dates by arithmetic over constant
 * lists, with no stored state. Values that must agree are picked with the same number: a firm's
 * name, e-mail and web address share one surname, a city its zip, an account its bank. Where
 * neighbouring rows should look unrelated, the number goes through the hash first and different
 * parts of the result choose different things. Names that run out of combinations get a numeric
 * suffix.
 */
#include "tools/sample/words.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace zelvan::sample::words {
namespace {

template <typename T, std::size_t N>
const T& Pick(const std::array<T, N>& list, std::uint64_t n) {
  // The index wraps, so any number is valid. A negative signed argument becomes a large unsigned
  // one and still lands inside the list.
  return list[n % N];
}

// The ascii form, without diacritics, goes into e-mail and web addresses.
struct SurnameForms {
  std::string_view male, female, ascii;
};
constexpr std::array<SurnameForms, 12> kSurnames = {{
    {"Novák", "Nováková", "novak"},       {"Svoboda", "Svobodová", "svoboda"},
    {"Novotný", "Novotná", "novotny"},    {"Dvořák", "Dvořáková", "dvorak"},
    {"Černý", "Černá", "cerny"},          {"Procházka", "Procházková", "prochazka"},
    {"Kučera", "Kučerová", "kucera"},     {"Veselý", "Veselá", "vesely"},
    {"Horák", "Horáková", "horak"},       {"Němec", "Němcová", "nemec"},
    {"Marek", "Marková", "marek"},        {"Pokorný", "Pokorná", "pokorny"},
}};
constexpr std::array<std::string_view, 8> kMen = {"Jan",   "Petr",  "Pavel",  "Jiří",
                                                  "Josef", "Tomáš", "Martin", "Karel"};
constexpr std::array<std::string_view, 6> kWomen = {"Jana", "Marie", "Eva",
                                                    "Hana", "Lenka", "Petra"};

// A firm name is a surname set in one of these forms.
struct FirmForm {
  std::string_view before, after;
};
constexpr std::array<FirmForm, 6> kFirmForms = {{
    {"Stavby ", " s.r.o."},
    {"", " a syn, a.s."},
    {"Stavební firma ", ""},
    {"", " - stavebniny"},
    {"Lešení ", " s.r.o."},
    {"Pozemní stavby ", " v.o.s."},
}};

struct Place {
  std::string_view city, zip;
};
constexpr std::array<Place, 12> kPlaces = {{
    {"Praha", "110 00"},          {"Brno", "602 00"},
    {"Ostrava", "702 00"},        {"Plzeň", "301 00"},
    {"Olomouc", "779 00"},        {"Liberec", "460 01"},
    {"České Budějovice", "370 01"}, {"Hradec Králové", "500 02"},
    {"Pardubice", "530 02"},      {"Zlín", "760 01"},
    {"Kladno", "272 01"},         {"Jihlava", "586 01"},
}};
constexpr std::array<std::string_view, 10> kStreets = {
    "Masarykova", "Husova",    "Nádražní", "Palackého", "Školní",
    "Průmyslová", "Komenského", "Zahradní", "Tyršova",  "Jiráskova"};

struct BankName {
  std::string_view code, name;
};
constexpr std::array<BankName, 5> kBanks = {{
    {"0100", "Komerční banka"},
    {"0300", "ČSOB"},
    {"0800", "Česká spořitelna"},
    {"2700", "HVB Bank"},
    {"0600", "GE Money Bank"},
}};

constexpr std::array<std::string_view, 14> kItemKinds = {
    "Lešení rámové",  "Podlaha lešení",   "Zábradlí lešení", "Bednění stěnové",
    "Bednicí deska",  "Nosník H20",       "Stojka stropní",  "Míchačka",
    "Vibrátor",       "Žebřík hliníkový", "Kolečko stavební", "Elektrocentrála",
    "Kotva lešení",   "Spojka trubková"};
constexpr std::array<std::string_view, 10> kItemSizes = {
    "1,0 m", "1,5 m", "2,0 m", "2,5 m", "3,0 m", "4,0 m", "0,6 x 2,7", "1,2 x 2,7", "typ A", "typ B"};

// Repeating "ks" five times in ten weights the choice, so about half of the cards get it.
constexpr std::array<std::string_view, 10> kUnits = {"ks", "ks", "ks", "ks", "ks",
                                                     "m",  "m2", "bm", "kg", "l"};
constexpr std::array<std::string_view, 12> kNotes = {
    "regál A", "regál B12", "po opravě", "nové", "pozor - křehké", "sklad venku",
    "", "", "", "", "", ""};

std::string Join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

// The first letter of a UTF-8 text.
std::string_view FirstLetter(std::string_view text) {
  std::size_t length = 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character. "Černý" starts with C4 8C, so the
  // length grows to 2 and the letter is not cut in half. For an empty text the loop does not run
  // and substr returns an empty view.
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    ++length;
  return text.substr(0, length);
}

std::string_view FirstName(std::int64_t n) {
  const std::uint64_t m = Mix(n);
  // The remainder by 3 decides the gender. Surname hashes the same number and makes the same test,
  // so the two must change together or a woman's first name could meet a man's surname.
  return m % 3 == 0 ? Pick(kWomen, m / 3) : Pick(kMen, m / 3);
}

std::string_view Surname(std::int64_t n) {
  const std::uint64_t m = Mix(n);
  const SurnameForms& s = Pick(kSurnames, m / 7);
  return m % 3 == 0 ? s.female : s.male;
}

const SurnameForms& FirmSurname(std::int64_t customer) {
  // Dividing by the number of forms gives six customers in a row the same surname: 0 to 5 are
  // Novák in the six forms, 6 to 11 Svoboda. FirmName takes the form from the remainder, so name
  // and form run through all 72 pairs.
  return Pick(kSurnames, customer / kFirmForms.size());
}

}  // namespace

// The xor-shifts and the multiplications by odd constants can each be undone modulo 2^64, so
// different inputs never give the same hash. The sum at the start keeps 0 from hashing to 0.
// Unsigned overflow wraps by definition, and the sample's rows depend on these exact constants.
std::uint64_t Mix(std::uint64_t n) {
  n += 0x9E3779B97F4A7C15ull;
  n = (n ^ (n >> 30)) * 0xBF58476D1CE4E5B9ull;
  n = (n ^ (n >> 27)) * 0x94D049BB133111EBull;
  return n ^ (n >> 31);
}

// Expects a number that is not negative. With width 6 the limit is 1000000: 42 is padded to
// "000042", and 1000042 gives block 100000, letter 0 and so "A00042". The 26 letters keep the
// codes of width 6 distinct for numbers below 3600000.
std::string Code(std::int64_t n, int width) {
  std::int64_t limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  if (n < limit) {
    const std::string digits = std::to_string(n);
    return std::string(width - digits.size(), '0') + digits;
  }
  const std::int64_t block = limit / 10;  // numbers per leading letter
  const std::int64_t letter = n / block - 10;
  // Adding the block before the conversion and dropping the first digit keeps the leading zeros:
  // 42 + 100000 gives "100042", then "00042".
  return static_cast<char>('A' + letter % 26) + std::to_string(n % block + block).substr(1);
}

std::string ItemName(std::int64_t card) {
  const std::int64_t kinds = kItemKinds.size(), sizes = kItemSizes.size();
  std::string name = Join(Pick(kItemKinds, card), " ", Pick(kItemSizes, card / kinds));
  // 14 kinds in 10 sizes name 140 cards. Card 140 would read like card 0 again, so it gets " /1".
  if (card >= kinds * sizes) name += " /" + std::to_string(card / (kinds * sizes));
  return name;
}

std::string FirmName(std::int64_t customer) {
  const FirmForm& form = Pick(kFirmForms, customer);
  std::string name = Join(form.before, FirmSurname(customer).male, form.after);
  const std::int64_t cycle = kFirmForms.size() * kSurnames.size();
  // The 72 pairs of surname and form then repeat: customer 75 has form 3 and surname 0, which
  // gives "Novák - stavebniny 1".
  if (customer >= cycle) name += " " + std::to_string(customer / cycle);
  return name;
}

std::string Person(std::int64_t n) { return Join(FirstName(n), " ", Surname(n)); }

std::string Initials(std::int64_t n) {
  return Join(FirstLetter(FirstName(n)), FirstLetter(Surname(n)));
}

std::string Street(std::int64_t customer) {
  // Three customers in a row share a street, with house numbers from 1 to 200. The temporary
  // number string lives until Join has copied it.
  return Join(Pick(kStreets, customer / 3), " ", std::to_string(customer % 200 + 1));
}

std::string City(std::int64_t customer) { return std::string(Pick(kPlaces, customer).city); }
std::string Zip(std::int64_t customer) { return std::string(Pick(kPlaces, customer).zip); }

std::string Phone(std::int64_t n) {
  const std::uint64_t m = Mix(n);
  char text[24];
  // The three groups take separate parts of the hash, so they vary independently. The first lies
  // between 600 and 799, and the 16 characters with their terminator fit the buffer.
  std::snprintf(text, sizeof text, "+420 %03u %03u %03u", unsigned(600 + m % 200),
                unsigned(m / 200 % 1000), unsigned(m / 200000 % 1000));
  return text;
}

std::string Email(std::int64_t customer) {
  // Surnames repeat among customers, so the customer number keeps the addresses apart: customer 7
  // becomes svoboda7. Web builds the same host name.
  return Join("info@", FirmSurname(customer).ascii, std::to_string(customer) + ".cz");
}

std::string Web(std::int64_t customer) {
  return Join("www.", FirmSurname(customer).ascii, std::to_string(customer) + ".cz");
}

std::string Ico(std::int64_t customer) {
  // The result has eight digits, from 10000000 to 99999998. As 7919 shares no factor with
  // 89999999, customers below that modulus get different numbers; customer 0 reads 10012345.
  return std::to_string(10000000 + (customer * 7919 + 12345) % 89999999);
}

std::string Account(std::int64_t customer) {
  // The number before the slash lies between 100000 and 9999998. The bank is picked by the plain
  // customer number, not the hash, because Bank picks the name that way.
  return std::to_string(100000 + Mix(customer) % 9899999) + "/" +
         std::string(Pick(kBanks, customer).code);
}

std::string Bank(std::int64_t customer) { return std::string(Pick(kBanks, customer).name); }

std::string Unit(std::int64_t card) { return std::string(Pick(kUnits, Mix(card))); }

std::string Ean(std::int64_t card) {
  // The remainder keeps Code within nine plain digits. A leading letter would break both the
  // length and the digit sum below.
  std::string code = "859" + Code(card % 1000000000, 9);
  int sum = 0;
  // Weights alternate 1 and 3 from the left. For card 0 the digits 859000000000 sum to 8 + 15 + 9
  // = 32, so the check digit is 8. The outer remainder in the return turns 10 into 0 when the sum
  // is a multiple of ten.
  for (std::size_t i = 0; i < code.size(); ++i) sum += (code[i] - '0') * (i % 2 ? 3 : 1);
  return code + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string Note(std::int64_t n) { return std::string(Pick(kNotes, Mix(n))); }

std::string IsoDate(std::int64_t day) {
  using namespace std::chrono;
  // 2003 and the leap year 2004 have 365 + 366 = 731 days: day 730 is 2004-12-31 and day 731 is
  // 2003-01-01 again. Adding to sys_days leaves month lengths to the calendar.
  const year_month_day date{sys_days{year{2003} / January / 1} + days{day % 731}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                unsigned(date.day()));
  return text;
}

}  // namespace zelvan::sample::words
