// Both of Machin's series by binary splitting on GMP integers, into a register's limbs.
#include "BinarySplitting.h"

#include "GmpInteger.h"
#include "MachinTerms.h"
#include "OddFactors.h"
#include "ParallelProduct.h"
#include "PrecisionPlan.h"
#include "RunProgress.h"
#include "WorkerScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace uMachinPiRegister {

using splitting::GmpInteger;
using splitting::OddFactors;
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

// ---- The work of a step, planned from its size ---------------------------------

// A product of two numbers of `bits` bits each costs about bits log bits;
// the unit is a 64-bit word.
std::int64_t ProductCost(double bits)
{
    return static_cast<std::int64_t>(bits / 64 * std::log2(bits + 2) + 1);
}

// Ranges of this many terms and more are reduced.  Near 4.6 million the lcm
// of 128 odd numbers has 82 % of their product's bits, of 1 024 71 %, of
// 16 384 54 %, of 262 144 36 %; what the
// reduction costs (a sort of the range's prime factors, two exact divisions)
// is repaid by the merges above: 6 500 000 decimals on 2 cores took about
// 9.8 s of CPU from 128 terms on, 10.3 s from 512 and 11 s from 1 024.
constexpr std::int64_t ReduceFromTerms = 128;

// log2 of the sizes a range of terms of arctan(1/x) brings: each term j
// multiplies the power by x^2 and the odd product B by 2j + 1; a reduced
// range's lcm takes about log2(2b / (b - a)) + 3.2 bits a term instead (a fit
// to the ranges near 4.6 million terms of the table above).
double RangeBits(std::int64_t a, std::int64_t b, std::int32_t x)
{
    const double middle = 0.5 * static_cast<double>(a + b), length = static_cast<double>(b - a);
    double odd = std::log2(2 * middle + 1);
    if (b - a >= ReduceFromTerms)
        odd = std::min(odd, std::log2(2 * static_cast<double>(b) / length) + 3.2);
    return length * (odd + 2 * std::log2(static_cast<double>(x)));
}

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

// A merge of the range a .. b-1: three products of about half its size.
std::int64_t MergeWork(std::int64_t a, std::int64_t b, std::int32_t x)
{
    return 3 * ProductCost(RangeBits(a, b, x) / 2);
}

// ---- The series as fractions ------------------------------------------------

// The terms j = a .. b-1 of arctan(1/x) = sum of (-1)^j / ((2j+1) x^(2j+1)),
// scaled to start at j = a:
//   sum of (-1)^j / ((2j+1) x^(2(j-a))) = T / (B x^(2(b-a))),
// B the product of the odd 2j + 1.  The power of x stays apart, a pure power
// computed where it is needed, since it shares no factor with B.
//
// T shares with B the factor B / lcm(2a + 1, ..., 2b - 1): every term's
// denominator divides the lcm.  A range of many terms is reduced by it, so
// that B is the lcm, the fewer bits a term the longer the range, and every
// merge above it multiplies smaller numbers.  Over arctan(1/5)'s 4.6 million
// terms the lcm has 13 million bits (log2 e per odd number up to 2b), the
// product 100 million.
struct Fraction {
    GmpInteger T, B;
    GmpInteger merged;  // the merged denominator while a merge with the fraction on its left runs
    // While a merge of reduced fractions runs, on the right one: L / L_L and
    // L / L_R, L the merged lcm and L_L, L_R the two fractions' B.
    GmpInteger rightCofactor, leftCofactor;
    // While a merge's products run split across the workers, on the right
    // one: x^(2 len_R) times the factor of T_L.
    GmpInteger leftTermFactor;
    std::int64_t a = 0, b = 0;
    bool reduced = false;  // B is the lcm of the range's odd numbers, not their product
};


// T and B divided by B / lcm, which divides both.
void Reduce(Fraction& node, const OddFactors& factors)
{
    GmpInteger excess;
    ProductOverLcm(factors, node.a, node.b, excess);
    if (mpz_cmp_ui(excess.get(), 1) != 0) {
        mpz_divexact(node.T.get(), node.T.get(), excess.get());
        mpz_divexact(node.B.get(), node.B.get(), excess.get());
    }
    node.reduced = true;
}

