// The program's start-up, one for the shipped window and for what measures it.
#include "ProgramStartup.h"

#include "ProcessMemory.h"
#include "WorkerScheduler.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace uMachinPiRegister {

ProcessSettings::ProcessSettings()
{
    SetUpHeap();
    // A run's workers yield to the window, the display server and a screen reader.
    ComputeBelowTheDesktop(true);
    // Positions and font heights are given at 96 dpi; Qt scales them to the
    // screen, with fractional factors passed through unrounded.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

ProgramStartup::ProgramStartup(int& argc, char** argv) : app_(argc, argv)
{
    // The icon of the title bar, the task bar and the window switcher, at each
    // size rendered from the program's picture; the platform picks among them.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/machinpi-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Wayland compositors find the icon and the name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("machinpi"));
    // Qt's own words (the file dialogs, the text fields' context menus, the
    // message boxes' buttons) in German, as the program's are, whatever the
    // system's language: from a folder beside the program (the Windows
    // packages) or Qt's own.  Without them Qt's English stays.
    auto* translator = new QTranslator(&app_);
    for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder)) {
            QApplication::installTranslator(translator);
            break;
        }
}

}  // namespace uMachinPiRegister
