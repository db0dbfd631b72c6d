// Letter-case folding and length of UTF-8 text, as the engine compares it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ff {

// Lower-cases ASCII, Latin-1 and Latin Extended-A letters (every Czech
// letter among them); other bytes are kept as they are.
std::string FoldCase(std::string_view text);

// Number of code points (bytes that do not continue a UTF-8 sequence).
std::size_t Utf8Length(std::string_view text);

}  // namespace ff