// Before a merge's products: where either side is reduced, both are made so,
// and the cofactors L / L_L = L_R / g and L / L_R = L_L / g of the merged lcm
// are taken, g = gcd(L_L, L_R).
void PrepareMerge(Fraction& left, Fraction& right, const OddFactors& factors)
{
    if (!left.reduced && !right.reduced)
        return;
    if (!left.reduced)
        Reduce(left, factors);
    if (!right.reduced)
        Reduce(right, factors);
    GmpInteger shared;
    GcdOfNeighbouringLcms(factors, left.a, right.a, right.b, shared);
    mpz_divexact(right.rightCofactor.get(), right.B.get(), shared.get());
    mpz_divexact(right.leftCofactor.get(), left.B.get(), shared.get());
}

// x^(2 len) into `power`.
void PowerOfSquare(GmpInteger& power, std::int32_t x, std::int64_t len)
{
    mpz_ui_pow_ui(power.get(), static_cast<unsigned long>(x) * static_cast<unsigned long>(x),
                  static_cast<unsigned long>(len));
}

// Adjacent ranges [a, m) and [m, b): the sum of the right one is x^(2(m-a))
// smaller relative to the left's start, so
//   T = T_L B_R x^(2(b-m)) + B_L T_R,   B = B_L B_R,
// and for reduced fractions, with their merged lcm L,
//   T = T_L (L / L_L) x^(2(b-m)) + (L / L_R) T_R,   B = L = L_L (L / L_L).
// Its three products read each other's inputs only, so they may run side by
// side; the sum and the new B are taken once all three are done.
enum class MergeProduct { LeftTerm, RightTerm, Denominator };
constexpr std::size_t MergeProducts = 3;

void Multiply(Fraction& left, Fraction& right, std::int32_t x, MergeProduct product)
{
    // PrepareMerge made both sides reduced or left both as they were.
    mpz_srcptr rightFactor = right.reduced ? right.rightCofactor.get() : right.B.get();
    mpz_srcptr leftFactor = right.reduced ? right.leftCofactor.get() : left.B.get();
    switch (product) {
    case MergeProduct::LeftTerm: {
        GmpInteger factor;
        PowerOfSquare(factor, x, right.b - right.a);
        mpz_mul(factor.get(), factor.get(), rightFactor);
        mpz_mul(left.T.get(), left.T.get(), factor.get());
        break;
    }
    case MergeProduct::RightTerm:
        mpz_mul(right.T.get(), right.T.get(), leftFactor);
        break;
    case MergeProduct::Denominator:
        mpz_mul(right.merged.get(), left.B.get(), rightFactor);
        break;
    }
}
// The factors of a merge's three products, for products split across the
// workers: {T_L, x^(2 len_R) R}, {T_R, L'}, {B_L, R}, with R and L' the
// factors Multiply takes.  The first factor of the first pair is made here,
// from the power x^(2 len_R) already in right.leftTermFactor.
std::array<std::pair<mpz_srcptr, mpz_srcptr>, MergeProducts> MergeFactors(Fraction& left, Fraction& right)
{
    mpz_srcptr rightFactor = right.reduced ? right.rightCofactor.get() : right.B.get();
    mpz_srcptr leftFactor = right.reduced ? right.leftCofactor.get() : left.B.get();
    // The power is made beside the merge's gcd.
    mpz_mul(right.leftTermFactor.get(), right.leftTermFactor.get(), rightFactor);
    return {{{left.T.get(), right.leftTermFactor.get()}, {right.T.get(), leftFactor}, {left.B.get(), rightFactor}}};
}

// The split products' results where Multiply leaves them.
mpz_ptr MergeProductTarget(Fraction& left, Fraction& right, MergeProduct product)
{
    switch (product) {
    case MergeProduct::LeftTerm:
        return left.T.get();
    case MergeProduct::RightTerm:
        return right.T.get();
    case MergeProduct::Denominator:
        break;
    }
    return right.merged.get();
}

// All three products done: the sum and the product into the left fraction,
// the right one freed.
void MergeFinish(Fraction& left, Fraction& right)
{
    mpz_add(left.T.get(), left.T.get(), right.T.get());
    mpz_swap(left.B.get(), right.merged.get());
    left.b = right.b;
    right.T.Free();
    right.B.Free();
    right.merged.Free();
    right.rightCofactor.Free();
    right.leftCofactor.Free();
    right.leftTermFactor.Free();
}

