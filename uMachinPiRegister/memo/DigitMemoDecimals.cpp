// The decimals of the results in the memo's text: where a position lies, and finding a digit string.
#include "DigitMemoDecimals.h"

#include "DigitMemoModel.h"
#include "Stopwatch.h"
#include "TRegister.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace uMachinPiRegister {

namespace {

bool IsDigit(QChar c)
{
    return static_cast<char16_t>(c.unicode() - u'0') <= 9;
}

// An integer part's line is short; longer ones are not looked at.
constexpr qsizetype IntegerLineMax = 24;

// True when the line that ends at lineEnd (its line break or the text's end)
// is an integer part with its comma: an optional minus, digits, ",".
bool EndsIntegerLine(QStringView text, qsizetype lineEnd)
{
    qsizetype i = lineEnd - 1;
    if (i < 0 || text[i] != QLatin1Char(','))
        return false;
    const qsizetype lowest = std::max<qsizetype>(0, lineEnd - IntegerLineMax);
    qsizetype digits = 0;
    for (--i; i >= lowest && IsDigit(text[i]); --i)
        ++digits;
    if (i >= lowest && text[i] == QLatin1Char('-'))
        --i;
    return digits > 0 && (i < 0 || text[i] == QLatin1Char('\n'));
}

// Where the decimals of the line starting at lineStart begin, -1 where it
// holds none: the line itself after a result's integer line, or after its
// own integer part and a comma or point ("3.14159..."), as digit files from
// elsewhere write it.
qsizetype DecimalsStartOf(QStringView text, qsizetype lineStart, qsizetype lineEnd)
{
    if (lineStart >= lineEnd || !(IsDigit(text[lineStart]) || text[lineStart] == QLatin1Char('-')))
        return -1;
    if (lineStart > 0 && IsDigit(text[lineStart]) && EndsIntegerLine(text, lineStart - 1))
        return lineStart;
    qsizetype i = lineStart + (text[lineStart] == QLatin1Char('-') ? 1 : 0);
    const qsizetype digitsFrom = i;
    const qsizetype highest = std::min(lineEnd, lineStart + IntegerLineMax);
    while (i < highest && IsDigit(text[i]))
        ++i;
    const bool separated = i > digitsFrom && i + 1 < lineEnd &&
                           (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('.')) && IsDigit(text[i + 1]);
    return separated ? i + 1 : -1;
}

qsizetype LineEndFrom(QStringView text, qsizetype position)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'), position);
    return end < 0 ? text.size() : end;
}

// Back from position to the line break before it, in blocks the compiler
// turns into vector code: a plain backward search crawls over a line of
// millions of digits.
qsizetype LineStartOf(QStringView text, qsizetype position)
{
    const char16_t* chars = text.utf16();
    constexpr qsizetype block = 64;
    qsizetype end = position;
    for (; end >= block; end -= block) {
        unsigned any = 0;
        for (qsizetype i = end - block; i < end; ++i)
            any |= chars[i] == u'\n' ? 1u : 0u;
        if (any)
            break;
    }
    for (qsizetype i = end - 1; i >= 0; --i)
        if (chars[i] == u'\n')
            return i + 1;
    return 0;
}

// Finds a digit string among the digits of a line, passing over every
// other character.  Up to 64 digits it runs the bit-parallel shift-and
// automaton: one branch-free step per character, whatever the pattern; longer
// patterns take Knuth-Morris-Pratt.  Either looks at each character once.
class DigitMatcher {
public:
    explicit DigitMatcher(QStringView digits) : digits_(digits)
    {
        const qsizetype m = digits.size();
        if (m <= ShiftAndMax) {
            for (qsizetype i = 0; i < m; ++i)
                digitMask_[digits[i].unicode() - u'0'] |= std::uint64_t{1} << i;
            return;
        }
        fallback_.assign(static_cast<std::size_t>(m), 0);
        for (qsizetype i = 1, k = 0; i < m; ++i) {
            while (k > 0 && digits[i] != digits[k])
                k = fallback_[static_cast<std::size_t>(k - 1)];
            if (digits[i] == digits[k])
                ++k;
            fallback_[static_cast<std::size_t>(i)] = k;
        }
    }

