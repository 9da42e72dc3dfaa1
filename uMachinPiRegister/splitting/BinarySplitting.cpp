// Both of Machin's series by binary splitting on GMP integers, into a register's limbs.
#include "BinarySplitting.h"

#include "LimbConversion.h"
#include "ParallelProduct.h"
#include "ProcessMemory.h"
#include "ReciprocalDivision.h"
#include "SeriesDivision.h"
#include "SeriesFractions.h"
#include "SplittingMemory.h"
#include "PrecisionPlan.h"
#include "RunProgress.h"
#include "WorkerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <deque>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace uMachinPiRegister {

using namespace splitting;
using uLazRegisterArithDyn::RegLimbDigits;
using uLazRegisterArithDyn::RegBase;
using uLazRegisterArithDyn::TRegister;

namespace {

std::atomic<SplittingPhase> Phase{SplittingPhase::Idle};

// The steps of the last run, for the benchmark's profile; written by the calling thread only.
std::vector<SplittingStep> Profile;

// The phase of a run for its scope; Idle once it is left, however.
class PhaseScope {
public:
    PhaseScope() = default;
    ~PhaseScope() { Phase = SplittingPhase::Idle; }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;
    void Enter(SplittingPhase phase) { Phase = phase; }
};

// The work of one evaluation as it adds to the run's progress; what its
// plan got wrong is made up at its end, so that it ends at its total.
class EvaluationProgress {
public:
    void Plan(std::int64_t total)
    {
        total_ = total;
        RunProgress.WorkTotal.fetch_add(total, std::memory_order_relaxed);
    }
    void Done(std::int64_t work)
    {
        work = std::min(work, total_ - done_.fetch_add(work, std::memory_order_relaxed));
        if (work > 0)
            RunProgress.WorkDone.fetch_add(work, std::memory_order_relaxed);
    }
    void Finish() { Done(total_); }

private:
    std::int64_t total_ = 0;
    std::atomic<std::int64_t> done_{0};
};

// The workers that pay for themselves at a run's size, measured on an 8-core
// AMD EPYC (Zen 3), whole runs with the pool: at 10 000 decimals 2 workers
// took 11 ms, 4 took 14 ms and 8 took 17 ms (1 took 15 ms); at 30 000 two to
// eight took the same 24 ms; from 100 000 on every worker gained (49 ms on 8
// against 56 ms on 4).  Below, a run's steps are too short for the start and
// the wake-ups of more threads.
struct WorkersUpTo {
    std::size_t decimals;
    std::size_t workers;
};
constexpr WorkersUpTo WorkersPaying[] = {{20'000, 2}, {60'000, 4}};

// Divisions by what is made beside the chunks (a series' 10^E / P, the
// halvings' reciprocals): GMP's division costs about three products on one
// worker, where a series then takes one product and a halving two, split
// across the workers; what is made beforehand costs as much again, beside
// the chunks.  On fewer workers that is more work for little gain.  On 8
// workers of a Zen 3 EPYC, whole runs took 1.04 times as long with them at
// 100 000 decimals, 0.95 at 200 000, 0.88 at 300 000 and 0.89 at 1 000 000
// (measured with the series divided by reciprocals too, two products each).
constexpr std::size_t ReciprocalsFromWorkers = 4;
constexpr std::size_t ReciprocalsFromDecimals = 150'000;

// Whether a level of `merges` merges goes in steps apart (MergeApart): where
// its products are few beside the workers.
bool MergesGoApart(std::size_t merges, std::size_t workers)
{
    return SplitLevelsFor(MergeProducts * merges, workers) > 0 || MergeProducts * merges < 2 * workers;
}

std::size_t WorkersThatPay(std::size_t decimals, std::size_t available)
{
    for (const WorkersUpTo& limit : WorkersPaying)
        if (decimals < limit.decimals)
            return std::min(available, limit.workers);
    return available;
}

// The workers of a run, fewer than wanted where only fewer fit into the
// memory the process can get; a run that does not fit on one is refused
// before its first GMP call, whose failure would end the process.
std::size_t WorkersForMemory(std::size_t decimals, std::size_t wanted)
{
    // Where the divisions go by planned reciprocals, a planner per series computes beside the workers.
    const std::size_t fit = WorkersThatFit(
        wanted, AvailableNow(), [decimals](std::size_t workers) { return SplittingPeakBytes(decimals, workers); },
        [decimals](std::size_t workers) {
            const bool planners = workers >= ReciprocalsFromWorkers && decimals >= ReciprocalsFromDecimals;
            return workers + (planners ? MachinTermCount : 0);
        });
    if (fit == 0)
        throw std::bad_alloc();
    return fit;
}

}  // namespace

SplittingPhase CurrentSplittingPhase()
{
    return Phase.load();
}

std::vector<SplittingStep> LastSplittingProfile()
{
    return Profile;
}

const char* SplittingLibraryVersion()
{
    return gmp_version;
}

