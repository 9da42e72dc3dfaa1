// An integer to base-10^12 limbs.
#include "LimbConversion.h"

#include "TRegister.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace uMachinPiRegister::splitting {

using uLazRegisterArithDyn::RegLimbDigits;

void BuildPowerTable(std::size_t highest, PowerTable& table)
{
    // The table has to arrive empty: index j comes from its size, so an entry already there would
    // shift the powers behind it.
    table.emplace_back();
    mpz_ui_pow_ui(table.back().get(), 10, RegLimbDigits);
    // Up to the power the first halving divides by, not beyond: one more
    // squaring, of the largest, took 4 ms on a Zen 3 core at 1 000 000 decimals.
    while (table.size() <= highest) {
        // Each squaring doubles the exponent, 10^12, 10^24, 10^48, so entry j ends up with 12 2^j
        // zeros.
        GmpInteger square;
        mpz_mul(square.get(), table.back().get(), table.back().get());
        table.push_back(std::move(square));
    }
}

std::size_t HalvingPower(std::int32_t count)
{
    std::size_t j = 0;
    // A count of 100 has half 50: 32 fits and 64 does not, so j is 5 and the parts are 68 and 32
    // limbs. The shift is in 64 bits, so it cannot overflow for a count near the top of int32.
    while ((std::int64_t{1} << (j + 1)) <= count / 2)
        ++j;
    return j;
}

std::int32_t HalvingLowLimbs(std::int32_t count)
{
    return static_cast<std::int32_t>(std::int64_t{1} << HalvingPower(count));
}

std::size_t FirstHalvingPower(std::int32_t count)
{
    const std::size_t j = HalvingPower(count);
    const std::int64_t next = std::int64_t{1} << (j + 1);
    // At 83 334 limbs j is 15 and next is 65 536; the 17 798 limbs left, times 5, exceed the
    // count, so 16 is taken. At 70 000 only 4 464 would be left, and 15 stays. The test next <
    // count keeps a power of two from getting an empty high part.
    return next < count && 5 * (count - next) >= count ? j + 1 : j;
}

std::size_t HalvingPowerOf(const LimbPiece& piece)
{
    return piece.whole ? FirstHalvingPower(piece.count) : HalvingPower(piece.count);
}

void SplitPiece(LimbPiece& piece, const PowerTable& powers, LimbPiece& high)
{
    // The remainder overwrites the dividend, so the piece becomes its own low part. This has to
    // come before SplitCounts, which changes the count and the flag that HalvingPowerOf reads.
    mpz_tdiv_qr(high.value.get(), piece.value.get(), piece.value.get(), powers[HalvingPowerOf(piece)].get());
    SplitCounts(piece, high);
}

void SplitCounts(LimbPiece& piece, LimbPiece& high)
{
    // Taken first, while count and whole still describe the undivided piece. A piece of 100 limbs
    // at 0, not whole, becomes high at 0 with 68 and low at 68 with 32.
    const auto low = static_cast<std::int32_t>(std::int64_t{1} << HalvingPowerOf(piece));
    high.first = piece.first;
    high.count = piece.count - low;
    high.whole = false;
    piece.first += high.count;
    piece.count = low;
    piece.whole = false;
}

std::vector<std::size_t> HalvingQuotientBits(std::int32_t limbs, std::size_t levelPieces)
{
    std::vector<std::size_t> bits;
    std::vector<std::int32_t> level{limbs};
    while (level.size() < levelPieces) {
        std::vector<std::int32_t> next;
        for (const std::int32_t count : level) {
            // A small piece is not divided, but still counts as two, so that the level doubles
            // each round and the loop ends.
            if (count <= LeafLimbs) {
                next.insert(next.end(), {count, 0});
                continue;
            }
            const std::size_t j = HalvingPower(count);
            const std::int32_t low = HalvingLowLimbs(count);
            if (bits.size() <= j)
                bits.resize(j + 1, 0);
            // The quotient is below 10^(RegLimbDigits (count - low)); log2(10) < 3.3219281.
            const double quotientBits = 3.3219281 * RegLimbDigits * static_cast<double>(count - low);
            // For 100 limbs and 4 pieces, the first halving gives 68 quotient limbs, 2710.7 bits,
            // stored as 2712 under j = 5. The next level halves 68 by the same power with a
            // shorter quotient, so the maximum stays.
            bits[j] = std::max(bits[j], static_cast<std::size_t>(quotientBits) + 2);
            next.insert(next.end(), {count - low, low});
        }
        level = std::move(next);
    }
    return bits;
}

