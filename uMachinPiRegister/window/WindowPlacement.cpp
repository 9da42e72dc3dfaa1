// Where the main window opens and how large.
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace uMachinPiRegister {

namespace {

// The room a window manager's frame takes before the window shows and its
// real frame is known: a title bar and thin borders.
constexpr QMargins EstimatedFrame(4, 32, 4, 4);

}  // namespace

QPoint PlaceInside(const QRect& wanted, const QRect& area)
{
    // Moved just enough to lie inside; a window larger than the area keeps its top left there.
    const int x = std::max(area.left(), std::min(wanted.left(), area.right() + 1 - wanted.width()));
    const int y = std::max(area.top(), std::min(wanted.top(), area.bottom() + 1 - wanted.height()));
    return {x, y};
}

QSize ClientSizeWithin(const QSize& layout, const QSize& room)
{
    return layout.boundedTo(room.expandedTo(QSize(1, 1)));
}

WindowFit FitIntoScreen(const QScreen* screen, const QSize& layout)
{
    if (!screen)
        return {layout, LayoutPlace};
    const QRect area = screen->availableGeometry();
    // Offscreen and other frameless platforms draw no frame at all.
    const bool framed = QGuiApplication::platformName() != QLatin1String("offscreen");
    const QMargins frame = framed ? EstimatedFrame : QMargins();
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize client = ClientSizeWithin(layout, room);
    // The frame's top left goes to the layout's place, as move() places it.
    return {client, PlaceInside(QRect(LayoutPlace, client.grownBy(frame)), area)};
}

}  // namespace uMachinPiRegister
