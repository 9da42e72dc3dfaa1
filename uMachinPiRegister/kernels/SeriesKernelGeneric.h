// The fused pass of the vector kernels, written once over a small set of primitives.
//
// Each vector kernel's source file includes this file inside its own
// instruction-set target region (MACHINPI_TARGET_REGION) and namespace,
// after defining `Simd` there:
//   using Vec, Mask               a vector of doubles (a GCC vector type, so +, -,
//                                 * and / work lane by lane), a lane mask
//   Width                         lanes per vector
//   Set1, Load (aligned), LoadUnaligned, Store (aligned)
//   MulAdd(a, b, c)               a * b + c, one rounding
//   NegMulAdd(a, b, c)            c - a * b, one rounding
//   Negative(v)                   the lanes where v < 0
//   InRange(v, lo, hi)            the lanes where lo <= v < hi
//   And(m1, m2), NoLanes(), OneLane(i), Bits(m)
//   SubWhere(v, m, x), AddWhere(v, m, x)   v -/+ x in the lanes of m, v elsewhere
//   Carried(v)                    the form of v that ShiftIn takes as `previous`
//   ShiftIn(current, previous)    lane 0 takes the last lane of the vector before
//                                 (given as Carried), lane i lane i-1 of current;
//                                 a broadcast is its own Carried form
//   StoreLastLane(at, v)          *at := the last lane of v
//   RoundToNearest(v, magic)      v rounded to the nearest integer, for |v| < 2^51;
//                                 magic is RoundingMagic, for (v + magic) - magic
// It defines RunGroupPass(const GroupPass&) in that namespace, which runs the
// pass through DrivePass with the vector steps as its policy.  The including
// file includes <algorithm>, <cstdint> and SeriesKernelDriver.h before it.

constexpr int VectorLanes = Simd::Width;
constexpr int Vectors = Lanes / VectorLanes;
static_assert(Lanes % VectorLanes == 0);
constexpr std::size_t VectorBytes = sizeof(double) * VectorLanes;

// The divisor of a lane with 1/d and 10^12/d rounded to double.
struct Divisor {
    Simd::Vec d, inverse, baseOverD;
};

inline Divisor MakeDivisor(const double* values)
{
    const Simd::Vec d = Simd::LoadUnaligned(values);
    return {d, Simd::Set1(1.0) / d, Simd::Set1(uLazRegisterArithDyn::RegBaseAsDouble) / d};
}

// 1.5 * 2^52: adding and subtracting it rounds any |e| < 2^51 to the nearest integer.
constexpr double RoundingMagic = 6755399441055744.0;
static_assert(RoundingMagic == 1.5 * 4503599627370496.0);

// The quotient estimate q = round(p / d + r * (10^12 / d)) for |r| <= d < 2^53 / 5^12
// and 0 <= p < 10^12, and rBase = r * 10^12, which is exact there.  The two
// rounded reciprocals put q within 3e-4 of the exact quotient (r * 10^12 + p) / d.
inline Simd::Vec EstimateQuotient(Simd::Vec p, Simd::Vec r, const Divisor& divisor, Simd::Vec& rBase)
{
    const Simd::Vec magic = Simd::Set1(RoundingMagic);
    rBase = r * Simd::Set1(uLazRegisterArithDyn::RegBaseAsDouble);
    const Simd::Vec estimate = Simd::MulAdd(r, divisor.baseOverD, p * divisor.inverse);
    return Simd::RoundToNearest(estimate, magic);
}

// Exact step, for 0 <= r < d: q = trunc((r * 10^12 + p) / d) and r := its
// remainder, again in [0, d).  The rounded estimate is the exact quotient's
// floor or one above it, so one correction of a negative remainder suffices.
inline Simd::Vec DivideStep(Simd::Vec p, Simd::Vec& r, const Divisor& divisor)
{
    Simd::Vec rBase;
    const Simd::Vec q = EstimateQuotient(p, r, divisor, rBase);
    const Simd::Vec remainder = Simd::NegMulAdd(q, divisor.d, rBase) + p;
    const Simd::Mask tooLarge = Simd::Negative(remainder);
    r = Simd::AddWhere(remainder, tooLarge, divisor.d);
    return Simd::SubWhere(q, tooLarge, Simd::Set1(1.0));
}

