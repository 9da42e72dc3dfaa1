// Both of Machin's series by binary splitting on GMP integers, into a register's limbs.
#include "BinarySplitting.h"

#include "ForkJoin.h"
#include "LimbConversion.h"
#include "ParallelProduct.h"
#include "PrecisionPlan.h"
#include "ReciprocalDivision.h"
#include "SeriesDivision.h"
#include "SeriesTree.h"
#include "SplittingMemory.h"
#include "SplittingSizes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace uMachinPiRegister {

using namespace splitting;
using uLazRegisterArithDyn::RegLimbDigits;

namespace {

std::atomic<SplittingPhase> Phase{SplittingPhase::Idle};

// The tasks of the last run, for the benchmark's profile; written by the calling thread only.
std::vector<TaskKindProfile> Profile;
BusyTimeline Timeline;

// One run: its sizes and the path they decide, then its three phases, each
// a call into its algorithm's file.
class SplittingRun {
public:
    SplittingRun(std::int32_t n, std::int32_t workDigits, const EngineOptions& options, const std::atomic<bool>& abortFlag)
        : n(n),
          workDigits(workDigits),
          // Small runs are over before threads would have started.
          small(n < 256),
          decimals(RegLimbDigits * static_cast<std::size_t>(n - 1)),
          workersWanted(small ? 1 : WorkersThatPay(decimals, WorkerThreads(256, options.Workers))),
          workers(WorkersForMemory(decimals, workersWanted)),
          byReciprocals(ByReciprocals(decimals, workers)),
          powerOfTenBits(static_cast<std::size_t>(std::ceil(static_cast<double>(decimals) * std::log2(10.0))) + 1),
          run(workers, abortFlag, options.TaskFault)
    {
        result.Workers = workers;
        result.WorkersWanted = workersWanted;
        Plan();
    }

