// What screen readers see of the window beyond Qt's own: the frame, and the status labels.
#include "WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace uMachinPiRegister {

namespace {

// The property that marks a label as a status: its text changes tell the user
// how things stand, and a screen reader speaks them.
constexpr const char* StatusProperty = "machinpiStatus";

// A status label as assistive technology sees it: a status bar named by its text.
class StatusAccessible : public QAccessibleWidget {
public:
    explicit StatusAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// The main window is a frame to assistive technology, not a plain pane.
QAccessibleInterface* WindowAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("uMachinPiRegister::TForm1") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("QLabel") && object && object->property(StatusProperty).toBool())
        return new StatusAccessible(static_cast<QLabel*>(object));
    return nullptr;
}

}  // namespace

void InstallWindowAccessible()
{
    static const bool installed = (QAccessible::installFactory(WindowAccessibleFactory), true);
    Q_UNUSED(installed);
}

void MarkAsStatus(QLabel* label)
{
    InstallWindowAccessible();
    label->setProperty(StatusProperty, true);
    // An interface made for the label before, as a plain text, gives way to the status.
    if (QAccessibleInterface* before = QAccessible::queryAccessibleInterface(label))
        if (before->role() != QAccessible::StatusBar)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
}

void AnnounceStatus(QWidget* label)
{
    // A label tells of its new name itself, and AT-SPI speaks a status bar's
    // name change; the alert is for platforms that speak alerts instead.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent alert(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace uMachinPiRegister