// Lazy step, for |r| <= (1/2 + 3e-4) d: q = round((r * 10^12 + p) / d) and
// r := r * 10^12 + p - q * d, uncorrected, so again |r| <= (1/2 + 3e-4) d.
// A negative remainder makes this digit one too large and the next one 10^12
// too small; the digits still sum to the exact quotient, but for one unit in
// the last limb when the final remainder is negative.  The true digit is
// q - [r < 0] + 10^12 [r_before < 0].
inline Simd::Vec DivideStepLazy(Simd::Vec p, Simd::Vec& r, const Divisor& divisor)
{
    Simd::Vec rBase;
    const Simd::Vec q = EstimateQuotient(p, r, divisor, rBase);
    r = Simd::NegMulAdd(q, divisor.d, rBase) + p;
    return q;
}

struct State {
    Simd::Vec power[Vectors];
    Simd::Vec sum[Vectors];
    Simd::Vec powerRemainder[2][Vectors];
    Simd::Vec termRemainder[2][Vectors];  // first and second term, lazy
    Simd::Vec stepRemainder[Vectors];     // the second term's division by x^2, when stepped
    Simd::Mask termBorrowed[2][Vectors];  // the lazy term remainder of the last step was negative
};

// Per-lane constants of the careful steps.
struct LaneTables {
    Simd::Vec index[Vectors];              // j
    Simd::Vec captureBegin[2][Vectors];    // as doubles, for vector compares
    Simd::Vec captureEnd[2][Vectors];
};

// The divisors and signs of a pass.
struct PassConstants {
    Divisor powerDiv[2][Vectors];
    Divisor termDiv[2][Vectors];  // the second one is the product when combined
    Divisor stepDiv[Vectors];
    Simd::Vec sign[2][Vectors];   // +1, -1, or 0 for a lane without the term
};

// The careful part of a lazy term: the fix of its last limb and the capture of
// its exact digits.
inline void SettleTerm(const GroupPass& pass, std::int32_t t, int v, Simd::Vec q, Simd::Vec remainder,
                       Simd::Mask& borrowedBefore, Simd::Vec sign, Simd::Vec& sum, const Simd::Vec& index,
                       const Simd::Vec& captureBegin, const Simd::Vec& captureEnd)
{
    const Simd::Mask borrowed = Simd::Negative(remainder);
    const std::int32_t lastLimbLane = t - (pass.n - 1) - v * VectorLanes;
    if (lastLimbLane >= 0 && lastLimbLane < VectorLanes) {
        // The final remainder of this lane: a negative one leaves the digits one unit high.
        sum = Simd::SubWhere(sum, Simd::And(borrowed, Simd::OneLane(lastLimbLane)), sign);
    }
    if (pass.term) {
        const Simd::Vec limb = Simd::Set1(t) - index;
        unsigned capture = Simd::Bits(Simd::InRange(limb, captureBegin, captureEnd));
        if (capture) {
            alignas(VectorBytes) double digits[VectorLanes];
            Simd::Vec exact = Simd::SubWhere(q, borrowed, Simd::Set1(1.0));
            exact = Simd::AddWhere(exact, borrowedBefore, Simd::Set1(uLazRegisterArithDyn::RegBaseAsDouble));
            Simd::Store(digits, exact);
            for (; capture; capture &= capture - 1) {
                const int i = __builtin_ctz(capture);
                pass.term[t - (v * VectorLanes + i)] = static_cast<std::int64_t>(digits[i]);
            }
        }
    }
    borrowedBefore = borrowed;
}

// A lazy remainder r, |r| < d, as the remainder in 0 .. d-1 of the floor.
inline Simd::Vec Settled(Simd::Vec r, Simd::Vec d)
{
    return Simd::AddWhere(r, Simd::Negative(r), d);
}

