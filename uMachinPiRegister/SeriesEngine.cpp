// The fast evaluation of both series: the same registers as the step-by-step reference.
#include "SeriesEngine.h"

#include "PrecisionPlan.h"
#include "SeriesKernel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;
using engine::GroupPass;
using engine::Lanes;

namespace {

std::atomic<EngineKernel> ChosenKernel{EngineKernel::Automatic};

// Limb sums grow by less than Lanes * 10^12 per pass; 128 passes stay far
// below 2^53, where doubles stop holding every integer.
constexpr int PassesBetweenNormalizing = 128;

// A term's missed fraction, below 1, takes some five roundings of 2^-53
// each; the fraction of the power it starts from, carried from lane to lane,
// shrinks its own error by the divisor every time.
constexpr double AccountingErrorPerTerm = 2e-15;
static_assert(AccountingErrorPerTerm > 2 * 5 * 1.1102230246251565e-16);
// The compensated sums of the shares and of the series add a few units in
// the last place of their values.
constexpr double AccountingErrorOfSum = 1e-15;

// Room before limb 0 for the kernel's lanes that start below limb 0.
constexpr std::size_t FrontPadding = Lanes;

// The workers a run asks for; 0 takes every core the process may use.
std::atomic<std::size_t> RequestedWorkers{0};

// One worker per core asked for, up to the pieces of work; the
// user-interface thread mostly waits.
std::size_t WorkerThreads(std::size_t pieces)
{
    const std::size_t requested = RequestedWorkers.load();
    return std::min(requested == 0 ? UsableCores() : requested, pieces);
}

// Second terms divide at once while x^2 (k + 2) stays a lazy divisor.
std::atomic<std::int64_t> CombinedDivisorLimit{engine::LazyDivisorMax};

// Work below this many limb-steps runs on the calling thread.
constexpr double SmallWorkLimbSteps = 3e6;

// How often the waiting thread handles pending events.
constexpr auto PendingEventInterval = std::chrono::milliseconds(2);

// The pass kernel of a run, chosen once when the run sets up its series.
using PassKernel = void (*)(const GroupPass&);

PassKernel KernelOf(EngineKernel kernel)
{
    switch (kernel) {
    case EngineKernel::Avx512: return engine::RunGroupPassAvx512;
    case EngineKernel::Avx2: return engine::RunGroupPassAvx2;
    default: return engine::RunGroupPassPortable;
    }
}

// A padded limb array of doubles; Limbs()[i] is limb i.
class LimbBuffer {
public:
    explicit LimbBuffer(std::int32_t n) : storage_(FrontPadding + static_cast<std::size_t>(n) + Lanes, 0.0) {}
    double* Limbs() { return storage_.data() + FrontPadding; }

private:
    std::vector<double> storage_;
};

// Settles the carries of a sum of limbs, highest index first; limb 0 takes the last carry.
void NormalizeDoubles(double* limbs, std::int32_t n)
{
    constexpr double base = 1e12;
    double carry = 0;
    for (std::int32_t i = n - 1; i >= 1; --i) {
        double v = limbs[i] + carry;
        double c = std::floor(v * 1e-12);
        double rest = v - c * base;
        if (rest < 0) {
            c -= 1;
            rest += base;
        } else if (rest >= base) {
            c += 1;
            rest -= base;
        }
        limbs[i] = rest;
        carry = c;
    }
    limbs[0] += carry;
}

// What tells the workers to stop before their next pass: the user's abort, or
// the calling thread leaving by an exception while they run.
class StopSignal {
public:
    explicit StopSignal(const std::atomic<bool>& abortFlag) : abortFlag_(abortFlag) {}
    bool Requested() const
    {
        return abortFlag_.load(std::memory_order_relaxed) || cancelled_.load(std::memory_order_relaxed);
    }
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

private:
    const std::atomic<bool>& abortFlag_;
    std::atomic<bool> cancelled_{false};
};

// A sum of doubles with Neumaier's compensation: its error stays within a
// few units in the last place of the sum, however many terms it takes.
class CompensatedSum {
public:
    void Add(double x)
    {
        const double t = sum_ + x;
        compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    double Value() const { return sum_ + compensation_; }

private:
    double sum_ = 0, compensation_ = 0;
};

// How one share of a series takes its terms: lanes at k = firstK, firstK +
// stride, ..., each also with the term k + 2 when paired.
struct ShareLayout {
    std::int32_t firstK;
    std::int32_t stride;
    bool paired;
};

// One share of a series: its terms up to lastK, the power stepping by
// x^stride from lane to lane, each term added or subtracted as its place in
// the series says.
class SeriesShare {
public:
    // firstPower is P_firstK = trunc(B / x^firstK), B the register's one, and
    // firstFraction the part B / x^firstK - P_firstK it lost.
    SeriesShare(std::int32_t x, std::int32_t n, ShareLayout layout, std::int32_t lastK, const TRegister& firstPower,
                double firstFraction, std::int64_t* term, PassKernel kernel)
        : x_(x), n_(n), layout_(layout), lastK_(lastK), lx_(Log10(x)), power_(n), sum_(n), term_(term),
          kernel_(kernel), powerFraction_(firstFraction)
    {
        for (std::int32_t i = 0; i < n; ++i)
            power_.Limbs()[i] = static_cast<double>(firstPower[i]);
        for (std::int32_t k0 = layout_.firstK; k0 <= lastK_; k0 += layout_.stride * Lanes)
            passFirstK_.push_back(k0);
        progress_ = std::make_unique<std::atomic<std::int32_t>[]>(passFirstK_.size());
        for (std::size_t i = 0; i < passFirstK_.size(); ++i)
            progress_[i].store(PassNotStarted, std::memory_order_relaxed);
    }