    // Calls onHit(first, end) for the hits in text [from, to) in order, and
    // stops when it returns false.  A hit's digits all lie in the range.
    // From settleAt on it stops as soon as no hit is under way, so that a
    // hit starting before settleAt is seen whole and nothing after it is read.
    template <typename OnHit>
    void Scan(QStringView text, qsizetype from, qsizetype to, qsizetype settleAt, OnHit onHit) const
    {
        if (digits_.size() <= ShiftAndMax)
            ScanShiftAnd(text, from, to, settleAt, onHit);
        else
            ScanKmp(text, from, to, settleAt, onHit);
    }

private:
    static constexpr qsizetype ShiftAndMax = 64;

    // The first digit of the hit whose last digit is at `last`.
    qsizetype FirstOfHitEndingAt(QStringView text, qsizetype last) const
    {
        qsizetype first = last;
        for (qsizetype seen = 1; seen < digits_.size();) {
            --first;
            if (IsDigit(text[first]))
                ++seen;
        }
        return first;
    }

    // Steps the automaton over [from, to); false once onHit said to stop or,
    // with Settling, once no hit is under way.
    template <bool Settling, typename OnHit>
    bool StepShiftAnd(QStringView text, qsizetype from, qsizetype to, std::uint64_t& state, OnHit& onHit) const
    {
        const char16_t* chars = text.utf16();
        const std::uint64_t found = std::uint64_t{1} << (digits_.size() - 1);
        std::uint64_t s = state;
        for (qsizetype i = from; i < to; ++i) {
            const auto digit = static_cast<char16_t>(chars[i] - u'0');
            const std::uint64_t stepped = ((s << 1) | 1) & digitMask_[std::min<char16_t>(digit, 10)];
            s = digit <= 9 ? stepped : s;
            if (s & found) [[unlikely]] {
                if (!onHit(FirstOfHitEndingAt(text, i), i + 1))
                    return false;
                // Reported once: a blank after the hit keeps the state as it is.
                s &= ~found;
            }
            if constexpr (Settling)
                if (s == 0)
                    return false;
        }
        state = s;
        return true;
    }

    template <typename OnHit>
    void ScanShiftAnd(QStringView text, qsizetype from, qsizetype to, qsizetype settleAt, OnHit onHit) const
    {
        const qsizetype settling = std::clamp(settleAt, from, to);
        // A long range in windows of Lanes segments side by side, each
        // segment scanned from its start and settled at its end (so that it
        // sees every hit that starts in it whole, and reports only those):
        // the automaton's steps depend on the one before, and lanes of
        // their own keep the processor's units busy, some three times as
        // fast over a line of millions of digits.
        // The windows grow from a small one, so that a hit near the start costs little more than its distance.
        for (qsizetype window = from, laneWindow = InterleavedFrom / static_cast<qsizetype>(Lanes);
             settling - window >= InterleavedFrom; laneWindow = std::min(2 * laneWindow, LaneWindow)) {
            const qsizetype windowEnd = std::min(settling, window + static_cast<qsizetype>(Lanes) * laneWindow);
            const qsizetype lane = (windowEnd - window) / static_cast<qsizetype>(Lanes);
            std::array<qsizetype, Lanes + 1> bounds;
            for (std::size_t k = 0; k < Lanes; ++k)
                bounds[k] = window + static_cast<qsizetype>(k) * lane;
            bounds[Lanes] = windowEnd;
            std::array<std::vector<std::pair<qsizetype, qsizetype>>, Lanes> hits;
            ScanLanes(text, bounds, to, hits);
            for (const auto& laneHits : hits)
                for (const auto& [first, end] : laneHits)
                    if (!onHit(first, end))
                        return;
            window = windowEnd;
            from = windowEnd;
        }
        // Bit i of state: the last i + 1 digits read equal the pattern's first i + 1.
        std::uint64_t state = 0;
        if (StepShiftAnd<false>(text, from, settling, state, onHit) && state != 0)
            StepShiftAnd<true>(text, settling, to, state, onHit);
    }