// The fraction of terms a .. b-1 by binary splitting; unfinished (and of no
// use) when the run stops meanwhile.
void SplitRange(std::int32_t x, std::int64_t a, std::int64_t b, Fraction& out, const OddFactors& factors,
                const StopSignal& stop)
{
    out.a = a;
    out.b = b;
    if (b - a == 1) {
        const unsigned long x2 = static_cast<unsigned long>(x) * static_cast<unsigned long>(x);
        mpz_set_ui(out.B.get(), static_cast<unsigned long>(2 * a + 1));
        mpz_set_ui(out.T.get(), x2);
        if (a % 2 != 0)
            mpz_neg(out.T.get(), out.T.get());
        return;
    }
    if (stop.Requested())
        return;
    const std::int64_t m = a + (b - a) / 2;
    Fraction right;
    SplitRange(x, a, m, out, factors, stop);
    SplitRange(x, m, b, right, factors, stop);
    PrepareMerge(out, right, factors);
    for (std::size_t product = 0; product < MergeProducts; ++product)
        Multiply(out, right, x, static_cast<MergeProduct>(product));
    MergeFinish(out, right);
    if (!out.reduced && b - a >= ReduceFromTerms)
        Reduce(out, factors);
}

// One series of Machin's formula: its terms, cut into chunks for the workers.
struct SeriesSplit {
    MachinTerm term;
    std::int64_t terms = 0;
    std::vector<Fraction> nodes;  // adjacent ranges, in order; one once merged
};

// Chunks of at least this many terms: below it a chunk's set-up outweighs its work.
constexpr std::int64_t MinChunkTerms = 512;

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

std::size_t WorkersThatPay(std::size_t decimals, std::size_t available)
{
    for (const WorkersUpTo& limit : WorkersPaying)
        if (decimals < limit.decimals)
            return std::min(available, limit.workers);
    return available;
}
// Chunks are reduced when done, so every merge above them merges reduced fractions.
static_assert(MinChunkTerms >= ReduceFromTerms);

// ---- The division into decimal limbs ----------------------------------------

// The bits of the divisor kept beyond the quotient's: the truncation of
// dividend and divisor then moves the quotient by less than 2^-60 units.
constexpr std::size_t DivisionGuardBits = 64;

// floor(factor T 10^E / (B x^(2M+1))) for a whole series, with the fraction
// that floor dropped and a bound on what truncating dividend and divisor to
// the quotient's precision moved it.
struct SeriesQuotient {
    GmpInteger q;
    double fraction = 0;  // in [0, 1)
    double truncationBound = 0;
};

// Dividend and divisor, both cut to the bits the quotient needs.
struct DivisionOperands {
    GmpInteger dividendHead;  // floor(factor T / 2^s), times 10^E later
    GmpInteger divisor;       // floor(B x^(2M+1) / 2^s)
    std::size_t shift = 0;
};

// `power` is x^(2M), M the series' terms; it is used up.
void PrepareDivision(SeriesSplit& series, GmpInteger& power, std::size_t powerOfTenBits, DivisionOperands& out)
{
    Fraction& whole = series.nodes.front();
    // arctan(1/x) = T / (x B x^(2M)).
    GmpInteger denominator = std::move(power);
    mpz_mul_ui(denominator.get(), denominator.get(), static_cast<unsigned long>(series.term.x));
    mpz_mul(denominator.get(), denominator.get(), whole.B.get());
    whole.B.Free();
    mpz_mul_ui(whole.T.get(), whole.T.get(), static_cast<unsigned long>(series.term.factor));
    // The quotient has about powerOfTenBits + bits(T) - bits(denominator) bits.
    const std::size_t quotientBits = powerOfTenBits + whole.T.Bits() + 1 > denominator.Bits()
                                         ? powerOfTenBits + whole.T.Bits() + 1 - denominator.Bits()
                                         : 1;
    const std::size_t keep = quotientBits + DivisionGuardBits;
    out.shift = denominator.Bits() > keep ? denominator.Bits() - keep : 0;
    mpz_fdiv_q_2exp(out.divisor.get(), denominator.get(), out.shift);
    mpz_fdiv_q_2exp(out.dividendHead.get(), whole.T.get(), out.shift);
    whole.T.Free();
}

// The fraction r / d as a double.
double Ratio(mpz_srcptr r, mpz_srcptr d)
{
    if (mpz_sgn(r) == 0)
        return 0;
    long er = 0, ed = 0;
    const double mr = mpz_get_d_2exp(&er, r), md = mpz_get_d_2exp(&ed, d);
    return std::ldexp(mr / md, static_cast<int>(er - ed));
}