namespace {

// One run by binary splitting, step by step on the run's pool: each step is
// false once the run stopped, its result then of no use.
class SplittingRun {
public:
    SplittingRun(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                 const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
        : n(n),
          workDigits(workDigits),
          pendingEvents(pendingEvents),
          taskFault(options.TaskFault),
          abortFlag(abortFlag),
          stop(abortFlag),
          // Small runs are over before threads would have started.
          small(n < 256),
          decimals(RegLimbDigits * static_cast<std::size_t>(n - 1)),
          workersWanted(small ? 1 : WorkersThatPay(decimals, WorkerThreads(256, options.Workers))),
          workers(WorkersForMemory(decimals, workersWanted)),
          reciprocals(workers >= ReciprocalsFromWorkers && decimals >= ReciprocalsFromDecimals),
          // The planners compute beside the workers: the scheduler makes room for them.
          pool(workers, stop, !reciprocals),
          decimalBits(static_cast<double>(decimals) * std::log2(10.0)),
          powerOfTenBits(static_cast<std::size_t>(std::ceil(decimalBits)) + 1),
          divisionBySeries(!reciprocals && workers <= MachinTermCount)
    {
        Profile.clear();
        result.Workers = workers;
        result.WorkersWanted = workersWanted;
    }
    // The planners leave at their next look at the stop signal, and are joined.
    ~SplittingRun()
    {
        stop.Cancel();
        JoinPlanners();
    }
    SplittingRun(const SplittingRun&) = delete;
    SplittingRun& operator=(const SplittingRun&) = delete;

    // The terms each series takes, its chunks, and every step's work for the progress.
    void Plan();
    // Both series as fractions: the chunks (and beside them the powers the
    // division and the conversion need), then the merges level by level.
    bool SumSeries();
    // Each series' fraction divided once into its quotient, and pi's value as their sum.
    bool DivideSeries();
    // pi's value into the register's limbs.
    bool ConvertToLimbs();

    SplittingResult Finish()
    {
        progress.Finish();
        return std::move(result);
    }
    // A run that stopped: aborted where the user asked for it; otherwise
    // something failed, and that failure leaves here once every planner is
    // joined, never an empty result that looks aborted.
    SplittingResult Stopped()
    {
        stop.Cancel();
        JoinPlanners();
        for (const std::exception_ptr& failure : plannerFailures)
            if (failure)
                std::rethrow_exception(failure);
        if (!abortFlag.load())
            throw std::logic_error("binary splitting: the run stopped without an abort");
        result.Aborted = true;
        return std::move(result);
    }

private:
    // The levels of merges that do not go apart, from the lowest, in one
    // step (see the definition); false once the run stopped.
    bool MergeLowerLevels();
    // One level of merges; false when none is left.
    bool MergeLevel();
    // Each series' planned divisor on a thread of its own (see planners).
    void StartPlanners();
    void MakePlan(std::size_t s);
    void JoinPlanners();
    struct MergePair {
        Fraction& left;
        Fraction& right;
        std::int32_t x;
        GmpInteger* power;   // x^(2 len_R) made beforehand, or empty
        std::size_t cut;     // for a series' last merge by its plan, the division's cut; else 0
        GmpInteger* shared;  // g made beforehand, or empty
    };
    // g = gcd(L_L, L_R) into right.shared: the one made beside the chunks where there is one.
    void PrepareSharedOrPreset(MergePair m);
    // A level's few merges in steps, each step's parts side by side: the gcds
    // beside the powers x^(2 len_R); the cofactors beside T_L x^(2 len_R),
    // split; then the three products, split `splitLevels` deep.  The left
    // term's power and cofactor used to be one product and the gcd and both
    // cofactors one task, which kept the other workers waiting at the top.
    bool MergeApart(std::size_t count, int splitLevels, const std::function<MergePair(std::size_t)>& merge);
    // pi's value as the sum of the series' quotients, with each series' deficit.
    void SumQuotients(std::array<SeriesQuotient, MachinTermCount>& quotients);
    // Quotients by reciprocals, round by round, each round's products side by side.
    void ByReciprocals(const char* products, const char* rounds, const std::vector<ReciprocalQuotient*>& quotients);
    // One halving of the conversion: every piece by its reciprocal where one serves.
    void HalveByReciprocals(std::vector<LimbPiece>& pieces, std::vector<LimbPiece>& halved);
    // A step's items in order on the pool, timed with the workers' busy time for the profile.
    void InOrder(const char* name, std::size_t count, const std::function<void(std::size_t)>& item);
    // The last step's workers are busy but for `seconds` in all that its items waited for one another.
    void LeaveWaitingOutOfLastStep(double seconds);

    const std::int32_t n;
    const std::int32_t workDigits;
    const std::function<void()>& pendingEvents;
    const std::function<void(std::string_view)>& taskFault;
    const std::atomic<bool>& abortFlag;
    StopSignal stop;
    const bool small;
    const std::size_t decimals;
    const std::size_t workersWanted;
    const std::size_t workers;
    // Whether the series' divisions and the conversion's first halvings go by what is made beside the chunks.
    const bool reciprocals;
    // The run's threads, started once for every step.
    WorkerPool pool;
    const double decimalBits;
    const std::size_t powerOfTenBits;
    // Whether each series' division is one item, on a worker of its own (see DivideSeries).
    const bool divisionBySeries;

    struct Chunk {
        std::size_t series;
        std::size_t index;
        std::int64_t work;
    };
    std::array<SeriesSplit, MachinTermCount> series;
    std::vector<Chunk> chunks;
    EvaluationProgress progress;
    std::int64_t divisionWork_ = 0;
    std::unique_ptr<OddFactors> oddFactors;
    GmpInteger powerOfTen;
    PowerTable powers;
    std::array<GmpInteger, MachinTermCount> seriesPowers;
    std::array<PlannedDivisor, MachinTermCount> plannedDivisors;
    // Where a series' divisor is planned, its last merge goes unreduced: of
    // the merges that keep most workers waiting, it then takes neither the
    // gcd nor the cofactors (two exact divisions, 0.18 s at 6 500 000
    // decimals on a Zen 3 EPYC, half of it alone), only products.  Its g =
    // gcd(L_L, L_R), for the plan, and its power x^(2 len_R) are made beside the chunks.
    std::array<bool, MachinTermCount> lastMergeByPlan{};
    std::array<GmpInteger, MachinTermCount> lastMergeShared;
    // Every merge gets its gcd g (and, where its level goes apart, its power
    // x^(2 len_R)) beside the chunks: both depend on the ranges alone, and
    // the top levels' steps for them kept most workers waiting (0.02 s and
    // 0.03 s at 6 500 000 decimals on 8 workers of a Zen 3 EPYC).  By
    // series, merge level and merge; empty where not made.
    struct PresetMerge {
        GmpInteger shared, power;
    };
    std::array<std::vector<std::vector<PresetMerge>>, MachinTermCount> presets;
    std::size_t mergeLevel = 0;  // the next level MergeLevel merges
    struct PresetLevel {
        std::size_t level;
        bool apart;  // its powers made too
    };
    std::vector<PresetLevel> presetLevels;
    // Merge j of a series' level, with what was made for it beside the chunks; null where nothing is planned.
    PresetMerge* PresetOf(std::size_t s, std::size_t level, std::size_t j)
    {
        return level < presets[s].size() && j < presets[s][level].size() ? &presets[s][level][j] : nullptr;
    }
    // By j, the reciprocal of 10^(RegLimbDigits 2^j) where the first halvings divide by it.
    std::vector<Reciprocal> halvingReciprocals;
    LimbPiece whole_;
    SplittingResult result;
    // The planned divisors are made on threads of their own, beside every
    // step until the division, not as items of the chunk phase: there the
    // longer one, a division by GMP's of the quotient's size, was the
    // phase's longest path up to 1 000 000 decimals and more (0.14 s against
    // the chunks' 0.115 s on 8 workers of a Zen 3 EPYC), while the merges
    // after it leave workers idle.  A planner waits for what its plan is made
    // of (items of the chunk phase), looking at the stop signal meanwhile.
    // Its divisor's cut, once known, is published for its series' last merge
    // (0 until then: that merge then goes exact); a failure stops the run
    // and is rethrown where the division joins the planners.
    std::array<std::vector<GmpInteger>, MachinTermCount> lcmPartsMade;
    std::vector<std::unique_ptr<std::latch>> planInputs;  // the lcm's parts, g, x^(2M) and 10^E
    std::array<std::atomic<std::size_t>, MachinTermCount> plannedCuts{};
    std::array<std::exception_ptr, MachinTermCount> plannerFailures;
    std::array<std::thread, MachinTermCount> planners;
};

void SplittingRun::StartPlanners()
{
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        planners[s] = std::thread([this, s] {
            LowerComputePriority();
            try {
                MakePlan(s);
            } catch (...) {
                plannerFailures[s] = std::current_exception();
                stop.Cancel();
            }
        });
}

void SplittingRun::MakePlan(std::size_t s)
{
    // The items it waits for may never run where the run stops or fails first.
    while (!planInputs[s]->try_wait()) {
        if (stop.Requested())
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (stop.Requested())
        return;
    if (taskFault)
        taskFault("plan");
    GmpInteger& lcm = plannedDivisors[s].lcm;
    ProductOfIntegers(lcmPartsMade[s], lcm, &stop);
    if (lastMergeByPlan[s]) {
        mpz_mul(lcm.get(), lcm.get(), lastMergeShared[s].get());
        lastMergeShared[s].Free();
    }
    if (!stop.Requested())
        PlanDivisor(series[s], seriesPowers[s], powerOfTen, plannedDivisors[s], stop,
                    [&](std::size_t cut) { plannedCuts[s].store(cut, std::memory_order_release); });
}

void SplittingRun::JoinPlanners()
{
    for (std::thread& planner : planners)
        if (planner.joinable())
            planner.join();
}

void SplittingRun::InOrder(const char* name, std::size_t count, const std::function<void(std::size_t)>& item)
{
    std::atomic<std::int64_t> busyNanoseconds{0};
    const auto began = std::chrono::steady_clock::now();
    RunInOrder(
        count, workers,
        [&](std::size_t i) {
            const auto itemBegan = std::chrono::steady_clock::now();
            if (taskFault)
                taskFault(name);
            item(i);
            busyNanoseconds +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - itemBegan)
                    .count();
        },
        pendingEvents, small, stop, &pool);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    Profile.push_back({name, count, seconds, seconds > 0 ? static_cast<double>(busyNanoseconds) * 1e-9 / seconds : 0});
}

void SplittingRun::LeaveWaitingOutOfLastStep(double seconds)
{
    SplittingStep& step = Profile.back();
    if (step.seconds > 0)
        step.busyWorkers = std::max(0.0, step.busyWorkers - seconds / step.seconds);
}

void SplittingRun::Plan()
{
    // The plan: the terms each series takes, the chunks, and every step's work.
    std::int64_t totalWork = 0;
    const double allBits = [&] {
        double bits = 0;
        for (const MachinTerm& term : MachinTerms) {
            const std::int64_t terms = (LastIndex(TermBound(term.x, term.factor, workDigits)) - 1) / 2 + 1;
            bits += RangeBits(0, terms, term.x);
        }
        return bits;
    }();
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        SeriesSplit& split = series[s];
        split.term = MachinTerms[s];
        split.terms = (LastIndex(TermBound(split.term.x, split.term.factor, workDigits)) - 1) / 2 + 1;
        // Chunks in proportion to the series' share of the work, a power of
        // two of them, so that the merges pair them evenly.
        const double bits = RangeBits(0, split.terms, split.term.x);
        const double wanted = workers == 1 ? 1 : 8.0 * static_cast<double>(workers) * bits / allBits;
        std::int64_t count = 1;
        while (count * 2 <= wanted && split.terms / (count * 2) >= MinChunkTerms)
            count *= 2;
        split.nodes.resize(static_cast<std::size_t>(count));
        lastMergeByPlan[s] = reciprocals && count >= 2;
        for (std::int64_t c = 0; c < count; ++c) {
            const std::int64_t a = split.terms * c / count, b = split.terms * (c + 1) / count;
            split.nodes[static_cast<std::size_t>(c)].a = a;
            split.nodes[static_cast<std::size_t>(c)].b = b;
            const std::int64_t work =
                ProductCost(RangeBits(a, b, split.term.x)) * static_cast<std::int64_t>(std::log2(b - a + 1.0) + 1);
            chunks.push_back({s, static_cast<std::size_t>(c), work});
            totalWork += work;
        }
        // The merges above the chunks, each of two products of about half the merged size.
        for (std::int64_t level = count; level > 1; level /= 2)
            for (std::int64_t c = 0; c < level; c += 2)
                totalWork += MergeWork(split.terms * c / level, split.terms * (c + 2) / level, split.term.x);
    }
    // Every level's merges get their gcd beside the chunks, those of levels going apart their power too.
    for (std::size_t level = 0;; ++level) {
        std::size_t merges = 0;
        for (const SeriesSplit& split : series)
            merges += (split.nodes.size() >> level) / 2;
        if (merges == 0)
            break;
        for (std::size_t s = 0; s < MachinTermCount; ++s) {
            presets[s].resize(level + 1);
            presets[s][level].resize((series[s].nodes.size() >> level) / 2);
        }
        presetLevels.push_back({level, MergesGoApart(merges, workers)});
    }
    // The final divisions (a product and a division of twice the quotient's
    // size) and the conversion (one division per halving level).
    divisionWork_ = 3 * ProductCost(2 * decimalBits);
    const std::int64_t conversionWork =
        ProductCost(decimalBits) * static_cast<std::int64_t>(std::log2(static_cast<double>(n)) + 1);
    totalWork += static_cast<std::int64_t>(MachinTermCount) * divisionWork_ + conversionWork;
    progress.Plan(totalWork);
    // The costliest chunks first, so that the workers end together.
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& p, const Chunk& q) { return p.work > q.work; });

}