    std::size_t PassCount() const { return passFirstK_.size(); }

    // Marks the passes before `first` done, for a benchmark that times later passes alone.
    void SkipTo(std::size_t first)
    {
        for (std::size_t i = 0; i < first && i < PassCount(); ++i)
            SetProgress(i, PassComplete);
    }

    // Runs pass `index`, beside the pass before it when that one still runs:
    // the gate keeps this one behind it, limb for limb.  Every
    // PassesBetweenNormalizing passes it first waits for all before it and
    // settles the sum's carries; the last pass settles them at the end.
    // Returns false when stopped before the pass was done.
    //
    // A pass stops when the run stops or when the pass before it gave up:
    // that one's limbs and accounting are unfinished, and the pass before
    // that may still be writing them.  A pass that gives up says so, and
    // never that it is complete, so every pass goes on only with work that
    // was done: each hand-off is a release store of the progress after the
    // limbs, read by an acquire load before them.
    bool RunPass(std::size_t index, const StopSignal& stop)
    {
        struct Gate final : engine::PassGate {
            SeriesShare& share;
            std::size_t index;
            const StopSignal& stop;
            bool refused = false;  // the kernel was told to stop, its pass unfinished
            Gate(SeriesShare& s, std::size_t i, const StopSignal& st) : share(s), index(i), stop(st) {}
            bool Enter(std::int32_t to) override
            {
                // The stop is asked again after the wait, which may have been long.
                refused = stop.Requested() || !share.PredecessorReached(index, to + Lanes - 1) || stop.Requested();
                return !refused;
            }
            void Leave(std::int32_t done) override { share.SetProgress(index, done); }
        } gate(*this, index, stop);

        if (index > 0 && index % PassesBetweenNormalizing == 0) {
            if (!PredecessorReached(index, PassComplete) || stop.Requested())
                return GiveUp(index);
            NormalizeDoubles(sum_.Limbs(), n_);
        }
        if (stop.Requested())
            return GiveUp(index);
        GroupPass pass = PassAt(passFirstK_[index]);
        engine::PassRemainders remainders{};
        pass.gate = &gate;
        pass.remainders = &remainders;
        kernel_(pass);
        // The pass before accounts first: its last power is this pass's first.
        if (gate.refused || !PredecessorReached(index, PassComplete))
            return GiveUp(index);
        Account(pass, remainders);
        RunProgress.WorkDone.fetch_add(WorkOf(pass), std::memory_order_relaxed);
        if (index + 1 == PassCount())
            NormalizeDoubles(sum_.Limbs(), n_);
        SetProgress(index, PassComplete);
        return true;
    }