    // The three phases on the run's workers; an aborted run's result says so.
    SplittingResult Evaluate(const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
    {
        struct KeepProfile {
            ForkJoin& run;
            ~KeepProfile()
            {
                Profile = run.Profile();
                Timeline = run.Timeline();
            }
        } keep{run};
        run.Run(
            [&] {
                Enter(SplittingPhase::Series, [&] { SumSeries(); });
                Enter(SplittingPhase::Division, [&] { DivideSeries(); });
                Enter(SplittingPhase::Conversion, [&] { ConvertToLimbs(); });
            },
            pendingEvents, small);
        // A run that stopped without a failure (which Run rethrows) was aborted.
        if (run.Stopped()) {
            if (!abortFlag.load())
                throw std::logic_error("binary splitting: the run stopped without an abort");
            result.Aborted = true;
            return std::move(result);
        }
        progress.Finish();
        return std::move(result);
    }

private:
    template <class Body>
    void Enter(SplittingPhase phase, const Body& body)
    {
        if (run.Stopped())
            return;
        Phase = phase;
        body();
    }
    // The terms each series takes, its chunks, and the work of each phase.
    void Plan();
    // Both series as fractions beside what their divisions and the
    // conversion need from the sizes alone; a series divided by its plan
    // keeps its two halves, merged to the plan's cut in the division.
    void SumSeries();
    // Each series' quotient, and pi's value as their sum, with the deficits.
    void DivideSeries();
    void DivideOne(std::size_t s);
    // pi's value into the register's limbs.
    void ConvertToLimbs();
    // The conversion's powers 10^(12 2^j), and by reciprocals their reciprocals.
    void ConversionTables();
    // 10^E: the run's, or by reciprocals the one made for the series' plan.
    const GmpInteger& PowerOfTen(std::size_t s) const { return byReciprocals ? planned[s].powerOfTen : powerOfTen; }

    const std::int32_t n;
    const std::int32_t workDigits;
    const bool small;
    const std::size_t decimals;
    const std::size_t workersWanted;
    const std::size_t workers;
    // Whether each series is divided by its planned divisor, and the conversion's first halvings by reciprocals.
    const bool byReciprocals;
    const std::size_t powerOfTenBits;
    ForkJoin run;

    TreeShape shape;
    std::array<SeriesSplit, MachinTermCount> series;
    std::array<std::size_t, MachinTermCount> chunks{};
    // Where a series is divided by its plan and has two chunks or more, its
    // last merge goes unreduced and truncated to the plan's cut: it takes
    // neither gcd nor cofactors, and its products drop the bits the division
    // does not read.
    std::array<bool, MachinTermCount> mergedToCut{};
    // There, where that last merge joins its halves: the tree and the plan's gcd both split there.
    std::array<std::int64_t, MachinTermCount> lastMergeAt{};
    std::int64_t divisionWork = 0, conversionWork = 0;
    EvaluationProgress progress;
    std::unique_ptr<OddFactors> factors;
    GmpInteger powerOfTen;
    std::array<GmpInteger, MachinTermCount> seriesPowers, lastMergePowers;
    std::array<PlannedDivisor, MachinTermCount> planned;
    std::array<SeriesQuotient, MachinTermCount> quotients;
    PowerTable powers;
    std::vector<Reciprocal> halvingReciprocals;
    // pi's value, the sum of the quotients, until it is converted.
    GmpInteger value;
    SplittingResult result;
};

void SplittingRun::Plan()
{
    double allBits = 0;
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        series[s].term = MachinTerms[s];
        series[s].terms = (LastIndex(TermBound(series[s].term.x, series[s].term.factor, workDigits)) - 1) / 2 + 1;
        allBits += RangeBits(0, series[s].terms, series[s].term.x);
    }
    std::int64_t total = 0;
    shape = {workers, 0};
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        const SeriesSplit& split = series[s];
        chunks[s] = ChunksOf(split.terms, RangeBits(0, split.terms, split.term.x) / allBits, workers);
        shape.chunks += chunks[s];
        mergedToCut[s] = byReciprocals && chunks[s] >= 2;
        if (mergedToCut[s])
            lastMergeAt[s] = SplitPoint(0, split.terms, split.term.x);
        total += RangeWork(0, split.terms, split.term.x, chunks[s]);
    }
    // Each division: a product and a division of twice the quotient's size;
    // the conversion: one division per halving level.
    const double decimalBits = static_cast<double>(powerOfTenBits);
    divisionWork = 3 * ProductCost(2 * decimalBits);
    conversionWork = ProductCost(decimalBits) * static_cast<std::int64_t>(std::log2(static_cast<double>(n)) + 1);
    progress.Plan(total + static_cast<std::int64_t>(MachinTermCount) * divisionWork + conversionWork);
}

