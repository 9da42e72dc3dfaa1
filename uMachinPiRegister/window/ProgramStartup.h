// The program's start-up, one for the shipped window and for what measures it.
#pragma once

#include <QApplication>

namespace uMachinPiRegister {

// What the process needs before the application object exists.
struct ProcessSettings {
    ProcessSettings();
};

// The application as the program starts it: its scaling, its icon, its
// desktop entry.  app/main.cpp and the window's benchmark both make one,
// so that the benchmark times what users run.
class ProgramStartup : private ProcessSettings {
public:
    ProgramStartup(int& argc, char** argv);
    QApplication& Application() { return app_; }

private:
    QApplication app_;
};

// Gives the memory a finished run or a cleared text area freed back to the
// system (glibc keeps freed blocks below its mapping threshold with the
// process); nothing elsewhere.  Called once the result is shown, never
// during a run: a run's allocations then keep the allocator's defaults.
void ReturnFreedMemory();

}  // namespace uMachinPiRegister
