// π by Machin's formula on registers: the run state, the precision plan and the series.
#include "MachinPi.h"

#include "IntegerEntry.h"
#include "SeriesEngine.h"

#include <algorithm>
#include <utility>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

MachinRunState RunState;
CertificationRecord LastCertification;

namespace {

std::function<void()> PendingEventHook;

PrintedDigitsCheck CertaintyCheck = nullptr;

// Extra guard limbs tried when the printed digits are not certain yet.
constexpr std::int32_t MaxExtraGuardLimbs = 4;

// Runs the hook, then reports whether the series must stop.
bool ProcessPendingEventsAndTestAbort()
{
    if (PendingEventHook)
        PendingEventHook();
    return RunState.AbortFlag.load(std::memory_order_relaxed);
}

}  // namespace

EDigitCountRange::EDigitCountRange(std::int32_t digitCount)
    : std::out_of_range(DigitCountRangeMessage()), digitCount_(digitCount)
{
}

EUncertainDigits::EUncertainDigits()
    : std::runtime_error("Die letzten Dezimalen ließen sich nicht sicher bestimmen; "
                         "das Ergebnis wird nicht ausgegeben")
{
}

void SetPrintedDigitsCheck(PrintedDigitsCheck check)
{
    CertaintyCheck = check;
}

std::string DigitCountRangeMessage()
{
    return "Die Anzahl der Dezimalen muss zwischen 0 und 6 500 000 liegen.";
}

void Init(std::string_view digitText)
{
    std::int32_t digitCount = StrToInt(digitText);
    if (!DigitCountAllowed(digitCount))
        throw EDigitCountRange(digitCount);
    PrecisionPlan plan = PlanFor(digitCount);
    RunState.DigitCount = plan.DigitCount;
    RunState.DigitRest = plan.DigitRest;
    RunState.WorkDigits = plan.WorkDigits;
    RunState.LimbCount = plan.LimbCount;
    RunState.RegLength = plan.RegLength;
}

void SetPendingEventHook(std::function<void()> hook)
{
    PendingEventHook = std::move(hook);
}

void ArcTanSeries(std::int32_t x, std::int32_t factor)
{
    MachinRunState& s = RunState;
    const std::int32_t n = s.RegLength;
    s.TermReg = RegNew(n);
    s.PowerReg = RegNew(n);
    s.PowerReg[0] = 1;
    s.PowerReg = RegDiv(s.PowerReg, x, n, 0);
    s.SumReg = s.PowerReg.Copy();

    const double lx = Log10(x);
    const std::int32_t N = TermBound(x, factor, s.WorkDigits);
    const std::int32_t xx = x * x;
    s.SubtractNext = true;
    std::int32_t k = 1;
    while (k < N) {
        k += 2;
        const std::int32_t h = StartLimb(k, lx);
        s.PowerReg = RegDiv(s.PowerReg, xx, n, h);
        if (ProcessPendingEventsAndTestAbort())
            break;
        s.TermReg = RegDivTo(s.PowerReg, k, n, h, s.TermReg);
        if (ProcessPendingEventsAndTestAbort())
            break;
        if (s.SubtractNext)
            s.SumReg = RegSub(s.SumReg, s.TermReg, n, h);
        else
            s.SumReg = RegAdd(s.SumReg, s.TermReg, n, h);
        s.SubtractNext = !s.SubtractNext;
        if (ProcessPendingEventsAndTestAbort())
            break;
    }
}

void BerechnungReference()
{
    MachinRunState& s = RunState;
    const std::int32_t n = s.RegLength;
    ArcTanSeries(5, 16);
    s.PiReg = RegAdd(s.SumReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    ArcTanSeries(239, 4);
    s.PiReg = RegSub(s.PiReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
}

namespace {

// One evaluation with `extra` guard limbs more than the plan; true when the
// printed decimals of PiReg are certain.
bool EvaluateWithExtraGuardLimbs(std::int32_t extra)
{
    MachinRunState& s = RunState;
    const std::int32_t n = s.RegLength + extra;
    const std::int32_t workDigits = s.WorkDigits + 12 * extra;
    EngineResult result = EvaluateSeries(n, workDigits, PendingEventHook, s.AbortFlag);
    if (result.Aborted) {
        // The result of an aborted run is never printed; the registers only need to exist.
        s.SumReg = RegNew(n);
        s.PowerReg = RegNew(n);
        s.TermReg = RegNew(n);
        s.PiReg = RegNew(n);
        return true;
    }
    s.SumReg = result.Series5.SumReg;
    s.PowerReg = result.Series5.PowerReg;
    s.TermReg = result.Series5.TermReg;
    s.PiReg = RegAdd(s.SumReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    s.SumReg = result.Series239.SumReg;
    s.PowerReg = result.Series239.PowerReg;
    s.TermReg = result.Series239.TermReg;
    s.SubtractNext = result.Series239.SubtractNext;
    s.PiReg = RegSub(s.PiReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    // PiReg = 16 S5 - 4 S239 exactly, so it lies 16 D5 - 4 D239 below the
    // partial sums of Machin's formula, and the series' tails below π.
    const SeriesTail tail = SeriesTailInLastLimbUnits(n, workDigits);
    const double correction = 16 * result.Series5.Deficit - 4 * result.Series239.Deficit + tail.Value;
    const double uncertainty =
        16 * result.Series5.DeficitUncertainty + 4 * result.Series239.DeficitUncertainty + tail.Uncertainty;
    // PiReg's decimals are π's when every value between PiReg and π prints the same.
    const ErrorSides sides = SidesAround(correction, uncertainty);
    const PrintedDigitsCheck certain = CertaintyCheck ? CertaintyCheck : PrintedDigitsCertain;
    if (!certain(s.PiReg, s.LimbCount, s.DigitRest, sides.Below, sides.Above))
        return false;
    LastCertification = {true, std::max(sides.Below, sides.Above), n, extra, correction, uncertainty};
    return true;
}

}  // namespace

void Berechnung()
{
    ResetRunProgress();
    LastCertification = {};
    try {
        // PiReg lies a known distance from π; where a printed digit's
        // boundary lies between them, one more guard limb settles it.
        for (std::int32_t extra = 0; extra <= MaxExtraGuardLimbs; ++extra)
            if (EvaluateWithExtraGuardLimbs(extra))
                return;
        throw EUncertainDigits();
    } catch (...) {
        ReleaseRegisters();
        throw;
    }
}

void ReleaseRegisters()
{
    RunState.SumReg.Release();
    RunState.PowerReg.Release();
    RunState.TermReg.Release();
    RunState.PiReg.Release();
}

}  // namespace uMachinPiRegister
