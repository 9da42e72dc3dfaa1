// Text colours that stay readable on whatever palette the desktop gives the window.
#include "WindowColours.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace uMachinPiRegister {

namespace {

double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

// The role a widget's text is painted on.
QPalette::ColorRole BackgroundRoleOfText(const QWidget* widget)
{
    return widget->backgroundRole() == QPalette::Button || widget->inherits("QAbstractButton") ? QPalette::Button
                                                                                                : widget->backgroundRole();
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= ReadableContrast)
        return wanted;
    // Towards white on a dark background, towards black on a light one, in
    // small steps, so the hue stays recognisable (a blue status stays blue).
    const bool darkBackground = RelativeLuminance(background) < 0.18;
    const QColor target = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    const QColor from = wanted.toRgb();
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(static_cast<float>(from.redF() + (target.redF() - from.redF()) * t),
                                              static_cast<float>(from.greenF() + (target.greenF() - from.greenF()) * t),
                                              static_cast<float>(from.blueF() + (target.blueF() - from.blueF()) * t));
        if (ContrastRatio(mixed, background) >= ReadableContrast)
            return mixed;
    }
    return target;
}

void SetReadableTextColour(QWidget* widget, const QColor& wanted)
{
    QPalette palette = widget->palette();
    // The background as the window has it: a new desktop palette reaches the
    // window before the containers and controls inside it.
    const QPalette& behind = widget->window() != widget ? widget->window()->palette() : palette;
    const QPalette::ColorRole background = BackgroundRoleOfText(widget);
    const QPalette::ColorRole ownText = background == QPalette::Button ? QPalette::ButtonText : QPalette::WindowText;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // Black that does not read gives way to the palette's own text colour:
        // a grey made just light enough would look disabled.
        const QColor paletteText = behind.color(group, ownText);
        const QColor colour =
            wanted.hsvSaturation() == 0 && ContrastRatio(wanted, behind.color(group, background)) < ReadableContrast &&
                    ContrastRatio(paletteText, behind.color(group, background)) >= ReadableContrast
                ? paletteText
                : ReadableOn(wanted, behind.color(group, background));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, colour);
    }
    widget->setPalette(palette);
}

void SetBlackOnWhite(QWidget* widget)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, Qt::black);
    }
    // The disabled look keeps the style's grey text, on the same white base.
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    widget->setPalette(palette);
}

}  // namespace uMachinPiRegister