void SplittingRun::SumSeries()
{
    // The odd numbers of the longer series factored, for the reductions and
    // merges; in four parts a worker, so that the workers that start first
    // take more of them (at 6 500 000 decimals the last of 8 started 3.5 ms
    // after the first, with a part of 5 ms each).
    factors = std::make_unique<OddFactors>(std::max(series[0].terms, series[1].terms), workers == 1 ? 1 : 4 * workers);
    run.For("sieve", factors->Segments(), [&](std::size_t i) { factors->SieveSegment(i); });
    run.Do("sieve", [&] { factors->CollectPrimes(); });
    const auto done = [&](std::int64_t work) { progress.Done(work); };
    const auto tree = [&](std::size_t s) {
        SeriesSplit& split = series[s];
        const std::int32_t x = split.term.x;
        const std::int64_t terms = split.terms;
        split.nodes.resize(mergedToCut[s] ? 2 : 1);
        if (!mergedToCut[s]) {
            SumRange(run, shape, x, 0, terms, chunks[s], split.nodes[0], *factors, done);
            return;
        }
        const std::int64_t m = lastMergeAt[s];
        run.Beside([&] { run.Do("merge: power", [&] { PowerOfSquare(lastMergePowers[s], x, terms - m); }); },
                   [&] { SumRange(run, shape, x, m, terms, chunks[s] / 2, split.nodes[1], *factors, done); },
                   [&] { SumRange(run, shape, x, 0, m, chunks[s] / 2, split.nodes[0], *factors, done); });
    };
    // Each series' x^(2M); by reciprocals, each series' planned divisor from
    // it and 10^E, with its lcm in parts, times g of its last merge, which
    // goes unreduced.  Each plan is a branch of its own, beside its tree:
    // both divisors' divisions (GMP's, on one worker each, 0.75 s at
    // 6 500 000 decimals on a Zen 3 core) run side by side, and 10^E is made
    // for each, so that neither waits for the other.
    const auto plan = [&](std::size_t s) {
        const SeriesSplit& split = series[s];
        std::vector<GmpInteger> parts(byReciprocals ? workers : 0);
        GmpInteger shared;
        run.Beside(
            [&] { run.Do("series: power", [&] { PowerOfSquare(seriesPowers[s], split.term.x, split.terms); }); },
            [&] {
                if (byReciprocals)
                    run.Do("plan: power of ten", [&] { mpz_ui_pow_ui(planned[s].powerOfTen.get(), 10, decimals); });
            },
            [&] {
                if (mergedToCut[s])
                    run.Do("plan: gcd", [&] { GcdOfNeighbouringLcms(*factors, 0, lastMergeAt[s], split.terms, shared); });
            },
            [&] {
                run.For("plan: lcm", parts.size(), [&](std::size_t part) {
                    LcmOfOddNumbersPart(*factors, split.terms, part, parts.size(), parts[part], &run.Stop());
                });
            });
        if (!byReciprocals)
            return;
        run.Do("plan: lcm", [&] {
            ProductOfIntegers(parts, planned[s].lcm, &run.Stop());
            if (mergedToCut[s])
                mpz_mul(planned[s].lcm.get(), planned[s].lcm.get(), shared.get());
        });
        run.Do("plan: divisor", [&] { PlanDivisor(series[s], seriesPowers[s], planned[s], run.Stop()); });
    };
    if (!byReciprocals) {
        // Without plans: the trees beside each series' x^(2M) and 10^E for the divisions.
        run.Beside([&] { run.Each(MachinTermCount, tree); },
                   [&] { run.Do("series: power of ten", [&] { mpz_ui_pow_ui(powerOfTen.get(), 10, decimals); }); },
                   [&] { run.Each(MachinTermCount, plan); });
        return;
    }
    // By plans, each series on its own from its terms to its quotient: its
    // tree beside its plan (which, the last branch, runs first on the thread
    // that starts them; isolated, it takes no tree's task while it waits for
    // one of its own), then its last merge and its division, while the other
    // series' tree may still run.  The conversion's tables beside both.
    run.Beside([&] { ConversionTables(); }, [&] {
        run.Each(MachinTermCount, [&](std::size_t s) {
            run.Beside([&] { tree(s); }, [&] { run.Isolated([&] { plan(s); }); });
            if (run.Stopped())
                return;
            Phase = SplittingPhase::Division;
            DivideOne(s);
        });
    });
}

void SplittingRun::DivideSeries()
{
    // Without plans: the conversion's tables beside the divisions, not the
    // series, whose peak of memory they would add to; the divisions first
    // where a worker takes both (the last branch runs first), whose peak
    // they would add to too.
    if (!byReciprocals)
        run.Beside([&] { ConversionTables(); },
                   [&] { run.Each(MachinTermCount, [&](std::size_t s) { DivideOne(s); }); });
    if (run.Stopped())
        return;
    // pi's register value: the sum of the weighted series' quotients, each
    // below its weighted partial sum by its fraction (within its bound).
    powerOfTen.Free();
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        const MachinTerm& term = MachinTerms[s];
        if (s == 0) {
            // The first taken over, not added to zero: no copy of it.
            mpz_swap(value.get(), quotients[s].q.get());
            if (term.sign < 0)
                mpz_neg(value.get(), value.get());
        } else if (term.sign > 0) {
            mpz_add(value.get(), value.get(), quotients[s].q.get());
        } else {
            mpz_sub(value.get(), value.get(), quotients[s].q.get());
        }
        quotients[s].q.Free();
        // Per unit of the series itself, which the formula weighs by its factor.
        const double rounding = 4 * 1.1102230246251565e-16 * quotients[s].fraction;
        result.Deficits[s] = {quotients[s].fraction / term.factor, (quotients[s].truncationBound + rounding) / term.factor};
    }
}