    // The work of each pass, in the units of RunProgress.
    std::vector<std::int64_t> PassWorks()
    {
        std::vector<std::int64_t> works;
        for (std::int32_t k0 : passFirstK_)
            works.push_back(WorkOf(PassAt(k0)));
        return works;
    }

    // The work of all passes, in the units of RunProgress.
    std::int64_t PlannedWork()
    {
        const std::vector<std::int64_t> works = PassWorks();
        return std::accumulate(works.begin(), works.end(), std::int64_t{0});
    }

    // The power the share ends with: P_k of its last lane's term k.
    std::int32_t PowerIndex() const
    {
        const std::int32_t lanes = (lastK_ - layout_.firstK) / layout_.stride;
        return lastK_ < layout_.firstK ? layout_.firstK : layout_.firstK + lanes * layout_.stride;
    }
    const double* Power() { return power_.Limbs(); }
    const double* Sum() { return sum_.Limbs(); }

    // The exact sum of the share's terms minus the sum it computed, in
    // last-limb units, once every pass is done; the accounting itself rounds
    // by less than 2e-15 per term.
    double Deficit() const { return deficit_.Value(); }
    std::int64_t AccountedTerms() const { return accountedTerms_; }

private:
    // A pass's progress once it is done.
    static constexpr std::int32_t PassComplete = std::numeric_limits<std::int32_t>::max();
    // A pass's progress once it gave up, its limbs and accounting unfinished.
    static constexpr std::int32_t PassGivenUp = std::numeric_limits<std::int32_t>::min() + 1;
    // A pass's progress before its first block.
    static constexpr std::int32_t PassNotStarted = std::numeric_limits<std::int32_t>::min();

    void SetProgress(std::size_t index, std::int32_t steps)
    {
        progress_[index].store(steps, std::memory_order_release);
    }

    bool GiveUp(std::size_t index)
    {
        SetProgress(index, PassGivenUp);
        return false;
    }

    // True once the pass before pass `index` has done its steps below
    // `steps`, or is complete; false when it gave up.  The first pass has
    // none before it.
    bool PredecessorReached(std::size_t index, std::int32_t steps)
    {
        return index == 0 || WaitForProgress(index - 1, steps) != PassGivenUp;
    }

    // Waits until pass `index` has done its steps below `steps`, is complete
    // or gave up, and returns its progress then.  A block of a pass takes from
    // some microseconds up to a millisecond: a waiter first spins briefly,
    // then yields, then naps a few microseconds at a time.  (Not
    // std::atomic::wait: GCC 12's fallback for systems without futexes,
    // MinGW's among them, can miss a wake-up and hang.)
    std::int32_t WaitForProgress(std::size_t index, std::int32_t steps)
    {
        const std::atomic<std::int32_t>& progress = progress_[index];
        std::int32_t reached;
        for (int round = 0; (reached = progress.load(std::memory_order_acquire)) < steps && reached != PassGivenUp;
             ++round) {
            if (round < SpinRounds)
                CpuRelax();
            else if (round < SpinRounds + YieldRounds)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(NapWhileWaiting);
        }
        return reached;
    }

    static constexpr auto NapWhileWaiting = std::chrono::microseconds(20);

