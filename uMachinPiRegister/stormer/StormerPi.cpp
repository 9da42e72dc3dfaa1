// pi's decimals by Størmer's formula, summed by binary splitting on GMP.
//
// For arctan(1/x) = (1/x) sum of u_k, u_k = (-1)^k / ((2k+1) x^(2k)), the
// ratio u_n / u_(n-1) = p(n) / q(n) with p(n) = -(2n - 1), q(n) = (2n + 1) x^2
// (p(0) = q(0) = 1).  Over the terms a .. b-1, with P and Q the products of
// p and q and
//   T(a, b) = T(a, m) Q(m, b) + P(a, m) T(m, b),   T(n, n+1) = p(n),
// the sum of u_k for k < N is T(0, N) / Q(0, N) (Haible and Papanikolaou, 1998).
#include "StormerPi.h"

#include "ProcessMemory.h"
#include "RunProgress.h"
#include "WorkerScheduler.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

namespace {

// A GMP integer owned here: this check keeps to its own code.
class Integer {
public:
    Integer() { mpz_init(value_); }
    ~Integer() { mpz_clear(value_); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_ptr get() { return value_; }
    mpz_srcptr get() const { return value_; }
    void Free()
    {
        mpz_clear(value_);
        mpz_init(value_);
    }

private:
    mpz_t value_;
};

// P, Q and T of the terms a .. b-1 of one series.
struct Range {
    std::int64_t a = 0, b = 0;
    Integer P, Q, T;
};

// Every term of the sum over all weights below this many units of 10^-(digits + guard):
// each series' truncation loses less than one unit and its tail less than one, times 4 |weight|.
constexpr std::int64_t ErrorUnits = [] {
    std::int64_t weights = 0;
    for (const StormerTerm& term : StormerTerms)
        weights += term.weight < 0 ? -term.weight : term.weight;
    return 4 * weights * 2 + 1;
}();
static_assert(ErrorUnits == 697, "4 (44 + 7 + 12 + 24) units for the truncations, as many for the tails");

// Bytes per decimal at the peak of a run on 1, 2, 3 and 4 workers, and for
// each worker beyond: the peaks above the process's start measured at
// 3 000 000 and 6 500 000 decimals (1 worker: 15.1 and 17.5 bytes; 2: 22.2
// at 3 000 000; 4: 38.5; 8: 43.2 and 48.0), with a margin.  More workers
// hold more series' numbers and merges at once.
constexpr double BytesPerDecimalUpToFour[] = {19.0, 26.0, 35.0, 42.0};
constexpr double BytesPerDecimalPerWorkerBeyondFour = 2.0;
static_assert(BytesPerDecimalUpToFour[3] + 4 * BytesPerDecimalPerWorkerBeyondFour >= 48.0 * 1.03,
              "8 workers: at least the measured peak with a margin");

std::uint64_t StormerPeakBytes(std::int64_t decimals, std::size_t workers)
{
    const double perDecimal =
        workers <= 4 ? BytesPerDecimalUpToFour[std::max<std::size_t>(workers, 1) - 1]
                     : BytesPerDecimalUpToFour[3] + BytesPerDecimalPerWorkerBeyondFour * static_cast<double>(workers - 4);
    return (2u << 20) + static_cast<std::uint64_t>(perDecimal * static_cast<double>(decimals));
}

// The workers of a check, fewer where only fewer fit into the memory the
// process can get; a check that does not fit on one is refused before its
// first GMP call, whose failure would end the process.
std::size_t WorkersForMemory(std::int64_t decimals, std::size_t wanted)
{
    return WorkersForGmpRun(wanted, [decimals](std::size_t workers) { return StormerPeakBytes(decimals, workers); });
}

// Guard digits of the first try: 10^12 against 697 units leaves a chance
// below 10^-9 that the last decimal is not decided; each retry takes 12 more.
constexpr std::int64_t FirstGuardDigits = 12;

void Leaf(std::int32_t x, std::int64_t n, Range& out, bool withP)
{
    if (n == 0) {
        mpz_set_ui(out.Q.get(), 1);
        mpz_set_ui(out.T.get(), 1);
    } else {
        // (2n + 1) and x^2 each fit in 32 bits, GMP's unsigned long on every platform.
        mpz_set_ui(out.Q.get(), static_cast<unsigned long>(x) * static_cast<unsigned long>(x));
        mpz_mul_ui(out.Q.get(), out.Q.get(), static_cast<unsigned long>(2 * n + 1));
        mpz_set_ui(out.T.get(), static_cast<unsigned long>(2 * n - 1));
        mpz_neg(out.T.get(), out.T.get());
    }
    if (withP)
        mpz_set(out.P.get(), out.T.get());
}

// The terms a .. b-1 into `out`; P only where a merge above needs it.
void Split(std::int32_t x, std::int64_t a, std::int64_t b, Range& out, bool withP, const StopSignal& stop)
{
    out.a = a;
    out.b = b;
    if (b - a == 1) {
        Leaf(x, a, out, withP);
        return;
    }
    if (b - a >= 4096 && stop.Requested())
        return;
    const std::int64_t m = a + (b - a) / 2;
    Range left, right;
    Split(x, a, m, left, true, stop);
    Split(x, m, b, right, withP, stop);
    mpz_mul(out.T.get(), left.T.get(), right.Q.get());
    mpz_mul(right.T.get(), left.P.get(), right.T.get());
    mpz_add(out.T.get(), out.T.get(), right.T.get());
    mpz_mul(out.Q.get(), left.Q.get(), right.Q.get());
    if (withP)
        mpz_mul(out.P.get(), left.P.get(), right.P.get());
}

// log2 of the size of P and Q over terms a .. b-1 of arctan(1/x), with their product's cost.
double RangeBits(std::int32_t x, std::int64_t a, std::int64_t b)
{
    const double middle = static_cast<double>(a + b) + 1.0;
    return static_cast<double>(b - a) * (std::log2(middle) + std::log2(static_cast<double>(x)));
}
std::int64_t ProductWork(double bits)
{
    return static_cast<std::int64_t>(bits * std::log2(bits + 2.0) / 64.0) + 1;
}

// One series: its chunks, merged in levels, until one range is left.
struct Series {
    StormerTerm term;
    std::int64_t terms = 0;
    std::vector<std::unique_ptr<Range>> nodes;
};

class StormerRun {
public:
    StormerRun(std::int64_t digits, std::size_t workers, const std::function<void()>& pendingEvents,
               const std::atomic<bool>& abortFlag, const std::function<void(std::string_view)>& taskFault)
        : digits(digits),
          workers(WorkersForMemory(digits, WorkerThreads(256, workers))),
          pendingEvents(pendingEvents),
          stop(abortFlag),
          taskFault(taskFault),
          pool(this->workers, stop)
    {
    }