bool SplittingRun::SumSeries()
{
    // The odd numbers of the longer series factored, for the reductions and
    // merges, by segments side by side (60 ms on one Zen 3 core at 6 500 000 decimals).
    oddFactors = std::make_unique<OddFactors>(
        std::max_element(series.begin(), series.end(), [](const SeriesSplit& p, const SeriesSplit& q) {
            return p.terms < q.terms;
        })->terms,
        workers);
    InOrder("sieve", oddFactors->Segments(), [&](std::size_t i) { oddFactors->SieveSegment(i); });
    if (stop.Requested())
        return false;
    oddFactors->CollectPrimes();
    const OddFactors& factors = *oddFactors;
    // Beside the chunks, first, what the divisions and the conversion need
    // and nothing else: each series' x^(2M), 10^E, each series' planned
    // divisor and what it is made of, the conversion's table.  A plan is
    // made from items of their own taken before it: its lcm in parts (made
    // whole, the lcm of arctan(1/5) took 0.49 s at 6 500 000 decimals on a
    // Zen 3 core, and its plan, waiting for it, was the phase's longest
    // path), its last merge's g, x^(2M) and 10^E.  It waits for them on its
    // latch, counted down however they end; since workers took them before
    // it, it cannot wait for good.
    enum class Kind { LcmPart, LastMergeShared, SeriesPower, PowerOfTen, MergeShared, MergePower, PowerTable, Chunk };
    struct Item {
        Kind kind;
        std::size_t series = 0;
        std::size_t index = 0;  // the lcm's part, the chunk, or the merge
        std::size_t level = 0;  // the merge's level
    };
    std::vector<Item> items;
    const std::size_t lcmParts = reciprocals ? workers : 0;
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        for (std::size_t part = 0; part < lcmParts; ++part)
            items.push_back({Kind::LcmPart, s, part});
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        items.push_back({Kind::LastMergeShared, s});
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        items.push_back({Kind::SeriesPower, s});
    items.push_back({Kind::PowerOfTen});
    for (const PresetLevel& preset : presetLevels)
        for (std::size_t s = 0; s < MachinTermCount; ++s)
            for (std::size_t j = 0; j < presets[s][preset.level].size(); ++j) {
                const bool lastByPlan = lastMergeByPlan[s] && (series[s].nodes.size() >> preset.level) == 2;
                if (!lastByPlan)
                    items.push_back({Kind::MergeShared, s, j, preset.level});
                if (preset.apart)
                    items.push_back({Kind::MergePower, s, j, preset.level});
            }
    // Where each series divides on a worker of its own, the conversion's
    // table is made beside the divisions instead, which end apart.
    if (!divisionBySeries)
        items.push_back({Kind::PowerTable});
    // Without planners, which wait for what comes before them, the chunks
    // come first and the rest, short beside them, after: it fills the time
    // the workers waited at the phase's end for the last chunks (the phase was
    // 1.97 busy at 1 000 000 decimals on 2 workers of a Zen 3 EPYC).
    const auto chunksFrom = reciprocals ? items.end() : items.begin();
    std::vector<Item> chunkItems;
    for (std::size_t c = 0; c < chunks.size(); ++c)
        chunkItems.push_back({Kind::Chunk, 0, c});
    items.insert(chunksFrom, chunkItems.begin(), chunkItems.end());
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        lcmPartsMade[s].resize(lcmParts);
        planInputs.push_back(std::make_unique<std::latch>(static_cast<std::ptrdiff_t>(lcmParts + 3)));
    }
    // Counts down the latches of the plans an item serves, however the item ends, a throw included.
    struct CountDown {
        std::vector<std::latch*> latches;
        ~CountDown()
        {
            for (std::latch* latch : latches)
                latch->count_down();
        }
    };
    if (reciprocals)
        StartPlanners();
    InOrder("chunks and powers", items.size(), [&](std::size_t i) {
        const Item& item = items[i];
        const std::size_t s = item.series;
        CountDown countDown;
        if (item.kind == Kind::PowerOfTen)
            for (const auto& latch : planInputs)
                countDown.latches.push_back(latch.get());
        else if (item.kind == Kind::LcmPart || item.kind == Kind::LastMergeShared || item.kind == Kind::SeriesPower)
            countDown.latches.push_back(planInputs[s].get());
        if (stop.Requested())
            return;
        // A range's ends from the chunks' count: the chunks write their own nodes meanwhile.
        const std::size_t count = series[s].nodes.size();
        auto boundary = [&](std::size_t chunk) {
            return series[s].terms * static_cast<std::int64_t>(chunk) / static_cast<std::int64_t>(count);
        };
        switch (item.kind) {
        case Kind::LcmPart:
            LcmOfOddNumbersPart(factors, series[s].terms, item.index, lcmParts, lcmPartsMade[s][item.index], &stop);
            break;
        case Kind::LastMergeShared:
            if (lastMergeByPlan[s])
                GcdOfNeighbouringLcms(factors, 0, boundary(count / 2), series[s].terms, lastMergeShared[s]);
            break;
        case Kind::SeriesPower:
            PowerOfSquare(seriesPowers[s], series[s].term.x, series[s].terms);
            break;
        case Kind::PowerOfTen:
            mpz_ui_pow_ui(powerOfTen.get(), 10, static_cast<unsigned long>(decimals));
            break;
        case Kind::MergeShared:
        case Kind::MergePower: {
            // Merge j of that level: chunks [2j, 2j + 2) times 2^level, the right range from the middle one.
            const std::size_t width = std::size_t{1} << item.level;
            const std::int64_t a = boundary(2 * item.index * width), m = boundary((2 * item.index + 1) * width),
                               b = boundary((2 * item.index + 2) * width);
            PresetMerge& preset = presets[s][item.level][item.index];
            if (item.kind == Kind::MergeShared)
                GcdOfNeighbouringLcms(factors, a, m, b, preset.shared);
            else
                PowerOfSquare(preset.power, series[s].term.x, b - m);
            break;
        }
        case Kind::PowerTable:
            // With reciprocals the whole value is halved by them, by HalvingPower's j.
            BuildPowerTable(reciprocals ? HalvingPower(n) : FirstHalvingPower(n), powers);
            if (reciprocals) {
                const std::vector<std::size_t> bits = HalvingQuotientBits(n, workers);
                halvingReciprocals.resize(bits.size());
                for (std::size_t j = 0; j < bits.size(); ++j)
                    if (bits[j] > 0 && !stop.Requested()) {
                        GmpInteger power;
                        mpz_set(power.get(), powers[j].get());
                        halvingReciprocals[j].Make(std::move(power), bits[j]);
                    }
            }
            break;
        case Kind::Chunk: {
            const Chunk& chunk = chunks[item.index];
            SeriesSplit& split = series[chunk.series];
            Fraction& node = split.nodes[chunk.index];
            SplitRange(split.term.x, node.a, node.b, node, factors, stop);
            progress.Done(chunk.work);
            break;
        }
        }
    });
    if (stop.Requested())
        return false;
    if (!MergeLowerLevels())
        return false;
    while (MergeLevel()) {
    }
    presets = {};
    return !stop.Requested();
}

