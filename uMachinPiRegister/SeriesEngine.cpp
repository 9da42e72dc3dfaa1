// The fast evaluation of both series: the same registers as the step-by-step reference.
#include "SeriesEngine.h"

#include "MachinPi.h"
#include "SeriesKernel.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace uMachinPiRegister {

using namespace uLazRegisterArithDyn;
using engine::GroupPass;
using engine::Lanes;

namespace {

std::atomic<EngineKernel> ChosenKernel{EngineKernel::Automatic};

// Limb sums grow by less than Lanes * 10^12 per pass; 128 passes stay far
// below 2^53, where doubles stop holding every integer.
constexpr int PassesBetweenNormalizing = 128;

// Room before limb 0 for the kernel's lanes that start below limb 0.
constexpr std::size_t FrontPadding = Lanes;

// One worker per core, up to the four pieces of work; the user-interface
// thread mostly waits.
std::size_t WorkerThreads(std::size_t pieces)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, pieces);
}

// How often the waiting thread handles pending events.
constexpr auto PendingEventInterval = std::chrono::milliseconds(2);

void RunPass(const GroupPass& pass)
{
    EngineKernel kernel = ActiveEngineKernel();
    if (kernel == EngineKernel::Avx512)
        engine::RunGroupPassAvx512(pass);
    else
        engine::RunGroupPassPortable(pass);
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

// One share of a series: the terms firstK, firstK + stride, ... up to lastK,
// each power stepping by x^stride from the last, each term added or
// subtracted as its place in the series says.
class SeriesShare {
public:
    SeriesShare(std::int32_t x, std::int32_t n, std::int32_t firstK, std::int32_t stride, std::int32_t lastK,
                const TRegister& firstPower, std::int64_t* term)
        : x_(x), n_(n), firstK_(firstK), stride_(stride), lastK_(lastK), lx_(Log10(x)), power_(n), sum_(n),
          term_(term)
    {
        for (std::int32_t i = 0; i < n; ++i)
            power_.Limbs()[i] = static_cast<double>(firstPower[i]);
    }

    // Returns false when stopped by the abort flag.
    bool Run(const std::atomic<bool>& abortFlag)
    {
        double step = 1;
        for (std::int32_t i = 0; i < stride_; ++i)
            step *= x_;
        assert(step <= static_cast<double>(engine::KernelDivisorMax));
        int passes = 0;
        for (std::int32_t k0 = firstK_; k0 <= lastK_; k0 += stride_ * Lanes) {
            if (abortFlag.load(std::memory_order_relaxed))
                return false;
            GroupPass pass{};
            pass.power = power_.Limbs();
            pass.sum = sum_.Limbs();
            pass.term = term_;
            pass.n = n_;
            // The power holds P_(k0-stride), whose limbs below the start limb of
            // term k0-stride+2 are zero.
            pass.start = StartLimb(std::max(1, k0 - stride_ + 2), lx_);
            pass.powerSteps = 1;
            std::int32_t captureSteps = 0;
            for (int j = 0; j < Lanes; ++j) {
                const std::int32_t k = k0 + stride_ * j;
                const bool active = k <= lastK_;
                // The first term's power is given; it passes through unchanged.
                pass.powerDivisor[0][j] = active && k != firstK_ ? step : 1.0;
                pass.powerDivisor[1][j] = 1.0;
                pass.termDivisor[j] = active ? k : 1.0;
                // k = 3, 7, 11, ... are subtracted, k = 5, 9, 13, ... added.
                pass.active[j] = !active ? 0.0 : k % 4 == 3 ? -1.0 : 1.0;
                if (active) {
                    // Term k is the last to write TermReg's limbs from its start limb
                    // up to the start limb of term k + 2.
                    pass.captureBegin[j] = StartLimb(k, lx_);
                    pass.captureEnd[j] = k == lastK_ ? n_ : std::max(StartLimb(k + 2, lx_), pass.captureBegin[j]);
                    if (pass.captureEnd[j] > pass.captureBegin[j])
                        captureSteps = std::max(captureSteps, pass.captureEnd[j] + j - pass.start);
                } else {
                    pass.captureBegin[j] = pass.captureEnd[j] = 0;
                }
            }
            pass.captureSteps = captureSteps;
            RunPass(pass);
            if (++passes % PassesBetweenNormalizing == 0)
                NormalizeDoubles(sum_.Limbs(), n_);
        }
        NormalizeDoubles(sum_.Limbs(), n_);
        return true;
    }

    bool HoldsTerm(std::int32_t k) const { return k >= firstK_ && (k - firstK_) % stride_ == 0; }
    const double* Power() { return power_.Limbs(); }
    const double* Sum() { return sum_.Limbs(); }

private:
    std::int32_t x_, n_, firstK_, stride_, lastK_;
    double lx_;
    LimbBuffer power_, sum_;
    std::int64_t* term_;
};

// The registers and shares of one series.  With `shares` interleaved shares
// each power steps by x^(2 shares), which must stay a single kernel divisor.
struct SeriesJob {
    std::int32_t lastK;
    TRegister firstPower;  // P_1 = 1/x
    TRegister term;
    std::vector<std::unique_ptr<SeriesShare>> shares;

    SeriesJob(std::int32_t x, std::int32_t factor, std::int32_t n, std::int32_t workDigits, int shareCount)
    {
        const double lx = Log10(x);
        lastK = LastIndex(TermBound(x, factor, workDigits));
        firstPower = RegNew(n);
        firstPower[0] = 1;
        RegDiv(firstPower, x, n, 0);
        term = RegNew(n);
        TRegister power = firstPower.Copy();
        for (int i = 0; i < shareCount; ++i) {
            const std::int32_t k = 3 + 2 * i;
            RegDiv(power, x * x, n, StartLimb(k, lx));
            shares.push_back(std::make_unique<SeriesShare>(x, n, k, 2 * shareCount, lastK, power, term.Limbs()));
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
        outcome.PowerReg = RegNew(n);
        for (const auto& share : shares)
            if (share->HoldsTerm(lastK))
                for (std::int32_t i = 0; i < n; ++i)
                    outcome.PowerReg[i] = static_cast<std::int64_t>(share->Power()[i]);
        outcome.TermReg = term;
        return outcome;
    }
};

// arctan(1/5) in three shares (its power step 5^6 = 15 625) and arctan(1/239)
// whole (239^2 = 57 121; 239^4 is past the kernel's divisor bound): four pieces
// of nearly equal work, 0.33 : 0.33 : 0.33 : 0.29 of the larger series.
constexpr int Series5Shares = 3;
constexpr int Series239Shares = 1;

}  // namespace

void SetEngineKernel(EngineKernel kernel)
{
    ChosenKernel = kernel;
}

EngineKernel ActiveEngineKernel()
{
    EngineKernel kernel = ChosenKernel;
    if (kernel == EngineKernel::Automatic)
        kernel = engine::CpuHasAvx512() ? EngineKernel::Avx512 : EngineKernel::Portable;
    if (kernel == EngineKernel::Avx512 && !engine::CpuHasAvx512())
        kernel = EngineKernel::Portable;
    return kernel;
}

namespace {

// Runs the tasks on threads of their own while the calling thread handles
// pending events: once at once, so the status is painted, then every few
// milliseconds.  An exception of a task is rethrown here.
void RunWhileHandlingEvents(const std::vector<std::function<void()>>& tasks,
                            const std::function<void()>& pendingEvents)
{
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = tasks.size();
    std::exception_ptr failure;
    std::vector<std::thread> threads;
    for (const auto& task : tasks)
        threads.emplace_back([&, task] {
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
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

EngineResult EvaluateSeries(std::int32_t n, std::int32_t workDigits, const std::function<void()>& pendingEvents,
                            const std::atomic<bool>& abortFlag)
{
    // Even the set-up passes over the limbs take tens of milliseconds at the
    // largest counts, so they run on the workers too.
    std::unique_ptr<SeriesJob> series5, series239;
    RunWhileHandlingEvents(
        {[&] { series5 = std::make_unique<SeriesJob>(5, 16, n, workDigits, Series5Shares); },
         [&] { series239 = std::make_unique<SeriesJob>(239, 4, n, workDigits, Series239Shares); }},
        pendingEvents);

    // The largest piece first, then the rest as the workers come free.
    std::vector<SeriesShare*> pieces = {series239->shares[0].get()};
    for (const auto& share : series5->shares)
        pieces.push_back(share.get());
    std::atomic<std::size_t> nextPiece{0};
    std::atomic<bool> stopped{false};
    auto work = [&] {
        for (std::size_t i; (i = nextPiece.fetch_add(1)) < pieces.size();)
            if (!pieces[i]->Run(abortFlag))
                stopped = true;
    };
    RunWhileHandlingEvents(std::vector<std::function<void()>>(WorkerThreads(pieces.size()), work), pendingEvents);

    EngineResult result;
    result.Aborted = stopped || abortFlag.load();
    if (!result.Aborted)
        RunWhileHandlingEvents({[&] { result.Series5 = series5->Outcome(n); },
                                [&] { result.Series239 = series239->Outcome(n); }},
                               pendingEvents);
    return result;
}

double ErrorBoundInLastLimbUnits(std::int32_t n, std::int32_t workDigits)
{
    double bound = 0;
    for (auto [x, factor] : {std::pair{5, 16}, std::pair{239, 4}}) {
        const std::int32_t lastK = LastIndex(TermBound(x, factor, workDigits));
        const double terms = (lastK - 1) / 2 + 1.0;  // each truncation loses less than one unit
        // The first omitted term, 1/((lastK+2) x^(lastK+2)), bounds the alternating tail.
        const double tailExponent = 12.0 * (n - 1) - std::log10(lastK + 2.0) - (lastK + 2.0) * std::log10(x);
        const double tail = std::pow(10.0, tailExponent);
        bound += factor * (terms + tail);
    }
    // Slack for the rounding of the logarithms above.
    return std::ceil(bound * 1.001) + 2;
}

bool PrintedDigitsCertain(const TRegister& pi, std::int32_t limbCount, std::int32_t digitRest, double errorBound)
{
    if (!(errorBound < static_cast<double>(RegBase)))
        return false;
    const auto error = static_cast<std::int64_t>(errorBound);
    const std::vector<std::int64_t> limbs = NormalizedLimbs(pi);
    // The digits beyond the printed ones, most significant part first, each with its modulus.
    std::vector<std::pair<std::int64_t, std::int64_t>> tail;
    if (digitRest > 0) {
        std::int64_t modulus = 1;
        for (int i = 0; i < 12 - digitRest; ++i)
            modulus *= 10;
        tail.emplace_back(limbs[static_cast<std::size_t>(limbCount - 1)] % modulus, modulus);
    }
    for (std::size_t i = static_cast<std::size_t>(limbCount); i < limbs.size(); ++i)
        tail.emplace_back(limbs[i], RegBase);
    if (tail.empty())
        return false;
    bool higherAllZero = true, higherAllTop = true;
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
        higherAllZero = higherAllZero && tail[i].first == 0;
        higherAllTop = higherAllTop && tail[i].first == tail[i].second - 1;
    }
    const auto [last, lastModulus] = tail.back();
    // Within the error of a multiple of the printed unit, a true digit may differ.
    const bool nearBelow = higherAllZero && last < error;
    const bool nearAbove = higherAllTop && lastModulus - 1 - last < error;
    return !nearBelow && !nearAbove;
}

}  // namespace uMachinPiRegister
