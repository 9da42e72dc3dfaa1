// Text colours that stay readable on whatever palette the desktop gives the window.
#pragma once

#include <QColor>

class QWidget;

namespace uMachinPiRegister {

// The contrast ratio of two colours as WCAG defines it: (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, the lighter over the darker; 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast of text against its background that stays readable.
inline constexpr double ReadableContrast = 4.5;

// `wanted` where it reads on `background`; otherwise the same hue made
// lighter (on a dark background) or darker until it does.
QColor ReadableOn(const QColor& wanted, const QColor& background);

// Sets the enabled text colour of the widget (window, text and button text)
// to `wanted` made readable on the background it paints on (black that does
// not read becomes the palette's own text colour); a disabled control keeps
// the style's grey.
void SetReadableTextColour(QWidget* widget, const QColor& wanted);

// Black text on a white base for a text field or the memo, whatever the
// palette: the layout's black text then always has its contrast.
void SetBlackOnWhite(QWidget* widget);

}  // namespace uMachinPiRegister