// The lower levels, those whose merges do not go apart, as one step: each
// merge's two cofactors, then its three products, level after level, every
// item waiting only for what it needs.  A merge's cofactors wait for the
// products of its two halves, whose merges the first of them finishes; its
// products wait for its cofactors.  Items are taken in that order, so what an
// item waits for is taken already, and counted down however it ends.  Level
// by level, in two steps each, every step waited for its longest item, and
// the calling thread finished each level's merges alone (the merges' idle
// time was 0.018 of 1.1 worker-seconds at 1 000 000 decimals on 2 workers of
// a Zen 3 EPYC, with the cofactors' steps 1.6 busy).
bool SplittingRun::MergeLowerLevels()
{
    std::size_t levels = 0;
    for (;; ++levels) {
        std::size_t merges = 0;
        for (const SeriesSplit& split : series)
            merges += (split.nodes.size() >> levels) / 2;
        if (merges == 0 || MergesGoApart(merges, workers))
            break;
    }
    if (levels == 0)
        return true;
    struct LevelMerge {
        std::size_t series, level, index;  // merge `index` of its series' level
        std::size_t left, right;           // its fractions' places among the series' nodes
        std::int64_t work;
        std::array<int, 2> halves{-1, -1};  // the merges of the level below that make its fractions
        bool finishedAbove = false;         // by the merge its fraction goes into, within these levels
        std::mutex preparing;               // held by the cofactor that prepares the merge
        bool prepared = false;
        CountdownLatch cofactorsDone{2};
        CountdownLatch productsDone{static_cast<std::ptrdiff_t>(MergeProducts)};
    };
    std::deque<LevelMerge> merges;  // stays in place: latches and mutexes cannot move
    std::vector<std::vector<int>> byLevel(levels);
    for (std::size_t level = 0; level < levels; ++level)
        for (std::size_t s = 0; s < MachinTermCount; ++s) {
            const std::size_t width = std::size_t{1} << level;
            const std::vector<Fraction>& nodes = series[s].nodes;
            for (std::size_t j = 0; j < (nodes.size() >> level) / 2; ++j) {
                LevelMerge& merge = merges.emplace_back();
                merge.series = s;
                merge.level = level;
                merge.index = j;
                merge.left = 2 * j * width;
                merge.right = merge.left + width;
                merge.work = MergeWork(nodes[merge.left].a, nodes[std::min(nodes.size(), merge.right + width) - 1].b,
                                       series[s].term.x);
                if (level > 0) {
                    // The level below lists this series' merges in order, after the other series' before it.
                    const auto& below = byLevel[level - 1];
                    std::size_t first = 0;
                    while (merges[static_cast<std::size_t>(below[first])].series != s)
                        ++first;
                    merge.halves = {below[first + 2 * j], below[first + 2 * j + 1]};
                    for (const int half : merge.halves)
                        merges[static_cast<std::size_t>(half)].finishedAbove = true;
                }
                byLevel[level].push_back(static_cast<int>(merges.size() - 1));
            }
        }
    // Each level's items, the costliest merges' first: their cofactors, then their products.
    struct Item {
        int merge;
        int part;  // 0, 1: the cofactors; 2 + p: product p
    };
    std::vector<Item> items;
    for (const std::vector<int>& level : byLevel) {
        std::vector<int> order = level;
        std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
            return merges[static_cast<std::size_t>(p)].work > merges[static_cast<std::size_t>(q)].work;
        });
        for (const int m : order)
            for (int part = 0; part < 2; ++part)
                items.push_back({m, part});
        for (const int m : order)
            for (std::size_t p = 0; p < MergeProducts; ++p)
                items.push_back({m, 2 + static_cast<int>(p)});
    }
    auto left = [&](const LevelMerge& m) -> Fraction& { return series[m.series].nodes[m.left]; };
    auto right = [&](const LevelMerge& m) -> Fraction& { return series[m.series].nodes[m.right]; };
    std::atomic<std::int64_t> waitedNanoseconds{0};
    auto wait = [&](CountdownLatch& latch) {
        if (latch.Reached())
            return;
        const auto began = std::chrono::steady_clock::now();
        latch.Wait();
        waitedNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
                                 .count();
    };
    struct CountDown {
        CountdownLatch& latch;
        ~CountDown() { latch.CountDown(); }
    };
    InOrder("merge: lower levels", items.size(), [&](std::size_t i) {
        LevelMerge& merge = merges[static_cast<std::size_t>(items[i].merge)];
        if (items[i].part < 2) {
            CountDown done{merge.cofactorsDone};
            for (const int half : merge.halves)
                if (half >= 0)
                    wait(merges[static_cast<std::size_t>(half)].productsDone);
            if (stop.Requested())
                return;
            // The first of the two prepares the merge; the other waits for it here.
            if (std::lock_guard lock(merge.preparing); !merge.prepared) {
                for (const int half : merge.halves)
                    if (half >= 0 && !stop.Requested()) {
                        LevelMerge& below = merges[static_cast<std::size_t>(half)];
                        MergeFinish(left(below), right(below));
                    }
                // A series' last merge by its plan: both fractions merge as unreduced ones.
                const SeriesSplit& split = series[merge.series];
                if (lastMergeByPlan[merge.series] && (split.nodes.size() >> merge.level) == 2)
                    left(merge).reduced = right(merge).reduced = false;
                PresetMerge* preset = PresetOf(merge.series, merge.level, merge.index);
                if (!stop.Requested())
                    PrepareSharedOrPreset({left(merge), right(merge), split.term.x, nullptr, 0,
                                           preset ? &preset->shared : nullptr});
                merge.prepared = true;
            }
            if (!stop.Requested())
                PrepareCofactor(left(merge), right(merge), items[i].part == 0 ? Cofactor::Right : Cofactor::Left);
            return;
        }
        CountDown done{merge.productsDone};
        wait(merge.cofactorsDone);
        if (stop.Requested())
            return;
        Multiply(left(merge), right(merge), series[merge.series].term.x, static_cast<MergeProduct>(items[i].part - 2));
        progress.Done(merge.work / static_cast<std::int64_t>(MergeProducts));
    });
    LeaveWaitingOutOfLastStep(static_cast<double>(waitedNanoseconds.load()) * 1e-9);
    if (stop.Requested())
        return false;
    // The merges at the top of these levels (a series' last among them) finished
    // here, and each series' fractions that are left gathered.
    for (LevelMerge& merge : merges)
        if (!merge.finishedAbove)
            MergeFinish(left(merge), right(merge));
    for (SeriesSplit& split : series) {
        std::vector<Fraction> kept;
        for (std::size_t place = 0; place < split.nodes.size(); place += std::size_t{1} << levels)
            kept.push_back(std::move(split.nodes[place]));
        split.nodes = std::move(kept);
    }
    mergeLevel = levels;
    return true;
}

