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

// The main window's class, once it has installed the factory.
const QMetaObject* MainWindowType = nullptr;

// The main window is a frame to assistive technology, not a plain pane.
QAccessibleInterface* WindowAccessibleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (MainWindowType && object->metaObject()->inherits(MainWindowType))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(StatusProperty).toBool())
        return new StatusAccessible(label);
    return nullptr;
}

void InstallFactory()
{
    static const bool installed = (QAccessible::installFactory(WindowAccessibleFactory), true);
    Q_UNUSED(installed);
}

}  // namespace

void InstallWindowAccessible(const QMetaObject& mainWindow)
{
    MainWindowType = &mainWindow;
    InstallFactory();
}

void MarkAsStatus(QLabel* label)
{
    InstallFactory();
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