    static constexpr int SpinRounds = 2000;
    static constexpr int YieldRounds = 50;

    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // The pass whose first lane takes term k0.
    GroupPass PassAt(std::int32_t k0)
    {
        const std::int32_t stride = layout_.stride;
        // x^stride in one division, or in two of x^(stride/2) when it is too large.
        double step = 1;
        for (std::int32_t i = 0; i < stride; ++i)
            step *= x_;
        const bool twoSteps = step > static_cast<double>(engine::KernelDivisorMax);
        if (twoSteps)
            step = std::sqrt(step);
        assert(step <= static_cast<double>(engine::KernelDivisorMax) && (!twoSteps || stride % 2 == 0));
        const double xx = static_cast<double>(x_) * x_;
        GroupPass pass{};
        pass.power = power_.Limbs();
        pass.sum = sum_.Limbs();
        pass.term = term_;
        pass.n = n_;
        // The power holds P_(k0-stride), whose limbs below the start limb of
        // term k0-stride+2 are zero.
        pass.start = StartLimb(std::max(1, k0 - stride + 2), lx_);
        pass.powerSteps = twoSteps ? 2 : 1;
        std::int32_t captureSteps = 0;
        auto setCapture = [&](std::int32_t k, int j, std::int32_t& begin, std::int32_t& end) {
            // Term k is the last to write TermReg's limbs from its start limb
            // up to the start limb of term k + 2.
            begin = StartLimb(k, lx_);
            end = k == lastK_ ? n_ : std::max(StartLimb(k + 2, lx_), begin);
            if (end > begin)
                captureSteps = std::max(captureSteps, end + j - pass.start);
        };
        double largestSecondDivisor = 0;
        for (int j = 0; j < Lanes; ++j) {
            const std::int32_t k = k0 + stride * j;
            const bool active = k <= lastK_;
            // The first term's power is given; it passes through unchanged.
            const bool divides = active && k != layout_.firstK;
            pass.powerDivisor[0][j] = divides ? step : 1.0;
            pass.powerDivisor[1][j] = divides && twoSteps ? step : 1.0;
            pass.termDivisor[j] = active ? k : 1.0;
            pass.sign[j] = SignOf(k, active);
            if (active)
                setCapture(k, j, pass.captureBegin[j], pass.captureEnd[j]);
            const bool second = layout_.paired && k + 2 <= lastK_;
            pass.secondStepDivisor[j] = second ? xx : 1.0;
            pass.secondTermDivisor[j] = second ? k + 2 : 1.0;
            pass.secondSign[j] = SignOf(k + 2, second);
            if (second) {
                setCapture(k + 2, j, pass.secondCaptureBegin[j], pass.secondCaptureEnd[j]);
                largestSecondDivisor = std::max(largestSecondDivisor, xx * (k + 2));
            }
        }
        pass.captureSteps = captureSteps;
        pass.second = !layout_.paired ? engine::SecondTerm::None
                      : largestSecondDivisor <= static_cast<double>(CombinedDivisorLimit.load())
                          ? engine::SecondTerm::Combined
                          : engine::SecondTerm::Stepped;
        return pass;
    }

    // Limb divisions of a pass: the power's steps and the term of each lane
    // that takes part, and its second term at once or in two steps.  Measured
    // pass times per lane follow these counts within about a fifth.
    static std::int64_t WorkOf(const GroupPass& pass)
    {
        std::int64_t divisionsPerLimb = 0;
        for (int j = 0; j < Lanes; ++j) {
            if (pass.sign[j] != 0)
                divisionsPerLimb += pass.powerSteps + 1;
            if (pass.secondSign[j] != 0)
                divisionsPerLimb += pass.second == engine::SecondTerm::Combined ? 1 : 2;
        }
        return divisionsPerLimb * (pass.n - pass.start);
    }

    // What the pass's truncations lost, lane by lane in the order of the
    // series.  The power P = trunc(B / x^k) misses the fraction f; dividing it
    // by d with remainder r leaves (f + r) / d behind (the floor identity), so
    // the fraction follows the power from lane to lane, and a term T =
    // trunc(P / k) misses (f + r) / k of a unit.  Each value is below 1 and
    // rounds by a few units of 2^-53.
    void Account(const GroupPass& pass, const engine::PassRemainders& remainders)
    {
        for (int j = 0; j < Lanes; ++j) {
            const double powerDivisor = pass.powerDivisor[0][j] * pass.powerDivisor[1][j];
            powerFraction_ = (powerFraction_ + remainders.power[j]) / powerDivisor;
            if (pass.sign[j] != 0) {
                deficit_.Add(pass.sign[j] * ((powerFraction_ + remainders.term[j]) / pass.termDivisor[j]));
                ++accountedTerms_;
            }
            if (pass.secondSign[j] != 0) {
                const double secondDivisor = pass.secondStepDivisor[j] * pass.secondTermDivisor[j];
                deficit_.Add(pass.secondSign[j] * ((powerFraction_ + remainders.second[j]) / secondDivisor));
                ++accountedTerms_;
            }
        }
    }

