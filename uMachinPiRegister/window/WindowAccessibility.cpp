// What screen readers see of the window beyond Qt's own: the frame, and the status labels.
#include "WindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTimer>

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

// The property that marks the label a window announces through.
constexpr const char* NotificationProperty = "machinpiNotification";

// How long an announcement's notification shows (for a screen reader's review of the window).
constexpr int AnnouncementShowsMs = 5000;

// The announcing label as assistive technology sees it: a notification named by its text.
class NotificationAccessible : public QAccessibleWidget {
public:
    explicit NotificationAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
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
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(NotificationProperty).toBool())
        return new NotificationAccessible(label);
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

namespace {

// The window's announcing label: zero-sized, hidden between announcements.
QLabel* Announcer(QWidget* window)
{
    if (auto* existing = window->findChild<QLabel*>(QStringLiteral("Announcement"), Qt::FindDirectChildrenOnly))
        return existing;
    InstallFactory();
    auto* label = new QLabel(window);
    label->setObjectName(QStringLiteral("Announcement"));
    label->setProperty(NotificationProperty, true);
    label->setGeometry(0, 0, 0, 0);
    label->hide();
    auto* hide = new QTimer(label);
    hide->setObjectName(QStringLiteral("AnnouncementHides"));
    hide->setSingleShot(true);
    hide->setInterval(AnnouncementShowsMs);
    QObject::connect(hide, &QTimer::timeout, label, &QWidget::hide);
    return label;
}

}  // namespace

void Announce(QWidget* window, const QString& text)
{
    window = window->window();
    QLabel* label = Announcer(window);
    label->setText(text);
    if (!QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(window, text);
    QAccessible::updateAccessibility(&announcement);
#else
    // Shown afresh, the notification raises the event a screen reader speaks.
    label->hide();
    label->show();
    label->findChild<QTimer*>(QStringLiteral("AnnouncementHides"))->start();
#ifdef Q_OS_WIN
    // Qt's UI Automation raises a text value change as a notification, which Narrator and NVDA speak.
    QAccessibleValueChangeEvent notification(label, text);
    QAccessible::updateAccessibility(&notification);
#endif
#endif
}

QString LastAnnouncement(const QWidget* window)
{
    const auto* label =
        window->window()->findChild<QLabel*>(QStringLiteral("Announcement"), Qt::FindDirectChildrenOnly);
    return label ? label->text() : QString();
}

void AnnounceStatus(QWidget* label)
{
    // The label tells of its new name itself; a screen reader speaks it only
    // as an announcement, since the focus is elsewhere.
    if (auto* status = qobject_cast<QLabel*>(label))
        Announce(label, status->text());
}

}  // namespace uMachinPiRegister