    static constexpr std::size_t Lanes = 4;
    static constexpr qsizetype LaneWindow = qsizetype{1} << 14;
    static constexpr qsizetype InterleavedFrom = 4 * 1024;

    // The hits whose first digit lies in [bounds[k], bounds[k + 1]) into
    // hits[k], in order, reading at most up to `to`.
    void ScanLanes(QStringView text, const std::array<qsizetype, Lanes + 1>& bounds, qsizetype to,
                   std::array<std::vector<std::pair<qsizetype, qsizetype>>, Lanes>& hits) const
    {
        static_assert(Lanes == 4);
        const char16_t* chars = text.utf16();
        const std::uint64_t found = std::uint64_t{1} << (digits_.size() - 1);
        std::array<std::uint64_t, Lanes> s{};
        auto advance = [this](std::uint64_t state, char16_t c) {
            const auto digit = static_cast<char16_t>(c - u'0');
            const std::uint64_t stepped = ((state << 1) | 1) & digitMask_[std::min<char16_t>(digit, 10)];
            return digit <= 9 ? stepped : state;
        };
        auto report = [&](std::size_t k, qsizetype i) {
            const qsizetype first = FirstOfHitEndingAt(text, i);
            if (first < bounds[k + 1])
                hits[k].emplace_back(first, i + 1);
            s[k] &= ~found;
        };
        const qsizetype common = bounds[1] - bounds[0];  // every lane's length but the last one's
        {
            // Four chains of steps in local variables, which stay in registers.
            const char16_t *c0 = chars + bounds[0], *c1 = chars + bounds[1], *c2 = chars + bounds[2],
                           *c3 = chars + bounds[3];
            std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (qsizetype i = 0; i < common; ++i) {
                s0 = advance(s0, c0[i]);
                s1 = advance(s1, c1[i]);
                s2 = advance(s2, c2[i]);
                s3 = advance(s3, c3[i]);
                if ((s0 | s1 | s2 | s3) & found) [[unlikely]] {
                    s = {s0, s1, s2, s3};
                    for (std::size_t k = 0; k < Lanes; ++k)
                        if (s[k] & found)
                            report(k, bounds[k] + i);
                    s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3];
                }
            }
            s = {s0, s1, s2, s3};
        }
        auto step = [&](std::size_t k, qsizetype i) {
            s[k] = advance(s[k], chars[i]);
            if (s[k] & found) [[unlikely]]
                report(k, i);
        };
        // The last lane's rest, then each lane on past its end until no hit that began in it is under way.
        for (qsizetype i = bounds[Lanes - 1] + common; i < bounds[Lanes]; ++i)
            step(Lanes - 1, i);
        for (std::size_t k = 0; k < Lanes; ++k)
            for (qsizetype i = bounds[k + 1]; s[k] != 0 && i < to; ++i)
                step(k, i);
    }

    template <typename OnHit>
    void ScanKmp(QStringView text, qsizetype from, qsizetype to, qsizetype settleAt, OnHit onHit) const
    {
        const char16_t* chars = text.utf16();
        const qsizetype m = digits_.size();
        const char16_t* want = digits_.utf16();
        qsizetype k = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = chars[i];
            if (static_cast<char16_t>(c - u'0') > 9)
                continue;
            if (k == 0 && i >= settleAt)
                return;
            while (k > 0 && want[k] != c)
                k = fallback_[static_cast<std::size_t>(k - 1)];
            if (want[k] == c && ++k == m) {
                if (!onHit(FirstOfHitEndingAt(text, i), i + 1))
                    return;
                k = fallback_[static_cast<std::size_t>(m - 1)];
            }
        }
    }

    QStringView digits_;
    std::uint64_t digitMask_[11] = {};  // per digit, and 0 for any other character
    std::vector<qsizetype> fallback_;
};

