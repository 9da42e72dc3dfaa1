// The fast evaluation of both series: the same registers as the step-by-step reference.
//
// The share plan says which pass of which share covers which terms; the pass
// pipeline lets the passes of a share run side by side; the scheduler puts
// the passes on the workers.  This file holds the limbs: each share's power
// and sum, their set-up by the register operations, and the outcome.
#include "SeriesEngine.h"
#include "SeriesEngineBench.h"

#include "PassPipeline.h"
#include "PrecisionPlan.h"
#include "WorkerScheduler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;
using engine::GroupPass;
using engine::Lanes;

namespace {

// Limb sums grow by less than Lanes * 10^12 per pass; 128 passes stay far
// below 2^53, where doubles stop holding every integer.
constexpr int PassesBetweenNormalizing = 128;

// Room before limb 0 for the kernel's lanes that start below limb 0.
constexpr std::size_t FrontPadding = Lanes;

// Below about a millisecond of work (some 3 million limb-steps, 4 000
// decimals and less) starting threads costs more than it saves.
constexpr double SmallWorkLimbSteps = 3e6;

// A padded limb array of doubles; Limbs()[i] is limb i.
class LimbBuffer {
public:
    explicit LimbBuffer(std::int32_t n) : storage_(FrontPadding + static_cast<std::size_t>(n) + Lanes, 0.0) {}
    double* Limbs() { return storage_.data() + FrontPadding; }

private:
    std::vector<double> storage_;
};

// Settles the carries of a sum of limbs held in doubles, highest index
// first; limb 0 takes the last carry.
void NormalizeDoubles(double* limbs, std::int32_t n)
{
    constexpr double base = RegBaseAsDouble;
    // The correctly rounded 10^-12, as the literal 1e-12 would be.
    constexpr double inverseBase = 1 / base;
    double carry = 0;
    for (std::int32_t i = n - 1; i >= 1; --i) {
        double v = limbs[i] + carry;
        double c = std::floor(v * inverseBase);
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

// One share of a series: its power and sum limbs, its passes in a pipeline,
// and the ledger of what their truncations lost.
class SeriesShare {
public:
    // firstPower is P_firstK = trunc(B / x^firstK), B the register's one, and
    // firstFraction the part B / x^firstK - P_firstK it lost.
    SeriesShare(const ShareTerms& terms, const TRegister& firstPower, double firstFraction, std::int64_t* term,
                const KernelEntry& kernel, std::int64_t combinedDivisorLimit)
        : terms_(terms), power_(terms.n), sum_(terms.n), term_(term), kernel_(kernel.run),
          combinedDivisorLimit_(combinedDivisorLimit),
          passFirstK_(PassFirstTerms(terms)), pipeline_(passFirstK_.size()), ledger_(firstFraction)
    {
        for (std::int32_t i = 0; i < terms.n; ++i)
            power_.Limbs()[i] = static_cast<double>(firstPower[i]);
    }

    std::size_t PassCount() const { return passFirstK_.size(); }
    void SkipTo(std::size_t first) { pipeline_.SkipTo(first); }

    // Runs pass `index`, beside the pass before it when that one still runs:
    // the gate keeps this one behind it, limb for limb.  Every
    // PassesBetweenNormalizing passes it first waits for all before it and
    // settles the sum's carries; the last pass settles them at the end.
    // Returns false when stopped before the pass was done.
    bool RunPass(std::size_t index, const StopSignal& stop)
    {
        PassPipeline::Gate gate(pipeline_, index, stop);
        if (index > 0 && index % PassesBetweenNormalizing == 0) {
            if (!pipeline_.PredecessorComplete(index, &stop) || stop.Requested())
                return pipeline_.GiveUp(index);
            NormalizeDoubles(sum_.Limbs(), terms_.n);
        }
        if (stop.Requested())
            return pipeline_.GiveUp(index);
        GroupPass pass = PassAt(index);
        engine::PassRemainders remainders{};
        pass.gate = &gate;
        pass.remainders = &remainders;
        kernel_(pass);
        // The pass before accounts first: its last power is this pass's first.
        if (gate.Refused() || !pipeline_.PredecessorComplete(index, &stop))
            return pipeline_.GiveUp(index);
        Account(pass, remainders);
        RunProgress.WorkDone.fetch_add(WorkOf(pass), std::memory_order_relaxed);
        if (index + 1 == PassCount())
            NormalizeDoubles(sum_.Limbs(), terms_.n);
        pipeline_.Complete(index);
        return true;
    }

    // The work of each pass, in the units of RunProgress.
    std::vector<std::int64_t> PassWorks() const
    {
        std::vector<std::int64_t> works;
        for (std::int32_t k0 : passFirstK_)
            works.push_back(WorkOf(PlanPass(terms_, k0, combinedDivisorLimit_)));
        return works;
    }

    std::int64_t PlannedWork() const
    {
        const std::vector<std::int64_t> works = PassWorks();
        return std::accumulate(works.begin(), works.end(), std::int64_t{0});
    }

    std::int32_t PowerIndex() const { return LastPowerIndex(terms_); }
    const double* Power() { return power_.Limbs(); }
    const double* Sum() { return sum_.Limbs(); }
    // Once every pass is done: what the share's truncations lost.
    const TruncationLedger& Ledger() const { return ledger_; }

private:
    GroupPass PassAt(std::size_t index)
    {
        GroupPass pass = PlanPass(terms_, passFirstK_[index], combinedDivisorLimit_);
        pass.power = power_.Limbs();
        pass.sum = sum_.Limbs();
        pass.term = term_;
        return pass;
    }

    // The pass's remainders into the ledger, lane by lane in the order of the
    // series; the pass before has accounted already.
    void Account(const GroupPass& pass, const engine::PassRemainders& remainders)
    {
        for (int j = 0; j < Lanes; ++j) {
            ledger_.PowerDivided(remainders.power[j], pass.powerDivisor[0][j] * pass.powerDivisor[1][j]);
            if (pass.sign[j] != 0)
                ledger_.TermTaken(pass.sign[j], remainders.term[j], pass.termDivisor[j]);
            if (pass.secondSign[j] != 0)
                ledger_.TermTaken(pass.secondSign[j], remainders.second[j],
                                  pass.secondStepDivisor[j] * pass.secondTermDivisor[j]);
        }
    }

    ShareTerms terms_;
    LimbBuffer power_, sum_;
    std::int64_t* term_;
    void (*kernel_)(const GroupPass&);
    std::int64_t combinedDivisorLimit_;
    std::vector<std::int32_t> passFirstK_;  // the first lane's term of each pass
    PassPipeline pipeline_;
    // Written by each pass in turn, after the pass before it is complete.
    TruncationLedger ledger_;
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

    SeriesJob(const MachinTerm& machin, std::int32_t n, std::int32_t workDigits, const std::vector<ShareLayout>& layouts,
              const KernelEntry& kernel, std::int64_t combinedDivisorLimit)
        : x(machin.x)
    {
        const double lx = Log10(x);
        lastK = LastIndex(TermBound(x, machin.factor, workDigits));
        firstPower = RegNew(n);
        firstPower[0] = 1;
        // The first term is P_1 itself; it misses what its division leaves over.
        firstFraction = static_cast<double>(DivideWithRemainder(firstPower, x, n, 0)) / x;
        term = RegNew(n);
        // P_3, P_5, ... by the register operations, up to the last first term,
        // with the fraction each misses.
        TRegister power = firstPower.Copy();
        TruncationLedger powerLedger(firstFraction);
        std::int32_t k = 1;
        for (const ShareLayout& layout : layouts) {
            for (; k < layout.firstK; k += 2) {
                const std::int64_t r = DivideWithRemainder(power, x * x, n, StartLimb(k + 2, lx));
                powerLedger.PowerDivided(static_cast<double>(r), static_cast<double>(x) * x);
            }
            shares.push_back(std::make_unique<SeriesShare>(ShareTerms{x, n, layout, lastK}, power,
                                                           powerLedger.PowerFraction(), term.Limbs(), kernel,
                                                           combinedDivisorLimit));
        }
    }

    SeriesOutcome Outcome(std::int32_t n)
    {
        SeriesOutcome outcome;
        outcome.LastK = lastK;
        outcome.Terms = (lastK - 1) / 2;
        outcome.SubtractNext = outcome.Terms % 2 == 0;
        // The shares' sums and the first term, their carries settled as the register's are.
        TRegister sum = firstPower.Copy();
        for (const auto& share : shares)
            for (std::int32_t i = 0; i < n; ++i)
                sum[i] += static_cast<std::int64_t>(share->Sum()[i]);
        const std::vector<std::int64_t> settled = NormalizedLimbs(sum);
        std::copy(settled.begin(), settled.end(), sum.Limbs());
        outcome.SumReg = sum;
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
        std::vector<TruncationLedger> ledgers;
        for (const auto& share : shares)
            ledgers.push_back(share->Ledger());
        outcome.Deficit = DeficitOf(firstFraction, ledgers);
        return outcome;
    }
};

// Both series of a run, set up for the kernel.
using SeriesJobs = std::array<std::unique_ptr<SeriesJob>, MachinTermCount>;

// The tasks that set up each series of `jobs`.
std::vector<Task> SetUpTasks(SeriesJobs& jobs, std::int32_t n, std::int32_t workDigits, const KernelEntry& kernel,
                             std::int64_t combinedDivisorLimit)
{
    std::vector<Task> tasks;
    for (std::size_t i = 0; i < MachinTermCount; ++i)
        tasks.push_back([&jobs, i, n, workDigits, &kernel, combinedDivisorLimit] {
            jobs[i] = std::make_unique<SeriesJob>(MachinTerms[i], n, workDigits, (*kernel.layouts)[i], kernel,
                                                  combinedDivisorLimit);
        });
    return tasks;
}

// Second terms divide at once while x^2 (k + 2) stays a lazy divisor.
std::int64_t CombinedDivisorLimitOf(const EngineOptions& options)
{
    return std::min<std::int64_t>(options.CombinedDivisorLimit, engine::LazyDivisorMax);
}

}  // namespace

bool EngineKernelSupported(EngineKernel kernel)
{
    return SupportedKernel(kernel).kernel == kernel || kernel == EngineKernel::Automatic;
}

EngineKernel KernelFor(EngineKernel requested)
{
    return SupportedKernel(requested).kernel;
}

EngineResult EvaluateSeries(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                            const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
{
    const KernelEntry& kernel = SupportedKernel(options.Kernel);
    const bool small = RunLimbSteps(n, workDigits) < SmallWorkLimbSteps;
    StopSignal stop(abortFlag);
    // The run's threads, started once for every step below.
    WorkerPool pool(WorkerThreads(std::numeric_limits<std::size_t>::max(), options.Workers), stop);
    // Even the set-up passes over the limbs take tens of milliseconds at the
    // largest counts, so they run on the workers too.
    SeriesJobs jobs;
    RunWhileHandlingEvents(OnWorkers(SetUpTasks(jobs, n, workDigits, kernel, CombinedDivisorLimitOf(options)), options.Workers),
                           pendingEvents, small, stop, &pool);

    // The passes of all shares in turns, a pass of each share per turn; a
    // worker takes the next pass in that order.  A pass may wait only for the
    // pass before it in its share, which was taken earlier and so is running
    // or done: the workers never wait in a circle.  Where one share has passes
    // left after the others, its passes run side by side, each a block behind
    // the one before.
    std::vector<SeriesShare*> shares;
    for (const auto& job : jobs)
        for (const auto& share : job->shares)
            shares.push_back(share.get());
    std::vector<std::size_t> passCounts;
    for (SeriesShare* share : shares) {
        passCounts.push_back(share->PassCount());
        RunProgress.WorkTotal.fetch_add(share->PlannedWork(), std::memory_order_relaxed);
    }
    const std::vector<TurnItem> passes = InTurns(passCounts);
    std::atomic<bool> stopped{false};
    RunInOrder(
        passes.size(), WorkerThreads(passes.size(), options.Workers),
        [&](std::size_t i) {
            if (!shares[passes[i].sequence]->RunPass(passes[i].item, stop))
                stopped = true;
        },
        pendingEvents, small, stop, &pool);

    EngineResult result;
    result.Aborted = stopped || abortFlag.load();
    if (!result.Aborted) {
        std::vector<Task> outcomes;
        for (std::size_t i = 0; i < MachinTermCount; ++i)
            outcomes.push_back([&, i] { result.Series[i] = jobs[i]->Outcome(n); });
        RunWhileHandlingEvents(OnWorkers(outcomes, options.Workers), pendingEvents, small, stop, &pool);
    }
    return result;
}

namespace enginebench {

namespace {

// The series job that holds share `share` (in PassWork's order), and that share.
struct ShareAlone {
    std::unique_ptr<SeriesJob> job;
    SeriesShare* share;
};

ShareAlone ShareOf(std::int32_t n, std::int32_t workDigits, std::size_t share)
{
    const KernelEntry& kernel = SupportedKernel(EngineKernel::Automatic);
    for (std::size_t i = 0; i < MachinTermCount; ++i) {
        const std::vector<ShareLayout>& layouts = (*kernel.layouts)[i];
        if (share < layouts.size()) {
            auto job = std::make_unique<SeriesJob>(MachinTerms[i], n, workDigits, layouts, kernel, engine::LazyDivisorMax);
            SeriesShare* alone = job->shares.at(share).get();
            return {std::move(job), alone};
        }
        share -= layouts.size();
    }
    throw std::out_of_range("no such share");
}

}  // namespace

std::vector<std::vector<std::int64_t>> PassWork(std::int32_t n, std::int32_t workDigits)
{
    const KernelEntry& kernel = SupportedKernel(EngineKernel::Automatic);
    std::vector<std::vector<std::int64_t>> work;
    for (std::size_t i = 0; i < MachinTermCount; ++i) {
        const SeriesJob job(MachinTerms[i], n, workDigits, (*kernel.layouts)[i], kernel, engine::LazyDivisorMax);
        for (const auto& share : job.shares)
            work.push_back(share->PassWorks());
    }
    return work;
}

double RunOneShare(std::int32_t n, std::int32_t workDigits, std::size_t share, std::size_t workers)
{
    const ShareAlone alone = ShareOf(n, workDigits, share);
    const std::atomic<bool> noAbort{false};
    StopSignal stop(noAbort);
    const auto start = std::chrono::steady_clock::now();
    RunInOrder(
        alone.share->PassCount(), workers, [&](std::size_t pass) { alone.share->RunPass(pass, stop); }, {}, false,
        stop);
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
