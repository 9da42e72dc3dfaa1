// What screen readers see of the window beyond Qt's own: the frame, and the status labels.
#pragma once

class QLabel;
class QString;
class QWidget;
struct QMetaObject;

namespace uMachinPiRegister {

// Makes widgets of the main window's class (`mainWindow`, its meta-object) a
// frame to assistive technology, and each label marked as a status a status
// bar named by its text.
void InstallWindowAccessible(const QMetaObject& mainWindow);

// A label whose text says how things stand: a screen reader hears it as a status.
void MarkAsStatus(QLabel* label);

// Has a screen reader speak `text` now, wherever the focus is: Qt's
// announcement where Qt has it; before Qt 6.8 a notification of `window`'s
// that shows for a moment (AT-SPI speaks a notification that shows) and, on
// Windows, a notification event of UI Automation.  Nothing is drawn.
void Announce(QWidget* window, const QString& text);

// The text last announced in `window`, empty before any.
QString LastAnnouncement(const QWidget* window);

// Tells a screen reader that a status label without focus has a new text, and has it spoken.
void AnnounceStatus(QWidget* label);

}  // namespace uMachinPiRegister