void LeafToLimbs(const LimbPiece& piece, std::int64_t* limbs)
{
    // Two more than the digits: GMP asks for room for a sign and the terminating zero. The size
    // can also be one digit too high, hence the cut to the real length below.
    std::string text(mpz_sizeinbase(piece.value.get(), 10) + 2, '\0');
    mpz_get_str(text.data(), 10, piece.value.get());
    text.resize(std::char_traits<char>::length(text.data()));
    const std::size_t digits = RegLimbDigits * static_cast<std::size_t>(piece.count);
    if (text == "0")
        text.clear();
    // Leading zeros bring the text to 12 digits a limb: 5000000000007 in two limbs gets 11 of them
    // and reads as 5 and 7. The value must be below 10^(12 count), or this unsigned difference
    // wraps around.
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
    // After a stop the limbs of this piece stay unwritten, so the array is complete only if the
    // run was not stopped.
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

FirstHalving::FirstHalving(LimbPiece& piece, const PowerTable& powers)
    : piece_(piece), divisor_(powers[HalvingPowerOf(piece)])
{
}

void FirstHalving::Estimate()
{
    mpz_srcptr n = piece_.value.get();
    const std::size_t nBits = BitsOf(n), pBits = divisor_.Bits();
    mpz_set_ui(quotient_.get(), 0);
    if (nBits >= pBits) {
        const std::size_t keep = nBits - pBits + 1 + GuardBits;
        const std::size_t s = pBits > keep ? pBits - keep : 0;
        GmpInteger head, divisorHead;
        mpz_fdiv_q_2exp(head.get(), n, s);
        mpz_fdiv_q_2exp(divisorHead.get(), divisor_.get(), s);
        mpz_tdiv_q(quotient_.get(), head.get(), divisorHead.get());
    }
}

void FirstHalving::Finish(GmpInteger& product, LimbPiece& high)
{
    mpz_ptr r = piece_.value.get();
    mpz_sub(r, r, product.get());
    product.Free();
    // The estimate is q or q + 1.
    if (mpz_sgn(r) < 0) {
        mpz_add(r, r, divisor_.get());
        mpz_sub_ui(quotient_.get(), quotient_.get(), 1);
    }
    assert(mpz_sgn(r) >= 0 && mpz_cmp(r, divisor_.get()) < 0);
    high.value = std::move(quotient_);
    SplitCounts(piece_, high);
}

void ConvertPiece(ForkJoin& run, LimbPiece& piece, const PowerTable& powers, const std::vector<Reciprocal>& reciprocals,
                  const LimbTarget& target, const std::function<void(std::int32_t limbs)>& done)
{
    if (piece.count <= std::max(target.grain, LeafLimbs)) {
        run.Do("conversion: limbs", [&] {
            const std::int32_t count = piece.count;
            PieceToLimbs(piece, powers, target.limbs, run.Stop());
            done(count);
        });
        return;
    }
    const int levels = SplitLevelsFor(static_cast<std::size_t>(target.count / piece.count), run.Workers());
    const std::size_t j = HalvingPowerOf(piece);
    LimbPiece high;
    if (!piece.whole && j < reciprocals.size() && reciprocals[j].Made() && reciprocals[j].Serves(piece.value.get())) {
        ReciprocalQuotient quotient(reciprocals[j], std::move(piece.value));
        DivideByReciprocal(run, "conversion: product by reciprocal", quotient, levels);
        if (run.Stopped())
            return;
        high.value = std::move(quotient.Quotient());
        piece.value = std::move(quotient.Remainder());
        SplitCounts(piece, high);
    } else if (piece.whole && levels > 0 && FirstHalvingPower(piece.count) > HalvingPower(piece.count)) {
        // Where the quotient is shorter than the divisor, the estimate divides the top bits
        // alone and the remainder is a product the workers share.  Where it is not, the
        // estimate is GMP's whole division, and the product on top cost more than it
        // saved (0.19 s for GMP's 0.17 s at 6 500 000 on 2 workers of a Zen 3 EPYC).
        FirstHalving first(piece, powers);
        run.Do("conversion: halving", [&] { first.Estimate(); });
        GmpInteger product;
        MultiplyBeside(run, "conversion: halving product", product.get(), first.Quotient(), first.Divisor(), levels);
        if (run.Stopped())
            return;
        first.Finish(product, high);
    } else {
        run.Do("conversion: halving", [&] { SplitPiece(piece, powers, high); });
    }
    if (run.Stopped())
        return;
    run.Beside([&] { ConvertPiece(run, high, powers, reciprocals, target, done); },
               [&] { ConvertPiece(run, piece, powers, reciprocals, target, done); });
}

}  // namespace uMachinPiRegister::splitting