void SplittingRun::DivideOne(std::size_t s)
{
    SeriesSplit& split = series[s];
    // By plans a series comes here on its own, the other one's far smaller or
    // done (arctan(1/239) has 0.29 times arctan(1/5)'s terms); otherwise both
    // series' divisions run side by side.
    const std::size_t seriesAtOnce = byReciprocals ? 1 : MachinTermCount;
    if (mergedToCut[s]) {
        // Its two products of T.
        MergeToCut(run, split.nodes[0], split.nodes[1], lastMergePowers[s], planned[s].shift,
                   SplitLevelsFor((MergeProducts - 1) * seriesAtOnce, workers));
        if (run.Stopped())
            return;
        split.nodes.resize(1);
        progress.Done(MergeWork(0, split.terms, split.term.x));
    }
    DivisionOperands operands;
    bool byPlan = false;
    run.Do("division: operands", [&] {
        byPlan = byReciprocals && PrepareDivisionByPlan(split, planned[s], operands);
        // A truncated T has no way but its plan: neither B nor T's low bits are left.
        if (!byPlan && split.nodes.front().truncated)
            throw std::logic_error("binary splitting: a series' merged denominator is not the planned one");
        if (!byPlan)
            PrepareDivision(split, seriesPowers[s], powerOfTenBits, operands);
        seriesPowers[s].Free();
        BoundTruncation(operands, powerOfTenBits, quotients[s]);
    });
    if (run.Stopped())
        return;
    GmpInteger product;
    MultiplyBeside(run, byPlan ? "division: product by planned inverse" : "division: product", product.get(),
                   operands.dividendHead.get(), byPlan ? planned[s].scaledInverse.get() : PowerOfTen(s).get(),
                   SplitLevelsFor(seriesAtOnce, workers));
    run.Do("division: quotient", [&] {
        if (byPlan)
            QuotientByPlan(product, planned[s], operands, quotients[s]);
        else
            Divide(product, operands, quotients[s]);
        planned[s] = PlannedDivisor{};
        progress.Done(divisionWork);
    });
}

void SplittingRun::ConversionTables()
{
    // The register beside the series, not between the last quotient and the
    // conversion: its zeros are a serial pass over fresh memory.
    run.Do("conversion: register", [&] { result.PiReg = uLazRegisterArithDyn::RegNew(n); });
    // By reciprocals the whole value is halved by them, by HalvingPower's j.
    run.Do("conversion: powers", [&] { BuildPowerTable(byReciprocals ? HalvingPower(n) : FirstHalvingPower(n), powers); });
    if (!byReciprocals)
        return;
    const std::vector<std::size_t> bits = HalvingQuotientBits(n, workers);
    halvingReciprocals.resize(bits.size());
    run.For("conversion: reciprocal", bits.size(), [&](std::size_t j) {
        if (bits[j] == 0)
            return;
        GmpInteger power;
        mpz_set(power.get(), powers[j].get());
        halvingReciprocals[j].Make(std::move(power), bits[j]);
    });
}

void SplittingRun::ConvertToLimbs()
{
    // By reciprocals the whole value is halved by its reciprocal, otherwise by FirstHalvingPower's.
    LimbPiece whole{std::move(value), 0, n, !byReciprocals && powers.size() > FirstHalvingPower(n)};
    // Pieces of `grain` limbs and less are converted whole, about 16 a worker.
    const LimbTarget target{result.PiReg.Limbs(), n, static_cast<std::int32_t>(n / static_cast<std::int32_t>(16 * workers))};
    ConvertPiece(run, whole, powers, halvingReciprocals, target, [&](std::int32_t limbs) {
        progress.Done(conversionWork * limbs / n);
    });
}

}  // namespace

SplittingPhase CurrentSplittingPhase()
{
    return Phase.load();
}

std::vector<TaskKindProfile> LastSplittingProfile()
{
    return Profile;
}

BusyTimeline LastSplittingTimeline()
{
    return Timeline;
}

const char* SplittingLibraryVersion()
{
    return gmp_version;
}

SplittingResult EvaluateBySplitting(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                                    const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
{
    struct Idle {
        ~Idle() { Phase = SplittingPhase::Idle; }
    } idle;
    Profile.clear();
    Timeline = {};
    SplittingRun run(n, workDigits, options, abortFlag);
    return run.Evaluate(pendingEvents, abortFlag);
}

}  // namespace uMachinPiRegister