// Every decimals line of [from, to) in order; onLine(line) returns false to stop.
template <typename OnLine>
void ForEachDecimalsLine(QStringView text, qsizetype from, qsizetype to, OnLine onLine)
{
    for (qsizetype start = LineStartOf(text, from); start <= to && start < text.size();) {
        const qsizetype end = LineEndFrom(text, start);
        const qsizetype decimals = DecimalsStartOf(text, start, end);
        if (decimals >= 0 && !onLine(DecimalsLine{decimals, end}))
            return;
        start = end + 1;
    }
}

// Every decimals line of [from, to) from the last to the first.
template <typename OnLine>
void ForEachDecimalsLineBackwards(QStringView text, qsizetype from, qsizetype to, OnLine onLine)
{
    if (text.isEmpty())
        return;
    for (qsizetype end = LineEndFrom(text, std::min(to, text.size()));;) {
        const qsizetype start = LineStartOf(text, end);
        if (end < from)
            return;
        const qsizetype decimals = DecimalsStartOf(text, start, end);
        if (decimals >= 0 && !onLine(DecimalsLine{decimals, end}))
            return;
        if (start == 0)
            return;
        end = start - 1;
    }
}

// A hit's first digit and the end of its last.
using HitSpan = std::pair<qsizetype, qsizetype>;

// Past this many characters of a line the rest is read in parts on threads
// side by side; the first hit in them is that of the first part that has one.
constexpr qsizetype ParallelFrom = qsizetype{1} << 20;
constexpr std::size_t ParallelPartsMax = 8;

// The first hit of a line whose first digit lies in [begin, settle), its
// digits up to `end`.  A pass over a line of 100 million digits took 0.13 s
// on one thread; the first million characters are read first on this one,
// so that a near hit costs no threads.
std::optional<HitSpan> FirstHit(QStringView text, const DigitMatcher& matcher, qsizetype begin, qsizetype end,
                                qsizetype settle)
{
    auto scan = [&](qsizetype from, qsizetype settleAt) {
        std::optional<HitSpan> found;
        matcher.Scan(text, from, end, settleAt, [&](qsizetype first, qsizetype last) {
            if (first < settleAt)
                found = HitSpan{first, last};
            return false;
        });
        return found;
    };
    const qsizetype near = std::min(settle, begin + ParallelFrom);
    if (std::optional<HitSpan> found = scan(begin, near); found || near == settle)
        return found;
    const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, ParallelPartsMax);
    std::vector<std::optional<HitSpan>> found(parts);
    std::vector<qsizetype> bounds(parts + 1);
    for (std::size_t k = 0; k <= parts; ++k)
        bounds[k] = near + (settle - near) * static_cast<qsizetype>(k) / static_cast<qsizetype>(parts);
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t k = 1; k < parts; ++k)
                threads.emplace_back([&, k] { found[k] = scan(bounds[k], bounds[k + 1]); });
        } catch (const std::system_error&) {
            // No thread to be had: the parts not started are read here.
            for (std::size_t k = threads.size() + 1; k < parts; ++k)
                found[k] = scan(bounds[k], bounds[k + 1]);
        }
        found[0] = scan(bounds[0], bounds[1]);
    }
    for (const std::optional<HitSpan>& hit : found)
        if (hit)
            return hit;
    return std::nullopt;
}

std::optional<DecimalsHit> FindForwards(QStringView text, const DigitMatcher& matcher, qsizetype from, qsizetype to)
{
    std::optional<DecimalsHit> hit;
    ForEachDecimalsLine(text, from, to, [&](const DecimalsLine& line) {
        const qsizetype begin = std::max(line.start, from);
        // Settled from `to` on: a hit must start before it, so the rest of a
        // long line is not read (the search round the end read a line of
        // millions of digits twice).
        if (const std::optional<HitSpan> found = FirstHit(text, matcher, begin, line.end, std::min(line.end, to)))
            hit = DecimalsHit{found->first, found->second, DecimalsBefore(text, line, found->first) + 1, false};
        return !hit;
    });
    return hit;
}