    // k = 3, 7, 11, ... are subtracted, k = 5, 9, 13, ... added.
    static double SignOf(std::int32_t k, bool active) { return !active ? 0.0 : k % 4 == 3 ? -1.0 : 1.0; }

    std::int32_t x_, n_;
    ShareLayout layout_;
    std::int32_t lastK_;
    double lx_;
    LimbBuffer power_, sum_;
    std::int64_t* term_;
    PassKernel kernel_;
    std::vector<std::int32_t> passFirstK_;  // the first lane's term of each pass
    std::unique_ptr<std::atomic<std::int32_t>[]> progress_;  // steps each pass has done
    // Written by each pass in turn, after the pass before it is complete.
    double powerFraction_;  // the fraction the power register's value misses
    CompensatedSum deficit_;
    std::int64_t accountedTerms_ = 0;
};

// RegDiv(X, d, n, a), returning the remainder left after limb n-1.
std::int64_t DivideWithRemainder(TRegister& X, std::int64_t d, std::int32_t n, std::int32_t a)
{
    return n - 1 < a ? 0 : limbs::Div1(X.Limbs(), X.Limbs(), d, n, a);
}

// The registers and shares of one series.
struct SeriesJob {
    std::int32_t x;
    std::int32_t lastK;
    TRegister firstPower;  // P_1 = 1/x
    double firstFraction;  // what P_1 misses of B / x
    TRegister term;
    std::vector<std::unique_ptr<SeriesShare>> shares;

    SeriesJob(std::int32_t x_, std::int32_t factor, std::int32_t n, std::int32_t workDigits,
              const std::vector<ShareLayout>& layouts, PassKernel kernel)
        : x(x_)
    {
        const double lx = Log10(x);
        lastK = LastIndex(TermBound(x, factor, workDigits));
        firstPower = RegNew(n);
        firstPower[0] = 1;
        // The first term is P_1 itself; it misses what its division leaves over.
        firstFraction = static_cast<double>(DivideWithRemainder(firstPower, x, n, 0)) / x;
        term = RegNew(n);
        // P_3, P_5, ... by the register operations, up to the last first term,
        // with the fraction each misses.
        TRegister power = firstPower.Copy();
        double fraction = firstFraction;
        std::int32_t k = 1;
        for (const ShareLayout& layout : layouts) {
            for (; k < layout.firstK; k += 2) {
                const std::int64_t r = DivideWithRemainder(power, x * x, n, StartLimb(k + 2, lx));
                fraction = (fraction + static_cast<double>(r)) / (static_cast<double>(x) * x);
            }
            shares.push_back(
                std::make_unique<SeriesShare>(x, n, layout, lastK, power, fraction, term.Limbs(), kernel));
        }
    }

