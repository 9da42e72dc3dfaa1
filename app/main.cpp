// The desktop program: the application, the main window Form1 and the event loop.
#include "MachinPi.h"
#include "TForm1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Positions and font heights are given at 96 dpi; Qt scales them to the
    // screen, with fractional factors passed through unrounded.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Machin-π"));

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