// Backwards through a line in windows of this many characters, so that the
// cost goes with the distance to the hit, not with the length of the line.
constexpr qsizetype BackwardsWindow = qsizetype{1} << 16;

// The last hit whose first digit lies in [from, to).
std::optional<DecimalsHit> FindBackwards(QStringView text, const DigitMatcher& matcher, qsizetype from, qsizetype to)
{
    std::optional<DecimalsHit> hit;
    ForEachDecimalsLineBackwards(text, from, to, [&](const DecimalsLine& line) {
        const qsizetype lowest = std::max(line.start, from);
        for (qsizetype windowEnd = std::min(to, line.end + 1); windowEnd > lowest && !hit;) {
            const qsizetype windowStart = std::max(lowest, windowEnd - BackwardsWindow);
            qsizetype lastFirst = -1, lastEnd = -1;
            matcher.Scan(text, windowStart, line.end, windowEnd, [&](qsizetype first, qsizetype end) {
                if (first >= windowEnd)
                    return false;
                lastFirst = first;
                lastEnd = end;
                return true;
            });
            if (lastFirst >= 0)
                hit = DecimalsHit{lastFirst, lastEnd, DecimalsBefore(text, line, lastFirst) + 1, false};
            windowEnd = windowStart;
        }
        return !hit;
    });
    return hit;
}

}  // namespace

std::optional<DecimalsLine> DecimalsLineAt(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    const qsizetype start = LineStartOf(text, position);
    const qsizetype end = LineEndFrom(text, start);
    const qsizetype decimals = DecimalsStartOf(text, start, end);
    // The integer part before the decimals on their own line is none of them.
    if (decimals < 0 || position < decimals)
        return std::nullopt;
    return DecimalsLine{decimals, end};
}

DecimalsLine DigitTextBlockAt(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    qsizetype start = LineStartOf(text, position);
    qsizetype end = LineEndFrom(text, position);
    if (start == end)
        return {start, end};
    // Up while the line above holds text and this one is no result's integer line.
    for (qsizetype lineEnd = end; start > 0 && !EndsIntegerLine(text, lineEnd);) {
        const qsizetype above = LineStartOf(text, start - 1);
        if (above == start - 1)
            break;
        lineEnd = start - 1;
        start = above;
    }
    // Down while the line below holds text and is no result's integer line.
    while (end < text.size()) {
        const qsizetype belowEnd = LineEndFrom(text, end + 1);
        if (belowEnd == end + 1 || EndsIntegerLine(text, belowEnd))
            break;
        end = belowEnd;
    }
    return {start, end};
}

std::optional<DecimalsLine> LastDecimalsLine(QStringView text)
{
    std::optional<DecimalsLine> last;
    ForEachDecimalsLineBackwards(text, 0, text.size(), [&](const DecimalsLine& line) {
        last = line;
        return false;
    });
    return last;
}

qsizetype DecimalsBefore(QStringView text, const DecimalsLine& line, qsizetype position)
{
    const char16_t* chars = text.utf16();
    const qsizetype to = std::clamp(position, line.start, line.end);
    // Counted in blocks with a 32-bit sum, which the compiler turns into
    // vector code: some twenty times faster over a line of millions of digits
    // than a count straight into 64 bits.
    constexpr qsizetype block = qsizetype{1} << 16;
    qsizetype digits = 0;
    for (qsizetype from = line.start; from < to; from += block) {
        const qsizetype end = std::min(to, from + block);
        std::uint32_t inBlock = 0;
        for (qsizetype i = from; i < end; ++i)
            inBlock += static_cast<char16_t>(chars[i] - u'0') <= 9;
        digits += inBlock;
    }
    return digits;
}