    SeriesOutcome Outcome(std::int32_t n)
    {
        SeriesOutcome outcome;
        outcome.LastK = lastK;
        outcome.Terms = (lastK - 1) / 2;
        outcome.SubtractNext = outcome.Terms % 2 == 0;
        outcome.SumReg = RegNew(n);
        std::int64_t carry = 0;
        for (std::int32_t i = n - 1; i >= 0; --i) {
            std::int64_t v = firstPower[i] + carry;
            for (const auto& share : shares)
                v += static_cast<std::int64_t>(share->Sum()[i]);
            carry = v >= 0 ? v / RegBase : -((-v + RegBase - 1) / RegBase);
            outcome.SumReg[i] = i == 0 ? v : v - carry * RegBase;
        }
        // The share whose last power is nearest below P_lastK; a paired term
        // lastK = k + 2 needs one more division.
        outcome.PowerReg = RegNew(n);
        std::int32_t powerIndex = 0;
        for (const auto& share : shares)
            if (share->PowerIndex() <= lastK && share->PowerIndex() > powerIndex) {
                powerIndex = share->PowerIndex();
                for (std::int32_t i = 0; i < n; ++i)
                    outcome.PowerReg[i] = static_cast<std::int64_t>(share->Power()[i]);
            }
        const double lx = Log10(x);
        for (std::int32_t k = powerIndex + 2; k <= lastK; k += 2)
            RegDiv(outcome.PowerReg, x * x, n, StartLimb(k, lx));
        outcome.TermReg = term;
        CompensatedSum deficit;
        deficit.Add(firstFraction);
        std::int64_t terms = 1;
        for (const auto& share : shares) {
            deficit.Add(share->Deficit());
            terms += share->AccountedTerms();
        }
        outcome.Deficit = deficit.Value();
        outcome.DeficitUncertainty = AccountingErrorPerTerm * static_cast<double>(terms) +
                                     AccountingErrorOfSum * std::fabs(outcome.Deficit);
        return outcome;
    }
};

// How the two series are cut into pieces of nearly equal work for the workers.
struct SeriesLayouts {
    std::vector<ShareLayout> series5, series239;
};

// For the vector kernels: arctan(1/5) in two shares of paired terms
// (k = 3, 5 | 11, 13 | ... and 7, 9 | 15, 17 | ...), the power stepping by
// 5^8 = 390 625 and each second term divided by 25 (k + 2) at once;
// arctan(1/239) in two shares (k = 3, 7, ... and 5, 9, ...), stepping by
// 239^4 in two divisions of 57 121.  Pieces of about 0.33, 0.33, 0.24 and 0.24
// of the plain arctan(1/5) work.
const SeriesLayouts VectorLayouts = {{{3, 8, true}, {7, 8, true}}, {{3, 4, false}, {5, 4, false}}};

// For the portable kernel, where a division costs the same at once or in two
// steps: arctan(1/5) in three shares (k = 3, 9, ...; 5, 11, ...; 7, 13, ...),
// stepping by 5^6 = 15 625, and arctan(1/239) whole, stepping by 239^2, which
// spends no extra division: pieces of 0.33, 0.33, 0.33 and 0.29.
const SeriesLayouts PortableLayouts = {{{3, 6, false}, {5, 6, false}, {7, 6, false}}, {{3, 2, false}}};

// The shares of a kernel's run.
const SeriesLayouts& LayoutsFor(EngineKernel kernel)
{
    return kernel == EngineKernel::Portable ? PortableLayouts : VectorLayouts;
}

}  // namespace

RunProgressCounters RunProgress;

namespace {
// The largest fraction reported in this run: a repeat with one more guard
// limb adds its work to the total, and the fraction must not go back for it.
std::atomic<double> ReportedFraction{0.0};
}  // namespace

void ResetRunProgress()
{
    RunProgress.WorkDone = 0;
    RunProgress.WorkTotal = 0;
    ReportedFraction = 0.0;
}

double RunProgressFraction()
{
    const std::int64_t total = RunProgress.WorkTotal.load(std::memory_order_relaxed);
    const std::int64_t done = RunProgress.WorkDone.load(std::memory_order_relaxed);
    const double now = total <= 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    double reported = ReportedFraction.load();
    while (now > reported && !ReportedFraction.compare_exchange_weak(reported, now)) {
    }
    return std::max(now, reported);
}

void SetCombinedDivisorLimit(std::int64_t limit)
{
    CombinedDivisorLimit = std::min<std::int64_t>(limit, engine::LazyDivisorMax);
}

std::size_t UsableCores()
{
#ifdef __linux__
    // The affinity mask: a run pinned to fewer cores, or in a container with
    // a CPU set, uses that many.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&cores));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void SetWorkerCount(std::size_t workers)
{
    RequestedWorkers = workers;
}

bool EngineKernelSupported(EngineKernel kernel)
{
    switch (kernel) {
    case EngineKernel::Avx512: return engine::CpuHasAvx512();
    case EngineKernel::Avx2: return engine::CpuHasAvx2Fma();
    default: return true;
    }
}

void SetEngineKernel(EngineKernel kernel)
{
    ChosenKernel = kernel;
}

EngineKernel ActiveEngineKernel()
{
    EngineKernel kernel = ChosenKernel;
    if (kernel == EngineKernel::Automatic)
        kernel = EngineKernel::Avx512;
    if (kernel == EngineKernel::Avx512 && !engine::CpuHasAvx512())
        kernel = EngineKernel::Avx2;
    if (kernel == EngineKernel::Avx2 && !engine::CpuHasAvx2Fma())
        kernel = EngineKernel::Portable;
    return kernel;
}

namespace {

// The threads of one round of tasks.  However the round is left (the tasks
// done, or an exception of the calling thread, a thread that could not be
// started included), the workers are told to stop and joined before it
// returns, so no thread outlives the round.
class WorkerRound {
public:
    explicit WorkerRound(StopSignal& stop) : stop_(stop) {}
    ~WorkerRound()
    {
        if (!threads_.empty())
            stop_.Cancel();
        JoinAll();
    }
    WorkerRound(const WorkerRound&) = delete;
    WorkerRound& operator=(const WorkerRound&) = delete;

    template <class Body>
    void Start(Body&& body)
    {
        threads_.emplace_back(std::forward<Body>(body));
    }
    void JoinAll()
    {
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
        threads_.clear();
    }

private:
    StopSignal& stop_;
    std::vector<std::thread> threads_;
};

// Runs the tasks on threads of their own while the calling thread handles
// pending events: once at once, so the status is painted, then every few
// milliseconds.  Work too small to pay for threads runs on the calling thread
// after that first round.  An exception of a task is rethrown here; an
// exception of the pending-event routine stops the workers (as an abort
// does), and leaves once they are joined.
void RunWhileHandlingEvents(const std::vector<std::function<void()>>& tasks,
                            const std::function<void()>& pendingEvents, bool small, StopSignal& stop)
{
    if (small) {
        if (pendingEvents)
            pendingEvents();
        for (const auto& task : tasks)
            task();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = tasks.size();
    std::exception_ptr failure;
    // Declared after what the threads use, so it joins them before that goes.
    WorkerRound round(stop);
    for (const auto& task : tasks)
        round.Start([&, task] {
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (error && !failure)
                failure = error;
            --running;
            finished.notify_all();
        });
    if (pendingEvents)
        pendingEvents();
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, PendingEventInterval);
            if (running > 0 && pendingEvents) {
                lock.unlock();
                pendingEvents();
                lock.lock();
            }
        }
    }
    round.JoinAll();
    if (failure)
        std::rethrow_exception(failure);
}

// The tasks on as many threads as the worker count allows: with fewer
// workers than tasks, a thread takes every so-many-th task in turn.
std::vector<std::function<void()>> OnWorkers(std::vector<std::function<void()>> tasks)
{
    const std::size_t threads = std::max<std::size_t>(1, WorkerThreads(tasks.size()));
    if (threads >= tasks.size())
        return tasks;
    std::vector<std::function<void()>> grouped;
    for (std::size_t first = 0; first < threads; ++first)
        grouped.push_back([tasks, first, threads] {
            for (std::size_t i = first; i < tasks.size(); i += threads)
                tasks[i]();
        });
    return grouped;
}

}  // namespace

