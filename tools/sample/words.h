// Czech names, places and codes for sample rows. Every function is a pure
// function of its number, so the same customer or card always reads alike.
#pragma once

#include <cstdint>
#include <string>

namespace zelvan::sample::words {

// A well-mixed 64-bit hash of `n` (the sample's only source of variety).
std::uint64_t Mix(std::uint64_t n);

// `n` as `width` digits; numbers that do not fit get a leading letter
// ("A00000" follows "999999" for width 6), so codes stay unique and short.
std::string Code(std::int64_t n, int width);

std::string ItemName(std::int64_t card);
std::string FirmName(std::int64_t customer);
std::string Person(std::int64_t n);
std::string Initials(std::int64_t n);  // of Person(n)
std::string Street(std::int64_t customer);
std::string City(std::int64_t customer);
std::string Zip(std::int64_t customer);  // of City(customer)
std::string Phone(std::int64_t n);
std::string Email(std::int64_t customer);
std::string Web(std::int64_t customer);
std::string Ico(std::int64_t customer);
std::string Account(std::int64_t customer);
std::string Bank(std::int64_t customer);  // of Account(customer)
std::string Unit(std::int64_t card);
std::string Ean(std::int64_t card);
std::string Note(std::int64_t n);  // empty for most rows
// "YYYY-MM-DD", `day` days after 1 January 2003 (modulo two years).
std::string IsoDate(std::int64_t day);

}  // namespace zelvan::sample::words