// At the step where vector v's lanes reach limb n-1, the remainders of the
// lane that does: the lazy ones settled into 0 .. d-1 as the sum's last limb
// is, each two-step chain folded into one remainder of its divisors' product.
template <int PowerSteps, SecondTerm Second>
inline void RecordRemainders(const GroupPass& pass, std::int32_t t, int v, const State& s, const PassConstants& c)
{
    const std::int32_t lane = t - (pass.n - 1) - v * VectorLanes;
    if (lane < 0 || lane >= VectorLanes)
        return;
    // Each chain folded as FoldedRemainder does, in one fused step per lane.
    Simd::Vec power = s.powerRemainder[0][v];
    if constexpr (PowerSteps == 2)
        power = Simd::MulAdd(c.powerDiv[0][v].d, s.powerRemainder[1][v], power);
    Simd::Vec second = Simd::Vec{};
    if constexpr (Second != SecondTerm::None) {
        second = Settled(s.termRemainder[1][v], c.termDiv[1][v].d);
        if constexpr (Second == SecondTerm::Stepped)
            second = Simd::MulAdd(c.stepDiv[v].d, second, s.stepRemainder[v]);
    }
    alignas(VectorBytes) double lanes[3][VectorLanes];
    Simd::Store(lanes[0], power);
    Simd::Store(lanes[1], Settled(s.termRemainder[0][v], c.termDiv[0][v].d));
    Simd::Store(lanes[2], second);
    const int j = v * VectorLanes + lane;
    pass.remainders->power[j] = lanes[0][lane];
    pass.remainders->term[j] = lanes[1][lane];
    pass.remainders->second[j] = lanes[2][lane];
}

// Vector v's power divisions of a step: its lanes shift the power of the lanes
// before in (powerIn, the carried power of vector v-1 before this step) and
// divide it; powerIn becomes this vector's own carried power for vector v+1.
template <int PowerSteps>
inline Simd::Vec PowerStep(State& s, const PassConstants& c, int v, Simd::Vec& powerIn)
{
    const Simd::Vec nextPowerIn = Simd::Carried(s.power[v]);
    Simd::Vec p = Simd::ShiftIn(s.power[v], powerIn);
    p = DivideStep(p, s.powerRemainder[0][v], c.powerDiv[0][v]);
    if constexpr (PowerSteps == 2)
        p = DivideStep(p, s.powerRemainder[1][v], c.powerDiv[1][v]);
    s.power[v] = p;
    powerIn = nextPowerIn;
    return p;
}

// Vector v's terms of a step, from its new power p: the sum of the lanes
// before shifted in (sumIn, as powerIn above), plus or minus each term's digit.
// Returns the sum; q and q2 are the terms' lazy digits.
template <SecondTerm Second>
inline Simd::Vec TermsStep(State& s, const PassConstants& c, int v, Simd::Vec p, Simd::Vec& sumIn, Simd::Vec& q,
                           Simd::Vec& q2)
{
    const Simd::Vec nextSumIn = Simd::Carried(s.sum[v]);
    q = DivideStepLazy(p, s.termRemainder[0][v], c.termDiv[0][v]);
    Simd::Vec sum = Simd::MulAdd(q, c.sign[0][v], Simd::ShiftIn(s.sum[v], sumIn));
    if constexpr (Second != SecondTerm::None) {
        Simd::Vec source = p;
        if constexpr (Second == SecondTerm::Stepped)
            source = DivideStep(p, s.stepRemainder[v], c.stepDiv[v]);
        q2 = DivideStepLazy(source, s.termRemainder[1][v], c.termDiv[1][v]);
        sum = Simd::MulAdd(q2, c.sign[1][v], sum);
    }
    sumIn = nextSumIn;
    return sum;
}

// Only the last lane's limb of a step is final.  Below the start limb it
// writes back the zero power and the unchanged sum.
inline void StoreFinalLimbs(const GroupPass& pass, const State& s, std::int32_t t)
{
    const std::int32_t out = t - (Lanes - 1);
    Simd::StoreLastLane(pass.power + out, s.power[Vectors - 1]);
    Simd::StoreLastLane(pass.sum + out, s.sum[Vectors - 1]);
}