EngineResult EvaluateSeries(std::int32_t n, std::int32_t workDigits, const std::function<void()>& pendingEvents,
                            const std::atomic<bool>& abortFlag)
{
    // Even the set-up passes over the limbs take tens of milliseconds at the
    // largest counts, so they run on the workers too.
    const EngineKernel kernel = ActiveEngineKernel();
    const SeriesLayouts& layouts = LayoutsFor(kernel);
    // Below about a millisecond of work (some 3 million limb-steps, 4 000
    // decimals and less) starting threads costs more than it saves.
    const double limbSteps = 0.5 * n * (LastIndex(TermBound(5, 16, workDigits)) / 2.0 +
                                        LastIndex(TermBound(239, 4, workDigits)) / 2.0);
    const bool small = limbSteps < SmallWorkLimbSteps;
    StopSignal stop(abortFlag);
    std::unique_ptr<SeriesJob> series5, series239;
    RunWhileHandlingEvents(
        OnWorkers({[&] { series5 = std::make_unique<SeriesJob>(5, 16, n, workDigits, layouts.series5, KernelOf(kernel)); },
                   [&] {
                       series239 =
                           std::make_unique<SeriesJob>(239, 4, n, workDigits, layouts.series239, KernelOf(kernel));
                   }}),
        pendingEvents, small, stop);

    // The passes of all shares in turns, a pass of each share per turn; a
    // worker takes the next pass in that order.  A pass may wait only for the
    // pass before it in its share, which was taken earlier and so is running
    // or done: the workers never wait in a circle.  Where one share has passes
    // left after the others, its passes run side by side, each a block behind
    // the one before.
    std::vector<SeriesShare*> pieces;
    for (const auto& share : series5->shares)
        pieces.push_back(share.get());
    for (const auto& share : series239->shares)
        pieces.push_back(share.get());
    struct PassTask {
        SeriesShare* share;
        std::size_t pass;
    };
    std::vector<PassTask> passes;
    for (std::size_t turn = 0;; ++turn) {
        const std::size_t before = passes.size();
        for (SeriesShare* piece : pieces)
            if (turn < piece->PassCount())
                passes.push_back({piece, turn});
        if (passes.size() == before)
            break;
    }
    for (SeriesShare* piece : pieces)
        RunProgress.WorkTotal.fetch_add(piece->PlannedWork(), std::memory_order_relaxed);
    std::atomic<std::size_t> nextPass{0};
    std::atomic<bool> stopped{false};
    auto work = [&] {
        for (std::size_t i; (i = nextPass.fetch_add(1)) < passes.size();)
            if (!passes[i].share->RunPass(passes[i].pass, stop))
                stopped = true;
    };
    RunWhileHandlingEvents(std::vector<std::function<void()>>(WorkerThreads(passes.size()), work), pendingEvents,
                           small, stop);

    EngineResult result;
    result.Aborted = stopped || abortFlag.load();
    if (!result.Aborted)
        RunWhileHandlingEvents(OnWorkers({[&] { result.Series5 = series5->Outcome(n); },
                                          [&] { result.Series239 = series239->Outcome(n); }}),
                               pendingEvents, small, stop);
    return result;
}