bool SplittingRun::MergeLevel()
{
    struct Merge {
        std::size_t series;
        std::size_t left;
        std::int64_t work;
    };
    std::vector<Merge> merges;
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        for (std::size_t left = 0; left + 1 < series[s].nodes.size(); left += 2) {
            const std::vector<Fraction>& nodes = series[s].nodes;
            merges.push_back({s, left, MergeWork(nodes[left].a, nodes[left + 1].b, series[s].term.x)});
        }
    if (merges.empty())
        return false;
    const std::size_t level = mergeLevel++;
    // A series' last merge by its plan: both fractions merge as unreduced ones,
    // B = L_L L_R = L g, which the plan holds.
    for (std::size_t s = 0; s < MachinTermCount; ++s)
        if (lastMergeByPlan[s] && series[s].nodes.size() == 2)
            series[s].nodes[0].reduced = series[s].nodes[1].reduced = false;
    // Each merge's products on their own, the largest merges' first.
    std::stable_sort(merges.begin(), merges.end(), [](const Merge& p, const Merge& q) { return p.work > q.work; });
    auto left = [&](const Merge& merge) -> Fraction& { return series[merge.series].nodes[merge.left]; };
    auto right = [&](const Merge& merge) -> Fraction& { return series[merge.series].nodes[merge.left + 1]; };
    // The levels above the lower ones (MergeLowerLevels) have few products
    // beside the workers (MergesGoApart holds for each, since it holds for
    // fewer merges once it holds): their merges go in steps apart, each
    // step's parts side by side (see MergeApart).
    const int splitLevels = SplitLevelsFor(MergeProducts * merges.size(), workers);
    // A last merge alone on 8 workers and more goes two levels deep: its
    // products are of unequal sizes, most with one factor shorter than the
    // split, so one level left 7 unequal leaves for 8 workers (0.095 s at
    // 6 500 000 decimals on a Zen 3 EPYC, 0.066 s with two levels).
    const int levels = merges.size() == 1 && workers >= 8 ? 2 : splitLevels;
    if (!MergeApart(merges.size(), levels, [&](std::size_t i) -> MergePair {
            const std::size_t s = merges[i].series;
            const bool last = series[s].nodes.size() == 2;
            PresetMerge* preset = PresetOf(s, level, merges[i].left / 2);
            return {left(merges[i]), right(merges[i]), series[s].term.x, preset ? &preset->power : nullptr,
                    last && lastMergeByPlan[s] ? plannedCuts[s].load(std::memory_order_acquire) : 0,
                    preset ? &preset->shared : nullptr};
        }))
        return false;
    for (const Merge& merge : merges)
        progress.Done(merge.work);
    if (stop.Requested())
        return false;
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        std::vector<Fraction>& nodes = series[s].nodes;
        std::vector<Fraction> merged;
        for (std::size_t left = 0; left < nodes.size(); left += 2) {
            if (left + 1 < nodes.size())
                MergeFinish(nodes[left], nodes[left + 1]);
            merged.push_back(std::move(nodes[left]));
        }
        nodes = std::move(merged);
    }
    return true;
}

