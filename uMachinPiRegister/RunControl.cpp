// Run control: what the start, abort and clear buttons do, through the RunView.
#include "RunControl.h"

#include "MachinPi.h"
#include "Stopwatch.h"

#include <cassert>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

namespace {

RunView* View = nullptr;
bool Running = false;
bool CloseAfterRun = false;

// Marks a run active for its lifetime, whatever way the start handler leaves.
class ActiveRun {
public:
    ActiveRun()
    {
        Running = true;
        View->SetStartAvailable(false);
    }
    ~ActiveRun()
    {
        SetPendingEventHook({});
        Running = false;
        View->SetStartAvailable(true);
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

}  // namespace

void SetRunView(RunView* view)
{
    View = view;
}

bool RunActive()
{
    return Running;
}

void ButtonStartClick()
{
    assert(View);
    if (Running)
        return;
    RunState.AbortFlag = false;
    try {
        Init(View->DigitText());
    } catch (const EDigitCountRange& refused) {
        View->ShowMessage(refused.what());
        return;
    }
    {
        ActiveRun active;
        View->SetStatus(StatusRunning);
        StopwatchStart();
        SetPendingEventHook([] { View->ProcessPendingEvents(); });
        try {
            Berechnung();
        } catch (...) {
            // Out of memory for the registers: nothing to show, nothing kept.
            ReleaseRegisters();
            throw;
        }
        StopwatchStop();
        View->SetStatus(StatusElapsedPrefix + StopwatchText());
        Ausgabe();
    }
    if (CloseAfterRun) {
        CloseAfterRun = false;
        View->CloseWindow();
    }
}

void Ausgabe()
{
    if (RunState.AbortFlag)
        View->AppendOutput(AbortedText);
    else
        View->AppendOutput(PiText());
    ReleaseRegisters();
}

void ButtonNotausstiegClick()
{
    RunState.AbortFlag = true;
}

void ButtonMemoClearClick()
{
    View->ClearOutput();
    View->SetStatus(StatusElapsedPrefix);
}

bool CloseRequested()
{
    if (!Running)
        return true;
    RunState.AbortFlag = true;
    CloseAfterRun = true;
    return false;
}

}  // namespace uMachinPiRegister
