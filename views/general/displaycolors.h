// The colours, fonts and pen tricks of the general editor's time line and
// ruler. Colours are written as Windows values (red in the low byte) where
// the drawing rules name them that way, and converted here, once, for Qt.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <cstdint>

// A Windows colour value (0x00BBGGRR) as a Qt colour.
QColor kvWinColor(uint32_t value);

namespace DisplayColors {
constexpr uint32_t SelectedRowBackground = 0x00EAE0E0;
constexpr uint32_t SelectedRowOutline = 0x00808080;  // gray
constexpr uint32_t RowBackground = 0x00FFFFFF;
constexpr uint32_t RowOutline = 0x00EAE0E0;
constexpr uint32_t TimeSelection = 0x0080FFFF;
constexpr uint32_t MeasureLine = 0x00C0C0C0;  // silver
constexpr uint32_t Olive = 0x00008080;
constexpr uint32_t Yellow = 0x0000FFFF;
constexpr uint32_t Maroon = 0x00000080;

// Panel colours of the composition modes cmReplace .. cmOff (index 1 .. 4).
QColor ModeColor(int mode);
}  // namespace DisplayColors

// The brush of the selected time range on the selected row: an 8 by 8
// checkerboard of single olive and yellow pixels.
const QBrush& kvSelectionPatternBrush();

// "Small Fonts" of the given pixel height (the drawing operations' text,
// the ruler's numbers); the family falls back to a small sans font.
QFont kvSmallFont(int pixelHeight);