bool SplittingRun::DivideSeries()
{
    // The plans made beside the steps so far, waited for on a worker while this thread handles events.
    InOrder("division: plans", 1, [&](std::size_t) { JoinPlanners(); });
    for (const std::exception_ptr& failure : plannerFailures)
        if (failure)
            std::rethrow_exception(failure);
    std::array<DivisionOperands, MachinTermCount> operands;
    std::array<SeriesQuotient, MachinTermCount> quotients;
    if (divisionBySeries) {
        // A series' whole division on one worker each, no step between its
        // parts: in steps, both workers waited at each for the longer series
        // (operands 1.3 busy, the quotients 1.8, at 1 000 000 decimals on 2
        // workers of a Zen 3 EPYC: 0.090 s in all, and the division alone
        // took 0.075 s).  The worker done first makes the conversion's table.
        InOrder("division: by series", MachinTermCount + 1, [&](std::size_t i) {
            if (stop.Requested())
                return;
            if (i == MachinTermCount) {
                BuildPowerTable(FirstHalvingPower(n), powers);
                return;
            }
            PrepareDivision(series[i], seriesPowers[i], powerOfTenBits, operands[i]);
            seriesPowers[i].Free();
            BoundTruncation(operands[i], powerOfTenBits, quotients[i]);
            GmpInteger dividend;
            mpz_mul(dividend.get(), operands[i].dividendHead.get(), powerOfTen.get());
            operands[i].dividendHead.Free();
            if (stop.Requested())
                return;
            Divide(dividend, operands[i], quotients[i]);
            progress.Done(divisionWork_);
        });
        if (stop.Requested())
            return false;
        SumQuotients(quotients);
        return true;
    }
    // Whether a series' divisor is the one planned beside the chunks, with its scaled inverse.
    std::array<bool, MachinTermCount> byPlan{};
    InOrder("division: operands", MachinTermCount,
        [&](std::size_t i) {
            if (stop.Requested())
                return;
            byPlan[i] = PrepareDivisionByPlan(series[i], plannedDivisors[i], operands[i]);
            // A truncated T has no way but its plan: neither B nor T's low bits are left.
            if (!byPlan[i] && series[i].nodes.front().truncated)
                throw std::logic_error("binary splitting: a series' merged denominator is not the planned one");
            if (!byPlan[i])
                PrepareDivision(series[i], seriesPowers[i], powerOfTenBits, operands[i]);
            seriesPowers[i].Free();
        });
    if (stop.Requested())
        return false;
    const bool allByPlan = std::all_of(byPlan.begin(), byPlan.end(), [](bool b) { return b; });
    // Each series' t I by plan, or else t 10^E, as products side by side, then its quotient.
    std::vector<std::unique_ptr<ParallelProduct>> products;
    std::vector<std::pair<std::size_t, std::size_t>> leaves;  // {series, leaf}
    const int levels = SplitLevelsFor(MachinTermCount, workers);
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        BoundTruncation(operands[s], powerOfTenBits, quotients[s]);
        products.push_back(std::make_unique<ParallelProduct>(
            operands[s].dividendHead.get(),
            byPlan[s] ? plannedDivisors[s].scaledInverse.get() : powerOfTen.get(), levels));
        if (!byPlan[s])
            operands[s].dividendHead.Free();
        for (std::size_t p = 0; p < products.back()->Products(); ++p)
            leaves.push_back({s, p});
    }
    InOrder(allByPlan ? "division: products by planned inverses" : "division: products", leaves.size(), [&](std::size_t i) {
        if (!stop.Requested())
            products[leaves[i].first]->Product(leaves[i].second);
    });
    if (stop.Requested())
        return false;
    InOrder("division: quotients", MachinTermCount,
        [&](std::size_t i) {
            if (stop.Requested())
                return;
            GmpInteger product;
            products[i]->Combine(product.get());
            products[i].reset();
            if (byPlan[i]) {
                QuotientByPlan(product, plannedDivisors[i], operands[i], quotients[i]);
                plannedDivisors[i] = PlannedDivisor{};
            } else {
                Divide(product, operands[i], quotients[i]);
            }
            progress.Done(divisionWork_);
        });
    if (stop.Requested())
        return false;
    SumQuotients(quotients);
    return true;
}