qsizetype OffsetOfDecimal(QStringView text, const DecimalsLine& line, qsizetype decimal)
{
    if (decimal < 1)
        return -1;
    // Groups of RegLimbDigits with one blank between put decimal d at (d - 1) + (d - 1) / RegLimbDigits;
    // an edited line is counted through.
    const qsizetype guess = line.start + (decimal - 1) + (decimal - 1) / uLazRegisterArithDyn::RegLimbDigits;
    if (guess < line.end && IsDigit(text[guess]) && DecimalsBefore(text, line, guess) == decimal - 1)
        return guess;
    qsizetype seen = 0;
    for (qsizetype i = line.start; i < line.end; ++i)
        if (IsDigit(text[i]) && ++seen == decimal)
            return i;
    return -1;
}

std::optional<DecimalsHit> FindDecimals(QStringView text, QStringView digits, qsizetype from, bool backwards)
{
    if (digits.isEmpty())
        return std::nullopt;
    const DigitMatcher matcher(digits);
    from = std::clamp<qsizetype>(from, 0, text.size());
    std::optional<DecimalsHit> hit = backwards ? FindBackwards(text, matcher, 0, from)
                                               : FindForwards(text, matcher, from, text.size());
    if (!hit) {
        hit = backwards ? FindBackwards(text, matcher, from, text.size() + 1) : FindForwards(text, matcher, 0, from);
        if (hit)
            hit->wrapped = true;
    }
    return hit;
}

std::optional<DecimalsLine> DecimalPlaceFinder::LineAt(const MemoTextModel& model, qsizetype position)
{
    if (model.Revision() == revision_ && line_ && position >= line_->start && position <= line_->end)
        return line_;
    revision_ = model.Revision();
    line_ = DecimalsLineAt(model.Text(), position);
    countedTo_ = -1;
    return line_;
}

qsizetype DecimalPlaceFinder::CountBefore(const MemoTextModel& model, const DecimalsLine& line, qsizetype position)
{
    const QStringView text = model.Text();
    if (countedTo_ < 0) {
        counted_ = DecimalsBefore(text, line, position);
    } else if (position >= countedTo_) {
        counted_ += DecimalsBefore(text, DecimalsLine{countedTo_, line.end}, position);
    } else {
        counted_ -= DecimalsBefore(text, DecimalsLine{position, line.end}, countedTo_);
    }
    countedTo_ = position;
    return counted_;
}

qsizetype DecimalPlaceFinder::DecimalAt(const MemoTextModel& model, qsizetype position)
{
    const std::optional<DecimalsLine> line = LineAt(model, position);
    if (!line)
        return 0;
    const qsizetype before = CountBefore(model, *line, position);
    const bool digitFollows = std::any_of(model.Text().cbegin() + position, model.Text().cbegin() + line->end,
                                          [](QChar c) { return IsDigit(c); });
    // At the end of the line the caret stands after the last decimal.
    return digitFollows ? before + 1 : before;
}

QString CountText(qsizetype count)
{
    return QString::fromStdString(uLazRegisterArithDyn::FormatCount(count));
}

DecimalPlace DecimalPlaceFinder::PlaceAt(const MemoTextModel& model, qsizetype anchor, qsizetype cursor)
{
    if (anchor == cursor) {
        const qsizetype decimal = DecimalAt(model, cursor);
        return {decimal, decimal};
    }
    const qsizetype from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    const std::optional<DecimalsLine> line = DecimalsLineAt(model.Text(), from);
    if (!line || to > line->end)
        return {};
    const qsizetype first = DecimalsBefore(model.Text(), *line, from) + 1;
    const qsizetype length = DecimalsBefore(model.Text(), DecimalsLine{from, line->end}, to);
    if (length == 0)
        return {};
    return {first, first + length - 1};
}

}  // namespace uMachinPiRegister