// Careful steps t in [from, to): they also capture term limbs, settle the lazy
// remainders at limb n-1 and record the remainders there.
template <int PowerSteps, SecondTerm Second>
inline void CarefulStepLoop(const GroupPass& pass, State& state, const PassConstants& c, const LaneTables& lanes,
                  std::int32_t from, std::int32_t to)
{
    // A local copy the stores to the limb arrays cannot alias, so it stays in registers.
    State s = state;
    for (std::int32_t t = from; t < to; ++t) {
        // Lane 0 of the first vector takes limb t of the arrays.
        Simd::Vec powerIn = Simd::Set1(pass.power[t]);
        Simd::Vec sumIn = Simd::Set1(pass.sum[t]);
        for (int v = 0; v < Vectors; ++v) {
            const Simd::Vec p = PowerStep<PowerSteps>(s, c, v, powerIn);
            Simd::Vec q, q2;
            Simd::Vec sum = TermsStep<Second>(s, c, v, p, sumIn, q, q2);
            SettleTerm(pass, t, v, q, s.termRemainder[0][v], s.termBorrowed[0][v], c.sign[0][v], sum,
                       lanes.index[v], lanes.captureBegin[0][v], lanes.captureEnd[0][v]);
            if constexpr (Second != SecondTerm::None)
                SettleTerm(pass, t, v, q2, s.termRemainder[1][v], s.termBorrowed[1][v], c.sign[1][v], sum,
                           lanes.index[v], lanes.captureBegin[1][v], lanes.captureEnd[1][v]);
            if (pass.remainders)
                RecordRemainders<PowerSteps, Second>(pass, t, v, s, c);
            s.sum[v] = sum;
        }
        StoreFinalLimbs(pass, s, t);
    }
    state = s;
}

// Plain steps t in [from, to), the hot loop.  Each round divides the power of
// vector v while the terms of vector v-1 are divided from the power it got in
// the round before: two independent chains of divisions side by side, so that
// an out-of-order core with a small scheduler still overlaps them.  The order
// of the arithmetic within each vector, and so every limb, is unchanged.
template <int PowerSteps, SecondTerm Second>
inline void PlainStepLoop(const GroupPass& pass, State& state, const PassConstants& c, std::int32_t from,
                       std::int32_t to)
{
    State s = state;
    // Two steps per round let the register allocator alternate the roles of the
    // shifted vectors instead of copying them.
#pragma GCC unroll 2
    for (std::int32_t t = from; t < to; ++t) {
        Simd::Vec powerIn = Simd::Set1(pass.power[t]);
        Simd::Vec sumIn = Simd::Set1(pass.sum[t]);
        Simd::Vec p = PowerStep<PowerSteps>(s, c, 0, powerIn);
        for (int v = 1; v < Vectors; ++v) {
            const Simd::Vec next = PowerStep<PowerSteps>(s, c, v, powerIn);
            Simd::Vec q, q2;
            s.sum[v - 1] = TermsStep<Second>(s, c, v - 1, p, sumIn, q, q2);
            p = next;
        }
        Simd::Vec q, q2;
        s.sum[Vectors - 1] = TermsStep<Second>(s, c, Vectors - 1, p, sumIn, q, q2);
        StoreFinalLimbs(pass, s, t);
    }
    state = s;
}

// The vector kernel's policy for DrivePass: the divisors, signs and per-lane
// tables of the pass, and the lanes' state between blocks.
template <int PowerSteps, SecondTerm Second>
class VectorSteps {
public:
    explicit VectorSteps(const GroupPass& pass);

    // Out of line, so that the hot loop of the plain steps has the registers
    // of its function to itself.
    [[gnu::noinline]] void CarefulSteps(std::int32_t from, std::int32_t to)
    {
        CarefulStepLoop<PowerSteps, Second>(pass_, s_, c_, lanes_, from, to);
    }
    void PlainSteps(std::int32_t from, std::int32_t to) { PlainStepLoop<PowerSteps, Second>(pass_, s_, c_, from, to); }
    // The lanes' remainder signs are tracked through careful steps only; the
    // last ones start from the signs the plain steps left.
    void BeginDrain()
    {
        for (int v = 0; v < Vectors; ++v)
            for (int i = 0; i < 2; ++i)
                s_.termBorrowed[i][v] = Simd::Negative(s_.termRemainder[i][v]);
    }

private:
    const GroupPass& pass_;
    PassConstants c_;
    LaneTables lanes_;
    State s_;
};

