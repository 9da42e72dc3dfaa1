// The desktop program: the application, the main window Form1 and the event loop.
#include "MachinPi.h"
#include "ProgramStartup.h"
#include "TForm1.h"

int main(int argc, char** argv)
{
    uMachinPiRegister::ProgramStartup startup(argc, argv);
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
