// The database's letter-case folding as its file format states it: ASCII,
// Latin-1 and Latin Extended-A capitals to their small letters (every
// Czech letter among them), every other character kept. Written here for
// the scripts, beside the engine's own.
#pragma once

#include <string>
#include <string_view>

namespace zelvan::bench {

inline char32_t FoldLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // Latin-1, not the sign ×
  if (c == 0x178) return 0xFF;                               // Ÿ
  // Latin Extended-A pairs each capital with the small letter after it;
  // the capitals sit on even code points, but on odd ones in two runs.
  const bool evenRun = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((evenRun && c % 2 == 0) || (oddRun && c % 2 == 1)) return c + 1;
  return c;
}

// A code point below 0x800 as UTF-8 (every letter FoldLetter changes).
inline void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-8 text folded; bytes that are not a letter of those ranges are kept.
inline std::string FoldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(FoldLetter(lead));
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      AppendUtf8(
          FoldLetter(((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)), out);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zelvan::bench
