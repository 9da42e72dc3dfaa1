// What screen readers see of the window beyond Qt's own: the frame, and the status labels.
#pragma once

class QLabel;
class QWidget;
struct QMetaObject;

namespace uMachinPiRegister {

// Makes widgets of the main window's class (`mainWindow`, its meta-object) a
// frame to assistive technology, and each label marked as a status a status
// bar named by its text.
void InstallWindowAccessible(const QMetaObject& mainWindow);

// A label whose text says how things stand: a screen reader hears it as a status.
void MarkAsStatus(QLabel* label);

// Tells a screen reader that a status label without focus has a new text.
void AnnounceStatus(QWidget* label);

}  // namespace uMachinPiRegister
