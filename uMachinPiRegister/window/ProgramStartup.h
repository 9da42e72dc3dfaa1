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

}  // namespace uMachinPiRegister