void SplittingRun::SumQuotients(std::array<SeriesQuotient, MachinTermCount>& quotients)
{
    powerOfTen.Free();
    // pi's register value: the sum of the weighted series' quotients, each
    // below its weighted partial sum by its fraction (within its bound).
    whole_.count = n;
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        const MachinTerm& term = MachinTerms[s];
        if (term.sign > 0)
            mpz_add(whole_.value.get(), whole_.value.get(), quotients[s].q.get());
        else
            mpz_sub(whole_.value.get(), whole_.value.get(), quotients[s].q.get());
        quotients[s].q.Free();
        // Per unit of the series itself, which the formula weighs by its factor.
        const double rounding = 4 * 1.1102230246251565e-16 * quotients[s].fraction;
        result.Deficits[s] = {quotients[s].fraction / term.factor,
                              (quotients[s].truncationBound + rounding) / term.factor};
    }
}

void SplittingRun::PrepareSharedOrPreset(MergePair m)
{
    if (m.shared && mpz_sgn(m.shared->get()) != 0 && m.left.reduced && m.right.reduced)
        m.right.shared = std::move(*m.shared);
    else
        PrepareShared(m.left, m.right, *oddFactors);
}

bool SplittingRun::MergeApart(std::size_t count, int splitLevels,
                              const std::function<MergePair(std::size_t)>& merge)
{
    for (std::size_t i = 0; i < count; ++i)
        if (MergePair m = merge(i); m.cut > 0)
            TruncateToCut(m.left, m.right, m.cut, DivisionGuardBits);
    InOrder("merge: gcd, powers", 2 * count, [&](std::size_t i) {
        if (stop.Requested())
            return;
        MergePair m = merge(i / 2);
        if (i % 2 == 0)
            PrepareSharedOrPreset(m);
        else if (m.power && mpz_sgn(m.power->get()) != 0)
            m.right.leftTermPower = std::move(*m.power);
        else
            PowerOfSquare(m.right.leftTermPower, m.x, m.right.b - m.right.a);
    });
    if (stop.Requested())
        return false;
    std::vector<std::unique_ptr<ParallelProduct>> leftPowers;
    std::vector<std::pair<std::size_t, std::size_t>> leftLeaves;  // {merge, leaf}
    const int leftLevels = SplitLevelsFor(count, workers);
    for (std::size_t i = 0; i < count; ++i) {
        MergePair m = merge(i);
        leftPowers.push_back(std::make_unique<ParallelProduct>(m.left.T.get(), m.right.leftTermPower.get(), leftLevels));
        m.right.leftTermPower.Free();
        for (std::size_t leaf = 0; leaf < leftPowers.back()->Products(); ++leaf)
            leftLeaves.push_back({i, leaf});
    }
    InOrder("merge: cofactors, left term by power", 2 * count + leftLeaves.size(), [&](std::size_t i) {
        if (stop.Requested())
            return;
        if (i < 2 * count) {
            MergePair m = merge(i / 2);
            PrepareCofactor(m.left, m.right, i % 2 == 0 ? Cofactor::Right : Cofactor::Left);
        } else {
            const auto& [product, leaf] = leftLeaves[i - 2 * count];
            leftPowers[product]->Product(leaf);
        }
    });
    if (stop.Requested())
        return false;
    InOrder("merge: left terms", count, [&](std::size_t i) {
        MergePair m = merge(i);
        leftPowers[i]->Combine(m.left.T.get());
        leftPowers[i].reset();
        ReleaseShared(m.right);
        DropLowBits(m.left, m.right);
    });
    std::vector<std::unique_ptr<ParallelProduct>> products;
    std::vector<std::pair<std::size_t, MergeProduct>> made;  // {merge, product}, by product
    std::vector<std::pair<std::size_t, std::size_t>> leaves;  // {product, leaf}
    for (std::size_t i = 0; i < count; ++i) {
        MergePair m = merge(i);
        const auto factors = MergeFactors(m.left, m.right);
        for (std::size_t p = 0; p < MergeProducts; ++p) {
            // A truncated merge's B is not made.
            if (m.right.truncated && static_cast<MergeProduct>(p) == MergeProduct::Denominator)
                continue;
            products.push_back(std::make_unique<ParallelProduct>(factors[p].first, factors[p].second, splitLevels));
            made.push_back({i, static_cast<MergeProduct>(p)});
            for (std::size_t leaf = 0; leaf < products.back()->Products(); ++leaf)
                leaves.push_back({products.size() - 1, leaf});
        }
    }
    InOrder("merge: split products", leaves.size(), [&](std::size_t i) {
        if (!stop.Requested())
            products[leaves[i].first]->Product(leaves[i].second);
    });
    if (stop.Requested())
        return false;
    InOrder("merge: combine", products.size(), [&](std::size_t i) {
        MergePair m = merge(made[i].first);
        products[i]->Combine(MergeProductTarget(m.left, m.right, made[i].second));
        products[i].reset();
    });
    return !stop.Requested();
}

