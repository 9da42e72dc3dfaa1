// A window for the run control that records what it is told and can click from its event processing.
#pragma once

#include "RunControl.h"
#include "RunStateTest.h"

#include <functional>
#include <string>
#include <vector>

namespace uMachinPiRegister {

// Records what the run control does to the window; its pending-event
// processing can act like a click at a chosen call.
class FakeRunView : public RunView {
public:
    std::string digitText = "4000";
    std::vector<std::string> statuses;
    std::vector<std::string> output;  // the memo, one entry per appended text
    std::vector<std::string> messages;
    std::vector<bool> startAvailability;
    int pendingEventCalls = 0;
    int closeCalls = 0;
    std::vector<RunCheck> checks;  // every check shown, the last one in view
    std::vector<CrossCheckOutcome> crossChecks;
    std::vector<PiComparison> comparisons;
    std::function<void(int call)> onPendingEvents;

    std::string DigitText() override { return digitText; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void AppendOutput(const std::string& text) override { output.push_back(text); }
    void ClearOutput() override { output.clear(); }
    void ProcessPendingEvents() override
    {
        ++pendingEventCalls;
        if (onPendingEvents)
            onPendingEvents(pendingEventCalls);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void SetStartAvailable(bool available) override { startAvailability.push_back(available); }
    void CloseWindow() override { ++closeCalls; }
    void ShowRunCheck(const RunCheck& check) override { checks.push_back(check); }
    void ShowCrossCheck(const CrossCheckOutcome& outcome) override { crossChecks.push_back(outcome); }
    void ShowPiComparison(const PiComparison& comparison) override { comparisons.push_back(comparison); }
};

// A run's module state as between runs, and the fake view handed to the run control.
class RunWithFakeView : public testsupport::RunStateTest {
protected:
    FakeRunView view;
    void SetUp() override
    {
        testsupport::RunStateTest::SetUp();
        SetRunView(&view);
    }
    void TearDown() override
    {
        SetRunView(nullptr);
        testsupport::RunStateTest::TearDown();
    }
};

}  // namespace uMachinPiRegister
