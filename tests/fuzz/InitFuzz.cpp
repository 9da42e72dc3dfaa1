// Fuzz target: Init on arbitrary text, and whole runs for the small counts it admits.
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "PiText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace uMachinPiRegister;
using uLazRegisterArithDyn::EConvertError;
using uLazRegisterArithDyn::ParseInt32Strict;

namespace {

// π's first 60 decimals.
constexpr const char* PiDecimals = "141592653589793238462643383279502884197169399375105820974944";
// Must not exceed the 60 characters of PiDecimals, since ExpectedText copies that many from it
// without a check.
constexpr int LargestRunCount = 60;

// Ends the process by abort, which the fuzzer takes as a crash and so keeps the input.
void Fail(const char* what, std::size_t size)
{
    std::fprintf(stderr, "%s, text of %zu bytes\n", what, size);
    std::abort();
}

bool SamePlan(const PrecisionPlan& plan)
{
    return RunState.DigitCount == plan.DigitCount && RunState.DigitRest == plan.DigitRest &&
           RunState.WorkDigits == plan.WorkDigits && RunState.LimbCount == plan.LimbCount &&
           RunState.RegLength == plan.RegLength;
}

// For 14 digits this gives "3,\r\n141592653589 79": substr cuts the last group short when fewer
// than twelve digits remain.
std::string ExpectedText(int digits)
{
    std::string text = "3,\r\n";
    const std::string decimals(PiDecimals, static_cast<std::size_t>(digits));
    for (int i = 0; i < digits; i += 12)
        text += (i > 0 ? " " : "") + decimals.substr(static_cast<std::size_t>(i), 12);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // RunState outlives each input, so a known plan is set first; a refused text must leave
    // exactly this one.
    Init("7");
    const PrecisionPlan before = PlanFor(7);
    std::int32_t value = 0;
    const bool converts = ParseInt32Strict(text, value);
    try {
        Init(text);
        if (!converts || !DigitCountAllowed(value))
            Fail("Init took a text it must refuse", size);
        // An independent plan: one integer limb, ceil(D/12) decimal limbs, a guard limb.
        const std::int32_t limbs = 1 + (value + 11) / 12;
        // For 25 digits: 1 + 36 / 12 = 4 limbs, register length 5, 37 work digits, rest 1.
        if (!SamePlan(PlanFor(value)) || RunState.LimbCount != limbs || RunState.RegLength != limbs + 1 ||
            RunState.WorkDigits != value + 12 || RunState.DigitRest != value % 12)
            Fail("Init set a plan other than the count's", size);
    } catch (const EConvertError&) {
        // A whole number outside the allowed counts has to arrive as EDigitCountRange instead.
        if (converts)
            Fail("Init threw EConvertError for a whole number", size);
        if (!SamePlan(before))
            Fail("a refused text changed the plan", size);
        return 0;
    } catch (const EDigitCountRange& refused) {
        // Here the text did convert, so value is set and must be the count the exception carries.
        if (!converts || DigitCountAllowed(value) || refused.DigitCount() != value)
            Fail("Init refused a count in range, or named another count", size);
        if (!SamePlan(before))
            Fail("a refused count changed the plan", size);
        return 0;
    }
    // Larger counts are checked for their plan only.
    if (value >= 1 && value <= LargestRunCount) {
        RunState.AbortFlag = false;
        Berechnung();
        if (PiText() != ExpectedText(value))
            Fail("a run printed decimals other than pi's", size);
        // Nothing of this run's registers is carried into the next input.
        ReleaseRegisters();
    }
    return 0;
}
