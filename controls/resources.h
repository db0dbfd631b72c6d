// The program's own resources: strings by number, bitmaps by name.
#pragma once

#include <QPixmap>
#include <QString>
#include <string_view>

namespace zelvan {

enum class ResString { DataFormatError };

QString LoadResString(ResString id);

// A null pixmap for a name the program carries no bitmap for.
QPixmap LoadResBitmap(std::string_view name);

}  // namespace zelvan