void SplittingRun::ByReciprocals(const char* products, const char* rounds,
                                 const std::vector<ReciprocalQuotient*>& quotients)
{
    for (;;) {
        std::vector<std::pair<ReciprocalQuotient*, std::size_t>> leaves;
        std::vector<ReciprocalQuotient*> pending;
        for (ReciprocalQuotient* quotient : quotients)
            if (!quotient->Done()) {
                pending.push_back(quotient);
                for (std::size_t i = 0; i < quotient->Products(); ++i)
                    leaves.push_back({quotient, i});
            }
        if (pending.empty())
            return;
        InOrder(products, leaves.size(), [&](std::size_t i) {
            if (!stop.Requested())
                leaves[i].first->Product(leaves[i].second);
        });
        if (stop.Requested())
            return;
        InOrder(rounds, pending.size(), [&](std::size_t i) { pending[i]->Advance(); });
    }
}

void SplittingRun::HalveByReciprocals(std::vector<LimbPiece>& pieces, std::vector<LimbPiece>& halved)
{
    std::vector<std::unique_ptr<ReciprocalQuotient>> byReciprocal(pieces.size());
    const int levels = SplitLevelsFor(pieces.size(), workers);
    // Pieces no reciprocal serves are halved by GMP's division here, the others set up.
    InOrder("conversion: halving", pieces.size(), [&](std::size_t i) {
        if (stop.Requested())
            return;
        LimbPiece& piece = pieces[i];
        if (piece.count > LeafLimbs) {
            const std::size_t j = HalvingPower(piece.count);
            if (j < halvingReciprocals.size() && halvingReciprocals[j].Serves(piece.value.get()))
                byReciprocal[i] = std::make_unique<ReciprocalQuotient>(halvingReciprocals[j],
                                                                       std::move(piece.value), levels);
            else
                SplitPiece(piece, powers, halved[2 * i]);
        }
    });
    if (stop.Requested())
        return;
    std::vector<ReciprocalQuotient*> rounds;
    for (const auto& quotient : byReciprocal)
        if (quotient)
            rounds.push_back(quotient.get());
    ByReciprocals("conversion: reciprocal products", "conversion: reciprocal rounds", rounds);
    if (stop.Requested())
        return;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (byReciprocal[i]) {
            halved[2 * i].value = std::move(byReciprocal[i]->Quotient());
            pieces[i].value = std::move(byReciprocal[i]->Remainder());
            SplitCounts(pieces[i], halved[2 * i]);
        }
        // A piece too small to halve goes on whole, beside an empty one.
        halved[2 * i + 1] = std::move(pieces[i]);
    }
}

bool SplittingRun::ConvertToLimbs()
{
    result.PiReg = uLazRegisterArithDyn::RegNew(n);
    std::int64_t* limbs = result.PiReg.Limbs();
    std::vector<LimbPiece> pieces;
    pieces.push_back(std::move(whole_));
    auto splittable = [](const LimbPiece& piece) { return piece.count > LeafLimbs; };
    // The first halvings by reciprocals, where they are made, while the pieces are fewer than the workers.
    while (!halvingReciprocals.empty() && pieces.size() < workers && std::any_of(pieces.begin(), pieces.end(), splittable)) {
        std::vector<LimbPiece> halved(2 * pieces.size());
        HalveByReciprocals(pieces, halved);
        if (stop.Requested())
            return false;
        pieces = std::move(halved);
    }
    // The rest by GMP's division, each piece taken by whichever worker is
    // free: level by level, each level waited for its longest piece (1.6
    // busy on 2 workers at 1 000 000 decimals on a Zen 3 EPYC, pieces of a level
    // differing by up to twice in size).  Pieces of `grain` limbs and less
    // are converted whole, about 16 a worker.
    const auto grain = static_cast<std::int32_t>(n / static_cast<std::int32_t>(16 * workers));
    if (pieces.size() == 1 && powers.size() > FirstHalvingPower(pieces.front().count)) {
        pieces.front().whole = true;
        // On several workers the first halving's remainder is a product they
        // share, where the quotient is shorter than the divisor: the estimate
        // then divides the top bits alone.  Where it is not (HalvingPower's
        // split), the estimate is GMP's whole division, and the product on top
        // cost more than it saved (0.19 s for GMP's 0.17 s at 6 500 000 on 2 workers).
        const std::int32_t count = pieces.front().count;
        if (workers > 1 && count > std::max(grain, LeafLimbs) && FirstHalvingPower(count) > HalvingPower(count)) {
            LimbPiece high;
            FirstHalving first(pieces.front(), powers, 1);
            InOrder("conversion: first quotient", 1, [&](std::size_t) { first.Estimate(); });
            if (stop.Requested())
                return false;
            InOrder("conversion: first remainder", first.Products(), [&](std::size_t i) {
                if (!stop.Requested())
                    first.Product(i);
            });
            if (stop.Requested())
                return false;
            first.Finish(high);
            pieces.push_back(std::move(high));
        }
    }
    PieceQueue queue(std::move(pieces));
    InOrder("conversion: halvings and limbs", workers,
            [&](std::size_t) { ConvertFromQueue(queue, grain, powers, limbs, stop); });
    LeaveWaitingOutOfLastStep(queue.SecondsWaited());
    return !stop.Requested();
}

}  // namespace

SplittingResult EvaluateBySplitting(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                                    const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
{
    PhaseScope phase;
    SplittingRun run(n, workDigits, options, pendingEvents, abortFlag);
    run.Plan();
    phase.Enter(SplittingPhase::Series);
    if (!run.SumSeries())
        return run.Stopped();
    phase.Enter(SplittingPhase::Division);
    if (!run.DivideSeries())
        return run.Stopped();
    phase.Enter(SplittingPhase::Conversion);
    if (!run.ConvertToLimbs())
        return run.Stopped();
    return run.Finish();
}

}  // namespace uMachinPiRegister
