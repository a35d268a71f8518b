// The painters of the window's skin, one per bitmap kind. Each returns a finished canvas of the
// bitmap's exact size.
#pragma once

#include <QImage>
#include <string_view>

#include "canvas.h"

namespace maplens::skin {

// Colours shared between bitmaps that meet on screen.
inline constexpr Rgb kNavy{0, 0, 64};
// The strip along the window's bottom edge that the buttons sit on; also the corners of the
// button faces, so that a face blends into the strip.
inline constexpr Rgb kConsole{6, 10, 28};
// The inside of the list box, behind the row bars.
inline constexpr Rgb kListInside{4, 8, 34};

enum class FaceState { Normal, Hover };
enum class ArrowDirection { Down, Up };
enum class ArrowState { Grey, Yellow };

inline constexpr int kButtonWidth = 77;
inline constexpr int kButtonHeight = 27;
inline constexpr int kArrowSize = 24;

Canvas PaintButtonFace(std::string_view label, FaceState state);
Canvas PaintArrowFace(ArrowDirection direction, ArrowState state);
Canvas PaintThumb();
Canvas PaintRowBar();
Canvas PaintSeparator();
// A plain navy panel with a thin grey-blue border.
Canvas PaintPanel(int width, int height);

Canvas PaintBackground();
Canvas PaintIcon();
// The application's icon for the desktop, `size` x `size` pixels with an alpha channel: a
// navy tile with a blue eye, drawn anew for each size.
QImage PaintAppIcon(int size);
Canvas PaintAboutCard();
Canvas PaintStartupPicture();

}  // namespace maplens::skin
