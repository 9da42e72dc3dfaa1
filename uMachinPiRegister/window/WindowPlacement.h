// Where the main window opens and how large: the layout's place and size,
// kept inside the screen's free area.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace uMachinPiRegister {

// The window's place in its layout; its client size is the layout's.
inline constexpr QPoint LayoutPlace(837, 110);

// The client size of a window whose layout wants `layout` on a screen area
// with room `room` for its client area (the area less the frame): the
// layout where it fits, else as large as the room allows.
QSize ClientSizeWithin(const QSize& layout, const QSize& room);

// Where a window of `wanted`'s size opens: at wanted's top left where it fits
// in the area, otherwise moved just enough to lie inside it, or to the area's
// top left when it is larger than the area.
QPoint PlaceInside(const QRect& wanted, const QRect& area);

// The window's client size and the place of its frame's top left on `screen`
// (none: the layout's place) for a layout wanting the client size `layout`.
struct WindowFit {
    QSize client;
    QPoint place;
};
WindowFit FitIntoScreen(const QScreen* screen, const QSize& layout);

}  // namespace uMachinPiRegister