    // pi 10^digits (digits counting the guard ones) to within ErrorUnits; false once stopped.
    bool Sum(Integer& pi);

private:
    void InOrder(const char* step, std::size_t count, const std::function<void(std::size_t)>& item)
    {
        RunInOrder(
            count, workers,
            [&](std::size_t i) {
                if (taskFault)
                    taskFault(step);
                item(i);
            },
            pendingEvents, false, stop, &pool);
    }
    void Done(std::int64_t work) { RunProgress.WorkDone.fetch_add(work, std::memory_order_relaxed); }

    const std::int64_t digits;
    const std::size_t workers;
    const std::function<void()>& pendingEvents;
    StopSignal stop;
    const std::function<void(std::string_view)>& taskFault;
    WorkerPool pool;
};

bool StormerRun::Sum(Integer& pi)
{
    std::vector<Series> series;
    double allBits = 0;
    for (const StormerTerm& term : StormerTerms) {
        Series s{term, StormerTermCount(term.x, digits), {}};
        allBits += RangeBits(term.x, 0, s.terms);
        series.push_back(std::move(s));
    }
    // Chunks in proportion to each series' bits, a power of two of them, so
    // that its merges pair them evenly; about four for each worker in all.
    struct Chunk {
        std::size_t series, index;
        std::int64_t work;
    };
    std::vector<Chunk> chunks;
    std::int64_t total = 0;
    for (std::size_t s = 0; s < series.size(); ++s) {
        Series& one = series[s];
        const double wanted = 4.0 * static_cast<double>(workers) * RangeBits(one.term.x, 0, one.terms) / allBits;
        std::int64_t count = 1;
        while (count * 2 <= wanted && one.terms / (count * 2) >= 1024)
            count *= 2;
        for (std::int64_t c = 0; c < count; ++c) {
            auto range = std::make_unique<Range>();
            range->a = one.terms * c / count;
            range->b = one.terms * (c + 1) / count;
            const double bits = RangeBits(one.term.x, range->a, range->b);
            const std::int64_t work =
                ProductWork(bits) * static_cast<std::int64_t>(std::log2(static_cast<double>(range->b - range->a) + 1) + 1);
            chunks.push_back({s, static_cast<std::size_t>(c), work});
            total += work;
            one.nodes.push_back(std::move(range));
        }
        for (std::int64_t level = count; level > 1; level /= 2)
            total += 4 * ProductWork(RangeBits(one.term.x, 0, one.terms) / static_cast<double>(level));
    }
    const double decimalBits = static_cast<double>(digits) * std::log2(10.0);
    const std::int64_t divisionWork = 3 * ProductWork(3 * decimalBits);
    total += static_cast<std::int64_t>(series.size()) * divisionWork;
    RunProgress.WorkTotal.store(total);
    // The longest first, so that no long chunk starts last.
    std::stable_sort(chunks.begin(), chunks.end(), [](const Chunk& l, const Chunk& r) { return l.work > r.work; });

    Integer powerOfTen;
    InOrder("check: chunks", chunks.size() + 1, [&](std::size_t i) {
        if (i == chunks.size()) {
            mpz_ui_pow_ui(powerOfTen.get(), 10, static_cast<unsigned long>(digits));
            return;
        }
        const Chunk& chunk = chunks[i];
        Series& one = series[chunk.series];
        Range& range = *one.nodes[chunk.index];
        // A series' only chunk needs no P; every other chunk's merge may.
        Split(one.term.x, range.a, range.b, range, one.nodes.size() > 1, stop);
        Done(chunk.work);
    });
    if (stop.Requested())
        return false;

    // The merges level by level, each merge's four products side by side:
    // T_L Q_R, P_L T_R, Q_L Q_R and (below a series' last merge) P_L P_R.
    for (;;) {
        struct Merge {
            Series* series;
            std::size_t left;
            bool last;
            Integer leftTerm, factors;  // T_L Q_R, and P_L P_R: P_L is read by another product meanwhile
        };
        std::vector<std::unique_ptr<Merge>> merges;
        for (Series& one : series)
            for (std::size_t left = 0; left + 1 < one.nodes.size(); left += 2)
                merges.push_back(std::unique_ptr<Merge>(new Merge{&one, left, one.nodes.size() == 2, {}, {}}));
        if (merges.empty())
            break;
        InOrder("check: merges", 4 * merges.size(), [&](std::size_t i) {
            Merge& merge = *merges[i / 4];
            Range& left = *merge.series->nodes[merge.left];
            Range& right = *merge.series->nodes[merge.left + 1];
            switch (i % 4) {
            case 0:
                mpz_mul(merge.leftTerm.get(), left.T.get(), right.Q.get());
                break;
            case 1:
                mpz_mul(right.T.get(), left.P.get(), right.T.get());
                break;
            case 2:
                mpz_mul(left.Q.get(), left.Q.get(), right.Q.get());
                break;
            case 3:
                if (!merge.last)
                    mpz_mul(merge.factors.get(), left.P.get(), right.P.get());
                break;
            }
            Done(ProductWork(RangeBits(merge.series->term.x, left.a, right.b)));
        });
        if (stop.Requested())
            return false;
        for (const std::unique_ptr<Merge>& merge : merges) {
            Range& left = *merge->series->nodes[merge->left];
            Range& right = *merge->series->nodes[merge->left + 1];
            mpz_add(left.T.get(), merge->leftTerm.get(), right.T.get());
            mpz_swap(left.P.get(), merge->factors.get());
            left.b = right.b;
            merge->series->nodes[merge->left + 1].reset();
        }
        for (Series& one : series)
            one.nodes.erase(std::remove(one.nodes.begin(), one.nodes.end(), nullptr), one.nodes.end());
    }

    // Each series' share of pi 10^digits: floor(4 weight T 10^digits / (Q x)).
    std::vector<Integer> shares(series.size());  // made in place, never moved
    InOrder("check: divisions", series.size(), [&](std::size_t s) {
        Range& range = *series[s].nodes.front();
        mpz_mul(range.T.get(), range.T.get(), powerOfTen.get());
        mpz_mul_ui(range.Q.get(), range.Q.get(), static_cast<unsigned long>(series[s].term.x));
        mpz_tdiv_q(shares[s].get(), range.T.get(), range.Q.get());
        range.T.Free();
        range.Q.Free();
        Done(divisionWork);
    });
    if (stop.Requested())
        return false;
    mpz_set_ui(pi.get(), 0);
    for (std::size_t s = 0; s < series.size(); ++s) {
        const std::int32_t weight = series[s].term.weight;
        if (weight > 0)
            mpz_addmul_ui(pi.get(), shares[s].get(), static_cast<unsigned long>(4 * weight));
        else
            mpz_submul_ui(pi.get(), shares[s].get(), static_cast<unsigned long>(-4 * weight));
    }
    return true;
}

// floor(pi 10^decimals) from pi 10^(decimals + guard) known to within
// ErrorUnits: its digits where both ends of that interval give the same, else nullopt.
std::optional<std::string> Decide(const Integer& pi, std::int64_t guard)
{
    Integer unit, low, high;
    mpz_ui_pow_ui(unit.get(), 10, static_cast<unsigned long>(guard));
    mpz_sub_ui(low.get(), pi.get(), static_cast<unsigned long>(ErrorUnits));
    mpz_add_ui(high.get(), pi.get(), static_cast<unsigned long>(ErrorUnits));
    mpz_fdiv_q(low.get(), low.get(), unit.get());
    mpz_fdiv_q(high.get(), high.get(), unit.get());
    if (mpz_cmp(low.get(), high.get()) != 0)
        return std::nullopt;
    std::unique_ptr<char[]> text(new char[mpz_sizeinbase(low.get(), 10) + 2]);
    mpz_get_str(text.get(), 10, low.get());
    std::string digits(text.get());
    // "3" then the decimals.
    if (digits.empty() || digits[0] != '3')
        throw std::logic_error("Stormer's formula: pi's integer part is not 3");
    return digits.substr(1);
}

std::optional<std::string> Attempt(std::int64_t decimals, std::int64_t guard, std::size_t workers,
                                   const std::function<void()>& pendingEvents, const std::atomic<bool>& abortFlag,
                                   const std::function<void(std::string_view)>& taskFault, bool& stopped)
{
    Integer pi;
    StormerRun run(decimals + guard, workers, pendingEvents, abortFlag, taskFault);
    stopped = !run.Sum(pi);
    if (stopped)
        return std::nullopt;
    return Decide(pi, guard);
}

}  // namespace

std::int64_t StormerTermCount(std::int32_t x, std::int64_t digits)
{
    // (2N + 1) log10 x >= digits, with a term to spare for the rounding of the logarithm.
    const double needed = (static_cast<double>(digits) / std::log10(static_cast<double>(x)) - 1.0) / 2.0;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(needed)) + 1);
}

std::optional<std::string> StormerDecimals(std::int64_t decimals, std::size_t workers,
                                           const std::function<void()>& pendingEvents,
                                           const std::atomic<bool>& abortFlag,
                                           const std::function<void(std::string_view step)>& taskFault)
{
    // Ziv's loop: more guard digits until the interval decides the last decimal.
    for (std::int64_t guard = FirstGuardDigits;; guard += FirstGuardDigits) {
        ResetRunProgress();
        bool stopped = false;
        std::optional<std::string> digits =
            Attempt(decimals, guard, workers, pendingEvents, abortFlag, taskFault, stopped);
        if (stopped) {
            if (!abortFlag.load())
                throw std::logic_error("Stormer's formula: the run stopped without an abort");
            return std::nullopt;
        }
        if (digits) {
            RunProgress.WorkDone.store(RunProgress.WorkTotal.load());
            return digits;
        }
    }
}

std::optional<std::string> StormerDecimalsWithGuard(std::int64_t decimals, std::int64_t guardDigits)
{
    const std::atomic<bool> never{false};
    bool stopped = false;
    return Attempt(decimals, guardDigits, 1, {}, never, {}, stopped);
}

}  // namespace uMachinPiRegister