namespace enginebench {

std::vector<std::vector<std::int64_t>> PassWork(std::int32_t n, std::int32_t workDigits)
{
    const EngineKernel kernel = ActiveEngineKernel();
    const SeriesLayouts& layouts = LayoutsFor(kernel);
    std::vector<std::vector<std::int64_t>> work;
    for (auto [x, factor, shareLayouts] : {std::tuple{5, 16, &layouts.series5}, std::tuple{239, 4, &layouts.series239}}) {
        SeriesJob job(x, factor, n, workDigits, *shareLayouts, KernelOf(kernel));
        for (const auto& share : job.shares)
            work.push_back(share->PassWorks());
    }
    return work;
}

namespace {

// The series job that holds share `share` (in PassWork's order), and that share.
struct ShareAlone {
    std::unique_ptr<SeriesJob> job;
    SeriesShare* share;
};

ShareAlone ShareOf(std::int32_t n, std::int32_t workDigits, std::size_t share)
{
    const EngineKernel kernel = ActiveEngineKernel();
    const SeriesLayouts& layouts = LayoutsFor(kernel);
    const bool of5 = share < layouts.series5.size();
    auto job = std::make_unique<SeriesJob>(of5 ? 5 : 239, of5 ? 16 : 4, n, workDigits,
                                           of5 ? layouts.series5 : layouts.series239, KernelOf(kernel));
    SeriesShare* alone = job->shares.at(of5 ? share : share - layouts.series5.size()).get();
    return {std::move(job), alone};
}

}  // namespace

double RunOneShare(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t workers)
{
    const ShareAlone alone = ShareOf(n, workDigits, share);
    const std::atomic<bool> noAbort{false};
    StopSignal stop(noAbort);
    std::atomic<std::size_t> nextPass{0};
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < workers; ++i)
            threads.emplace_back([&] {
                for (std::size_t p; (p = nextPass.fetch_add(1)) < alone.share->PassCount();)
                    alone.share->RunPass(p, stop);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunSharePasses(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t first,
                      std::size_t count)
{
    const ShareAlone alone = ShareOf(n, workDigits, share);
    const std::atomic<bool> noAbort{false};
    StopSignal stop(noAbort);
    alone.share->SkipTo(first);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t p = first; p < first + count && p < alone.share->PassCount(); ++p)
        alone.share->RunPass(p, stop);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace enginebench

}  // namespace uMachinPiRegister
