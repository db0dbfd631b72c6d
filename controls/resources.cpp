/*
 * Finds built-in strings and bitmaps by linear search through constant tables. An id or name
 * without an entry yields a null QString or QPixmap.
 */
#include "controls/resources.h"

#include <utility>

namespace zelvan {
namespace {

// The texts are decoded with fromUtf8, so they must be stored here as UTF-8.
constexpr std::pair<ResString, const char*> kStrings[] = {
    {ResString::DataFormatError, " Chybný formát dat "},
};

// The side button of an entry: three dots.
const char* const kEditBtn[] = {
    "8 2 2 1",
    "  c None",
    "# c #000000",
    "## ## ##",
    "## ## ##",
};

constexpr std::pair<std::string_view, const char* const*> kBitmaps[] = {
    {"EditBtn", kEditBtn},
};

}  // namespace

QString LoadResString(ResString id) {
  for (const auto& [key, text] : kStrings)
    if (key == id) return QString::fromUtf8(text);
  return {};
}

QPixmap LoadResBitmap(std::string_view name) {
  for (const auto& [key, xpm] : kBitmaps)
    if (key == name) return QPixmap(xpm);
  return {};
}

}  // namespace zelvan