// The bound on what cutting dividend and divisor to the quotient's bits moved it.
void BoundTruncation(const DivisionOperands& operands, const GmpInteger& powerOfTen, SeriesQuotient& out)
{
    const GmpInteger& t = operands.dividendHead;
    const GmpInteger& d = operands.divisor;
    if (operands.shift > 0) {
        // t = t' + alpha, d = d' + beta before the cut (alpha, beta in [0, 1)
        // units of 2^s): the quotient t 10^E / d moves from t' 10^E / d' by
        // 10^E (alpha d' - beta t') / (d' (d' + beta)), at most
        // 10^E (d' + t') / d'^2 < 2^(bits(10^E) + max bits + 1 - 2 (bits(d') - 1)).
        const std::size_t larger = std::max(t.Bits(), d.Bits());
        out.truncationBound = std::ldexp(
            1.0, static_cast<int>(powerOfTen.Bits() + larger + 1) - 2 * static_cast<int>(d.Bits() - 1));
    }
}

// floor(t 10^E / d) with its fraction, t 10^E already in `dividend`.
void Divide(const GmpInteger& dividend, const DivisionOperands& operands, SeriesQuotient& out)
{
    GmpInteger r;
    mpz_fdiv_qr(out.q.get(), r.get(), dividend.get(), operands.divisor.get());
    out.fraction = Ratio(r.get(), operands.divisor.get());
}

// How many levels to split `products` products of one size into for
// `workers` workers: a level turns each into three of half the size, each
// about half the time, so the time is about the share of the tasks a worker
// takes (at least one) times 2^-levels.  The least time, the fewest levels
// among near equals; at most two.
int SplitLevelsFor(std::size_t products, std::size_t workers)
{
    int best = 0;
    auto timeOf = [&](double tasks, int levels) {
        return std::max(1.0, tasks / static_cast<double>(workers)) / static_cast<double>(1 << levels);
    };
    double bestTime = timeOf(static_cast<double>(products), 0);
    double tasks = static_cast<double>(products);
    for (int levels = 1; levels <= 2; ++levels) {
        tasks *= 3;
        if (const double time = timeOf(tasks, levels); time < bestTime * 0.9) {
            best = levels;
            bestTime = time;
        }
    }
    return best;
}

// ---- The conversion to limbs ------------------------------------------------

// Pieces of at most this many limbs go to decimal text at once.
constexpr std::int32_t LeafLimbs = 32;

