// π by Machin's formula on registers: the run state, the precision plan and the series.
#include "MachinPi.h"

#include "BinarySplitting.h"
#include "ForkJoin.h"
#include "IntegerEntry.h"
#include "RunProgress.h"
#include "SeriesEngine.h"

#include <array>
#include <utility>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;

MachinRunState RunState;
CertificationRecord LastCertification;

namespace {

std::function<void()> PendingEventHook;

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

std::string DigitCountRangeMessage()
{
    return "Die Anzahl der Dezimalen muss zwischen 0 und 6 500 000 liegen.";
}

void Init(std::string_view digitText)
{
    std::int32_t digitCount = StrToInt(digitText);
    if (!DigitCountAllowed(digitCount))
        throw EDigitCountRange(digitCount);
    static_cast<PrecisionPlan&>(RunState) = PlanFor(digitCount);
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

namespace {

// Machin's combination on the registers, in two steps around the second
// series: PiReg := 4 S, doubling the first series' SumReg in place ...
void TakeFirstSeries(MachinRunState& s, std::int32_t n)
{
    s.PiReg = RegAdd(s.SumReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
}

// ... then PiReg := 4 (PiReg - S) with the second one's: 16 S5 - 4 S239.
void TakeSecondSeries(MachinRunState& s, std::int32_t n)
{
    s.PiReg = RegSub(s.PiReg, s.SumReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
    s.PiReg = RegAdd(s.PiReg, s.PiReg, n, 0);
}

// The registers a series left behind, as ArcTanSeries leaves them.
void TakeRegisters(MachinRunState& s, const SeriesOutcome& outcome)
{
    s.SumReg = outcome.SumReg;
    s.PowerReg = outcome.PowerReg;
    s.TermReg = outcome.TermReg;
    s.SubtractNext = outcome.SubtractNext;
}

}  // namespace

void BerechnungReference()
{
    MachinRunState& s = RunState;
    const std::int32_t n = s.RegLength;
    ArcTanSeries(MachinTerms[0].x, MachinTerms[0].factor);
    TakeFirstSeries(s, n);
    ArcTanSeries(MachinTerms[1].x, MachinTerms[1].factor);
    TakeSecondSeries(s, n);
}

namespace {

// The result of an aborted run is never printed; the registers only need to
// exist.  An evaluation that says it stopped while nobody aborted has failed
// somewhere it did not tell: its zeros must not pass for pi.
bool KeepAbortedRegisters(MachinRunState& s, std::int32_t n)
{
    if (!s.AbortFlag.load())
        throw std::logic_error("the evaluation stopped without an abort");
    s.SumReg = RegNew(n);
    s.PowerReg = RegNew(n);
    s.TermReg = RegNew(n);
    s.PiReg = RegNew(n);
    return true;
}

// One evaluation by options.Method with `extra` guard limbs more than the
// plan; true when it is done: aborted, or its printed decimals are certain.
bool EvaluateWithExtraGuardLimbs(const RunOptions& options, std::int32_t extra)
{
    MachinRunState& s = RunState;
    const std::int32_t n = s.RegLength + extra;
    const std::int32_t workDigits = s.WorkDigits + RegLimbDigits * extra;
    std::array<SeriesDeficit, MachinTermCount> deficits;
    std::size_t workersForMemory = 0, workersWanted = 0;
    if (options.Method == ComputationMethod::Splitting) {
        // The series' registers are not made at all.
        SplittingResult result = EvaluateBySplitting(n, workDigits, options.Engine, PendingEventHook, s.AbortFlag);
        if (result.Aborted)
            return KeepAbortedRegisters(s, n);
        s.SumReg.Release();
        s.PowerReg.Release();
        s.TermReg.Release();
        s.PiReg = result.PiReg;
        deficits = result.Deficits;
        workersForMemory = result.Workers < result.WorkersWanted ? result.Workers : 0;
        workersWanted = result.WorkersWanted;
    } else {
        EngineResult result = EvaluateSeries(n, workDigits, options.Engine, PendingEventHook, s.AbortFlag);
        if (result.Aborted)
            return KeepAbortedRegisters(s, n);
        TakeRegisters(s, result.Series[0]);
        TakeFirstSeries(s, n);
        TakeRegisters(s, result.Series[1]);
        TakeSecondSeries(s, n);
        deficits = {result.Series[0].Deficit, result.Series[1].Deficit};
    }
    const Evaluation evaluation{s.PiReg, deficits, n, workDigits, extra};
    LastCertification = Certify(evaluation, s.LimbCount, s.DigitRest,
                                options.CertaintyCheck ? options.CertaintyCheck : PrintedDigitsCertain);
    LastCertification.Method = options.Method;
    LastCertification.WorkersForMemory = workersForMemory;
    LastCertification.WorkersWanted = workersWanted;
    return LastCertification.Certified;
}

}  // namespace

void Berechnung(const RunOptions& options)
{
    ResetRunProgress();
    LastCertification = {};
    try {
        RetryWithMoreGuardLimbs([&options](std::int32_t extra) { return EvaluateWithExtraGuardLimbs(options, extra); });
    } catch (...) {
        ReleaseRegisters();
        throw;
    }
}

const char* MethodLibraryVersion(ComputationMethod method)
{
    return method == ComputationMethod::Splitting ? SplittingLibraryVersion() : "";
}

const char* TaskSchedulerVersion()
{
    return SchedulerLibraryVersion();
}

void ReleaseRegisters()
{
    RunState.SumReg.Release();
    RunState.PowerReg.Release();
    RunState.TermReg.Release();
    RunState.PiReg.Release();
}

}  // namespace uMachinPiRegister
