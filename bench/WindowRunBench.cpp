// A run in the real window (offscreen), timed as the window times it: the
// "Rechenzeit" its status shows after Start, for each method and count.  Set
// beside the companion's time for the same run (machinpi --time), the
// difference is what the window's event handling costs the workers.
//
//   QT_QPA_PLATFORM=offscreen window_run_bench [--method registers|splitting] [--rounds N]
//                                              [--desktop-priority] COUNT ...
// --desktop-priority: the workers at the window's own priority, not below it.
//
// Each round prints the window's time and the resident memory after the
// run and after Clear; the median of the rounds closes each count.
#include "MachinPi.h"
#include "MethodSetting.h"
#include "ProgramStartup.h"
#include "TForm1.h"
#include "WorkerScheduler.h"
#include "WindowMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The process's resident memory in MB, from /proc; 0 where there is none.
double ResidentMegabytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %lf kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace uMachinPiRegister;
    // The program's own start-up, allocator settings and all.
    ProgramStartup startup(argc, argv);
    bool splitting = true;
    int rounds = 3;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--method") == 0 && i + 1 < argc)
            splitting = std::strcmp(argv[++i], "splitting") == 0;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--desktop-priority") == 0)
            ComputeBelowTheDesktop(false);  // the workers at the desktop's priority, for a side-by-side figure
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {1'000'000, 6'500'000};
    // The bench's choice of method is not the user's.
    QTemporaryDir settings;
    UseSettingsFile(settings.filePath(QStringLiteral("machinpi.conf")));
    TForm1 form;
    Form1 = &form;
    form.show();
    QApplication::processEvents();
    (splitting ? form.Actions().splitting : form.Actions().registers)->trigger();
    auto* field = form.findChild<QLineEdit*>(QStringLiteral("EditgesStellen"));
    auto* status = form.findChild<QLabel*>(QStringLiteral("LabelRechenzeit"));
    auto* start = form.findChild<QPushButton*>(QStringLiteral("ButtonStart"));
    for (const int digits : counts) {
        std::vector<double> seconds;
        for (int round = 0; round < rounds; ++round) {
            field->setText(QString::number(digits));
            start->click();
            // "Rechenzeit = 5,40 s", in the window's own separators.
            QString shown = status->text().mid(13);
            shown.chop(2);
            seconds.push_back(shown.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
            const double afterRun = ResidentMegabytes();
            form.Actions().clear->trigger();
            QApplication::processEvents();
            std::printf("%10d  %-10s window round %d: %.3f s, resident %.0f MB after the run, %.0f MB after Clear\n",
                        digits, splitting ? "splitting" : "registers", round + 1, seconds.back(), afterRun,
                        ResidentMegabytes());
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%10d  %-10s window median: %.3f s\n", digits, splitting ? "splitting" : "registers",
                    seconds[seconds.size() / 2]);
    }
    ReleaseRegisters();
    return 0;
}
