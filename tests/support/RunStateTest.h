// The fixture of the tests that run a computation.
#pragma once

#include "MachinPi.h"

#include <gtest/gtest.h>

namespace testsupport {

// The run's module state as the program has it between runs: no abort, no
// pending-event hook, the registers released, before and after each test.
class RunStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uMachinPiRegister::RunState.AbortFlag = false;
        uMachinPiRegister::SetPendingEventHook({});
    }
    void TearDown() override
    {
        uMachinPiRegister::SetPendingEventHook({});
        uMachinPiRegister::RunState.AbortFlag = false;
        uMachinPiRegister::ReleaseRegisters();
    }
};

}  // namespace testsupport