// One piece of the value: `count` limbs, most significant first, from `first` on.
struct LimbPiece {
    GmpInteger value;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// 10^(RegLimbDigits 2^j) for j = 0, 1, ...: the divisors that halve a piece.
using PowerTable = std::vector<GmpInteger>;

void BuildPowerTable(std::int32_t limbs, PowerTable& table)
{
    table.emplace_back();
    mpz_ui_pow_ui(table.back().get(), 10, RegLimbDigits);
    while ((std::int64_t{1} << table.size()) < limbs) {
        GmpInteger square;
        mpz_mul(square.get(), table.back().get(), table.back().get());
        table.push_back(std::move(square));
    }
}

// The largest j with 2^j <= count / 2 (count >= 2): the low part keeps 2^j
// limbs, between a quarter and a half of the piece, so that both parts of a
// halving are of a size and the workers of the next level share evenly.  (The
// largest 2^j below count left the high part as small as a few limbs, and the
// level after it one large piece.)
std::size_t HalvingPower(std::int32_t count)
{
    std::size_t j = 0;
    while ((std::int64_t{1} << (j + 1)) <= count / 2)
        ++j;
    return j;
}

// The piece's high limbs into `high`, its low 2^j limbs stay in the piece.
void SplitPiece(LimbPiece& piece, const PowerTable& powers, LimbPiece& high)
{
    const std::size_t j = HalvingPower(piece.count);
    const std::int32_t low = static_cast<std::int32_t>(std::int64_t{1} << j);
    mpz_tdiv_qr(high.value.get(), piece.value.get(), piece.value.get(), powers[j].get());
    high.first = piece.first;
    high.count = piece.count - low;
    piece.first += high.count;
    piece.count = low;
}

void LeafToLimbs(const LimbPiece& piece, std::int64_t* limbs)
{
    std::string text(mpz_sizeinbase(piece.value.get(), 10) + 2, '\0');
    mpz_get_str(text.data(), 10, piece.value.get());
    text.resize(std::char_traits<char>::length(text.data()));
    const std::size_t digits = RegLimbDigits * static_cast<std::size_t>(piece.count);
    if (text == "0")
        text.clear();
    text.insert(0, digits - text.size(), '0');
    for (std::int32_t i = 0; i < piece.count; ++i) {
        std::int64_t limb = 0;
        for (std::size_t c = RegLimbDigits * static_cast<std::size_t>(i); c < RegLimbDigits * static_cast<std::size_t>(i + 1);
             ++c)
            limb = limb * 10 + (text[c] - '0');
        limbs[piece.first + i] = limb;
    }
}

void PieceToLimbs(LimbPiece& piece, const PowerTable& powers, std::int64_t* limbs, const StopSignal& stop)
{
    if (stop.Requested() || piece.count == 0)
        return;
    if (piece.count <= LeafLimbs) {
        LeafToLimbs(piece, limbs);
        return;
    }
    LimbPiece high;
    SplitPiece(piece, powers, high);
    PieceToLimbs(high, powers, limbs, stop);
    PieceToLimbs(piece, powers, limbs, stop);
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

SplittingResult EvaluateBySplitting(std::int32_t n, std::int32_t workDigits, const EngineOptions& options,
                                    const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag)
{
    StopSignal stop(abortFlag);
    PhaseScope phase;
    SplittingResult result;
    // Small runs are over before threads would have started.
    const bool small = n < 256;
    const std::size_t workers =
        small ? 1 : WorkersThatPay(RegLimbDigits * static_cast<std::size_t>(n - 1), WorkerThreads(256, options.Workers));
    // The run's threads, started once for every step below.
    WorkerPool pool(workers, stop);
    // Each step's items in order on the pool, timed with the workers' busy time for the profile.
    Profile.clear();
    auto inOrder = [&](const char* name, std::size_t count, const std::function<void(std::size_t)>& item) {
        std::atomic<std::int64_t> busyNanoseconds{0};
        const auto began = std::chrono::steady_clock::now();
        RunInOrder(
            count, workers,
            [&](std::size_t i) {
                const auto itemBegan = std::chrono::steady_clock::now();
                item(i);
                busyNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now() - itemBegan)
                                       .count();
            },
            pendingEvents, small, stop, &pool);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        Profile.push_back({name, count, seconds, seconds > 0 ? static_cast<double>(busyNanoseconds) * 1e-9 / seconds : 0});
    };
    const std::size_t decimals = RegLimbDigits * static_cast<std::size_t>(n - 1);
    const double decimalBits = static_cast<double>(decimals) * std::log2(10.0);

    // The plan: the terms each series takes, the chunks, and every step's work.
    std::array<SeriesSplit, MachinTermCount> series;
    struct Chunk {
        std::size_t series;
        std::size_t index;
        std::int64_t work;
    };
    std::vector<Chunk> chunks;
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
    // The final divisions (a product and a division of twice the quotient's
    // size) and the conversion (one division per halving level).
    const std::int64_t divisionWork = 3 * ProductCost(2 * decimalBits);
    const std::int64_t conversionWork =
        ProductCost(decimalBits) * static_cast<std::int64_t>(std::log2(static_cast<double>(n)) + 1);
    totalWork += static_cast<std::int64_t>(MachinTermCount) * divisionWork + conversionWork;
    EvaluationProgress progress;
    progress.Plan(totalWork);
    // The costliest chunks first, so that the workers end together.
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& p, const Chunk& q) { return p.work > q.work; });

    auto aborted = [&] {
        result.Aborted = true;
        return result;
    };

    // The series: the chunks, then the merges level by level.
    phase.Enter(SplittingPhase::Series);
    // The odd numbers of the longer series factored, for the reductions and merges.
    const OddFactors factors(std::max_element(series.begin(), series.end(), [](const SeriesSplit& p, const SeriesSplit& q) {
                                 return p.terms < q.terms;
                             })->terms);
    // Beside the chunks, first, the powers the divisions and the conversion
    // need and nothing else: 10^E, the conversion's table, each series' x^(2M).
    GmpInteger powerOfTen;
    PowerTable powers;
    std::array<GmpInteger, MachinTermCount> seriesPowers;
    constexpr std::size_t PowerItems = MachinTermCount + 2;
    inOrder("chunks and powers", PowerItems + chunks.size(),
        [&](std::size_t i) {
            if (stop.Requested())
                return;
            if (i < MachinTermCount) {
                PowerOfSquare(seriesPowers[i], series[i].term.x, series[i].terms);
            } else if (i == MachinTermCount) {
                mpz_ui_pow_ui(powerOfTen.get(), 10, static_cast<unsigned long>(decimals));
            } else if (i == MachinTermCount + 1) {
                BuildPowerTable(n, powers);
            } else {
                const Chunk& chunk = chunks[i - PowerItems];
                SeriesSplit& split = series[chunk.series];
                Fraction& node = split.nodes[chunk.index];
                SplitRange(split.term.x, node.a, node.b, node, factors, stop);
                progress.Done(chunk.work);
            }
        });
    if (stop.Requested())
        return aborted();
    for (;;) {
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
            break;
        // Each merge's products on their own, the largest merges' first.
        std::stable_sort(merges.begin(), merges.end(), [](const Merge& p, const Merge& q) { return p.work > q.work; });
        // Where the products will be split, the powers x^(2 len_R) of the
        // left terms are made beside the gcds, which they do not need.
        const int splitLevels = SplitLevelsFor(MergeProducts * merges.size(), workers);
        const std::size_t powerItems = splitLevels > 0 ? merges.size() : 0;
        inOrder(powerItems > 0 ? "merge: gcd, cofactors, powers" : "merge: gcd and cofactors",
            merges.size() + powerItems, [&](std::size_t i) {
                const Merge& merge = merges[i % merges.size()];
                SeriesSplit& split = series[merge.series];
                if (stop.Requested())
                    return;
                Fraction& right = split.nodes[merge.left + 1];
                if (i < merges.size())
                    PrepareMerge(split.nodes[merge.left], right, factors);
                else
                    PowerOfSquare(right.leftTermFactor, split.term.x, right.b - right.a);
            });
        if (stop.Requested())
            return aborted();
        if (splitLevels == 0) {
            inOrder("merge: products", MergeProducts * merges.size(),
                [&](std::size_t i) {
                    const Merge& merge = merges[i / MergeProducts];
                    SeriesSplit& split = series[merge.series];
                    if (stop.Requested())
                        return;
                    Multiply(split.nodes[merge.left], split.nodes[merge.left + 1], split.term.x,
                             static_cast<MergeProduct>(i % MergeProducts));
                    progress.Done(merge.work / static_cast<std::int64_t>(MergeProducts));
                });
        } else {
            // Fewer products than workers: each split into smaller ones side by side.
            std::vector<std::array<std::pair<mpz_srcptr, mpz_srcptr>, MergeProducts>> factors(merges.size());
            inOrder("merge: factors", merges.size(), [&](std::size_t i) {
                SeriesSplit& split = series[merges[i].series];
                if (!stop.Requested())
                    factors[i] = MergeFactors(split.nodes[merges[i].left], split.nodes[merges[i].left + 1]);
            });
            if (stop.Requested())
                return aborted();
            std::vector<std::unique_ptr<splitting::ParallelProduct>> products;
            std::vector<std::pair<std::size_t, std::size_t>> leaves;  // {product, leaf}
            for (std::size_t i = 0; i < merges.size(); ++i)
                for (const auto& [f, g] : factors[i]) {
                    products.push_back(std::make_unique<splitting::ParallelProduct>(f, g, splitLevels));
                    for (std::size_t leaf = 0; leaf < products.back()->Products(); ++leaf)
                        leaves.push_back({products.size() - 1, leaf});
                }
            inOrder("merge: split products", leaves.size(), [&](std::size_t i) {
                if (!stop.Requested())
                    products[leaves[i].first]->Product(leaves[i].second);
            });
            if (stop.Requested())
                return aborted();
            inOrder("merge: combine", products.size(), [&](std::size_t i) {
                const Merge& merge = merges[i / MergeProducts];
                SeriesSplit& split = series[merge.series];
                products[i]->Combine(MergeProductTarget(split.nodes[merge.left], split.nodes[merge.left + 1],
                                                        static_cast<MergeProduct>(i % MergeProducts)));
                products[i].reset();
                progress.Done(merge.work / static_cast<std::int64_t>(MergeProducts));
            });
        }
        if (stop.Requested())
            return aborted();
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
    }

    // The divisions: 10^E, the divisors and the conversion's powers side by
    // side, then one division per series.
    phase.Enter(SplittingPhase::Division);
    std::array<DivisionOperands, MachinTermCount> operands;
    const std::size_t powerOfTenBits = static_cast<std::size_t>(std::ceil(decimalBits)) + 1;
    inOrder("division: operands", MachinTermCount,
        [&](std::size_t i) {
            if (!stop.Requested())
                PrepareDivision(series[i], seriesPowers[i], powerOfTenBits, operands[i]);
        });
    if (stop.Requested())
        return aborted();
    // Each series' t 10^E as products side by side, then its quotient.
    std::array<SeriesQuotient, MachinTermCount> quotients;
    std::vector<std::unique_ptr<splitting::ParallelProduct>> dividends;
    std::vector<std::pair<std::size_t, std::size_t>> dividendProducts;  // {series, product}
    const int dividendLevels = SplitLevelsFor(MachinTermCount, workers);
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        BoundTruncation(operands[s], powerOfTen, quotients[s]);
        dividends.push_back(std::make_unique<splitting::ParallelProduct>(operands[s].dividendHead.get(),
                                                                          powerOfTen.get(), dividendLevels));
        operands[s].dividendHead.Free();
        for (std::size_t p = 0; p < dividends.back()->Products(); ++p)
            dividendProducts.push_back({s, p});
    }
    inOrder("division: products", dividendProducts.size(), [&](std::size_t i) {
        if (!stop.Requested())
            dividends[dividendProducts[i].first]->Product(dividendProducts[i].second);
    });
    if (stop.Requested())
        return aborted();
    inOrder("division: quotients", MachinTermCount,
        [&](std::size_t i) {
            if (stop.Requested())
                return;
            GmpInteger dividend;
            dividends[i]->Combine(dividend.get());
            dividends[i].reset();
            Divide(dividend, operands[i], quotients[i]);
            progress.Done(divisionWork);
        });
    if (stop.Requested())
        return aborted();
    powerOfTen.Free();
    // pi's register value: the sum of the weighted series' quotients, each
    // below its weighted partial sum by its fraction (within its bound).
    LimbPiece whole;
    whole.count = n;
    for (std::size_t s = 0; s < MachinTermCount; ++s) {
        const MachinTerm& term = MachinTerms[s];
        if (term.sign > 0)
            mpz_add(whole.value.get(), whole.value.get(), quotients[s].q.get());
        else
            mpz_sub(whole.value.get(), whole.value.get(), quotients[s].q.get());
        quotients[s].q.Free();
        // Per unit of the series itself, which the formula weighs by its factor.
        const double rounding = 4 * 1.1102230246251565e-16 * quotients[s].fraction;
        result.Deficits[s] = {quotients[s].fraction / term.factor,
                              (quotients[s].truncationBound + rounding) / term.factor};
    }

    // The conversion: the value halved into pieces side by side until every
    // worker has a few, then each piece on to its limbs.
    phase.Enter(SplittingPhase::Conversion);
    result.PiReg = uLazRegisterArithDyn::RegNew(n);
    std::int64_t* limbs = result.PiReg.Limbs();
    std::vector<LimbPiece> pieces;
    pieces.push_back(std::move(whole));
    auto splittable = [](const LimbPiece& piece) { return piece.count > LeafLimbs; };
    while (pieces.size() < 4 * workers && std::any_of(pieces.begin(), pieces.end(), splittable)) {
        std::vector<LimbPiece> halved(2 * pieces.size());
        inOrder("conversion: halving", pieces.size(),
            [&](std::size_t i) {
                if (stop.Requested())
                    return;
                // A piece too small to halve goes on whole, beside an empty one.
                if (splittable(pieces[i]))
                    SplitPiece(pieces[i], powers, halved[2 * i]);
                halved[2 * i + 1] = std::move(pieces[i]);
            });
        if (stop.Requested())
            return aborted();
        pieces = std::move(halved);
    }
    inOrder("conversion: pieces to limbs", pieces.size(), [&](std::size_t i) { PieceToLimbs(pieces[i], powers, limbs, stop); });
    if (stop.Requested())
        return aborted();
    progress.Finish();
    return result;
}

}  // namespace uMachinPiRegister
