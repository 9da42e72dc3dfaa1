// The desktop program: the application, the main window Form1 and the event loop.
#include "MachinPi.h"
#include "TForm1.h"

#include <QApplication>
#include <QIcon>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Registers and results take megabytes each; blocks of a megabyte and more
    // go back to the system when freed, instead of staying with the process
    // once the allocator's adaptive threshold has risen past them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Positions and font heights are given at 96 dpi; Qt scales them to the
    // screen, with fractional factors passed through unrounded.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    // The icon of the title bar, the task bar and the window switcher, at each
    // size rendered from the program's picture; the platform picks among them.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/machinpi-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Wayland compositors find the icon and the name through the desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("machinpi"));

    int status = 0;
    {
        uMachinPiRegister::TForm1 form;
        uMachinPiRegister::Form1 = &form;
        form.show();
        status = QApplication::exec();
    }
    uMachinPiRegister::ReleaseRegisters();
    return status;
}