// The per-lane values the vectors load, as doubles in lane order.
struct alignas(VectorBytes) LaneRows {
    double index[Lanes];            // j
    double captureBegin[2][Lanes];  // first and second term
    double captureEnd[2][Lanes];
    double secondDivisor[Lanes];    // the second term's lazy divisor: x^2 (k + 2) combined, or k + 2
    double secondSign[Lanes];
    double sumBefore[Lanes];        // the sum limb lane j carries in at the start
};

template <SecondTerm Second>
inline LaneRows LaneRowsOf(const GroupPass& pass)
{
    const bool second = Second != SecondTerm::None;
    LaneRows rows;
    for (int j = 0; j < Lanes; ++j) {
        rows.index[j] = j;
        rows.captureBegin[0][j] = pass.captureBegin[j];
        rows.captureEnd[0][j] = pass.captureEnd[j];
        rows.captureBegin[1][j] = second ? pass.secondCaptureBegin[j] : 0;
        rows.captureEnd[1][j] = second ? pass.secondCaptureEnd[j] : 0;
        rows.secondDivisor[j] = !second                           ? 1.0
                                : Second == SecondTerm::Combined ? pass.secondStepDivisor[j] * pass.secondTermDivisor[j]
                                                                  : pass.secondTermDivisor[j];
        rows.secondSign[j] = second ? pass.secondSign[j] : 0.0;
        // Lane j starts on limb start-j; the sum limbs it carries pass through unchanged.
        rows.sumBefore[j] = pass.sum[pass.start - 1 - j];
    }
    return rows;
}

template <int PowerSteps, SecondTerm Second>
VectorSteps<PowerSteps, Second>::VectorSteps(const GroupPass& pass) : pass_(pass)
{
    const bool second = Second != SecondTerm::None;
    const LaneRows rows = LaneRowsOf<Second>(pass);
    for (int v = 0; v < Vectors; ++v) {
        const int at = v * VectorLanes;
        for (int step = 0; step < 2; ++step)
            c_.powerDiv[step][v] = MakeDivisor(pass.powerDivisor[step] + at);
        c_.termDiv[0][v] = MakeDivisor(pass.termDivisor + at);
        c_.termDiv[1][v] = MakeDivisor(rows.secondDivisor + at);
        c_.stepDiv[v] = second ? MakeDivisor(pass.secondStepDivisor + at) : c_.termDiv[1][v];
        c_.sign[0][v] = Simd::LoadUnaligned(pass.sign + at);
        c_.sign[1][v] = Simd::Load(rows.secondSign + at);
        lanes_.index[v] = Simd::Load(rows.index + at);
        for (int term = 0; term < 2; ++term) {
            lanes_.captureBegin[term][v] = Simd::Load(rows.captureBegin[term] + at);
            lanes_.captureEnd[term][v] = Simd::Load(rows.captureEnd[term] + at);
        }
        s_.power[v] = s_.stepRemainder[v] = Simd::Vec{};
        s_.sum[v] = Simd::Load(rows.sumBefore + at);
        for (int i = 0; i < 2; ++i) {
            s_.powerRemainder[i][v] = s_.termRemainder[i][v] = Simd::Vec{};
            s_.termBorrowed[i][v] = Simd::NoLanes();
        }
    }
}

template <int PowerSteps, SecondTerm Second>
void Run(const GroupPass& pass)
{
    DrivePass<VectorSteps<PowerSteps, Second>>(pass);
}

template <int PowerSteps>
void RunWithSecond(const GroupPass& pass)
{
    switch (pass.second) {
    case SecondTerm::None: Run<PowerSteps, SecondTerm::None>(pass); break;
    case SecondTerm::Combined: Run<PowerSteps, SecondTerm::Combined>(pass); break;
    case SecondTerm::Stepped: Run<PowerSteps, SecondTerm::Stepped>(pass); break;
    }
}

inline void RunGroupPass(const GroupPass& pass)
{
    if (pass.powerSteps == 2)
        RunWithSecond<2>(pass);
    else
        RunWithSecond<1>(pass);
}
