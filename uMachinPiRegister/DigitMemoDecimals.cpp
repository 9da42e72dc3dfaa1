// The decimals of the results in the memo's text: where a position lies, and finding a digit string.
#include "DigitMemoDecimals.h"

#include "DigitMemoModel.h"
#include "Stopwatch.h"

#include <algorithm>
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

// True when the line starting at lineStart is a decimals line.
bool StartsDecimalsLine(QStringView text, qsizetype lineStart)
{
    return lineStart > 0 && lineStart < text.size() && IsDigit(text[lineStart]) &&
           EndsIntegerLine(text, lineStart - 1);
}

qsizetype LineEndFrom(QStringView text, qsizetype position)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'), position);
    return end < 0 ? text.size() : end;
}

qsizetype LineStartOf(QStringView text, qsizetype position)
{
    return position == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
}

// Knuth-Morris-Pratt over the digits of decimals lines: each digit of the
// text is looked at once, however the pattern repeats itself.
class DigitMatcher {
public:
    explicit DigitMatcher(QStringView digits) : digits_(digits), fallback_(static_cast<std::size_t>(digits.size()), 0)
    {
        for (qsizetype i = 1, k = 0; i < digits.size(); ++i) {
            while (k > 0 && digits[i] != digits[k])
                k = fallback_[static_cast<std::size_t>(k - 1)];
            if (digits[i] == digits[k])
                ++k;
            fallback_[static_cast<std::size_t>(i)] = k;
        }
    }

    // Calls onHit(first, end) for the hits in text [from, to) in order, and
    // stops when it returns false.  A hit's digits all lie in the range.
    template <typename OnHit>
    void Scan(QStringView text, qsizetype from, qsizetype to, OnHit onHit) const
    {
        const char16_t* chars = text.utf16();
        const qsizetype m = digits_.size();
        const char16_t* want = digits_.utf16();
        qsizetype k = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = chars[i];
            if (static_cast<char16_t>(c - u'0') > 9)
                continue;
            while (k > 0 && want[k] != c)
                k = fallback_[static_cast<std::size_t>(k - 1)];
            if (want[k] == c && ++k == m) {
                // Back over the m digits of the hit to its first one.
                qsizetype first = i;
                for (qsizetype seen = 1; seen < m; ) {
                    --first;
                    if (IsDigit(text[first]))
                        ++seen;
                }
                if (!onHit(first, i + 1))
                    return;
                k = fallback_[static_cast<std::size_t>(m - 1)];
            }
        }
    }

private:
    QStringView digits_;
    std::vector<qsizetype> fallback_;
};

// Every decimals line of [from, to) in order; onLine(line) returns false to stop.
template <typename OnLine>
void ForEachDecimalsLine(QStringView text, qsizetype from, qsizetype to, OnLine onLine)
{
    for (qsizetype start = LineStartOf(text, from); start <= to && start < text.size();) {
        const qsizetype end = LineEndFrom(text, start);
        if (StartsDecimalsLine(text, start) && !onLine(DecimalsLine{start, end}))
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
        if (StartsDecimalsLine(text, start) && !onLine(DecimalsLine{start, end}))
            return;
        if (start == 0)
            return;
        end = start - 1;
    }
}

std::optional<DecimalsHit> FindForwards(QStringView text, const DigitMatcher& matcher, qsizetype from, qsizetype to)
{
    std::optional<DecimalsHit> hit;
    ForEachDecimalsLine(text, from, to, [&](const DecimalsLine& line) {
        const qsizetype begin = std::max(line.start, from);
        matcher.Scan(text, begin, line.end, [&](qsizetype first, qsizetype end) {
            if (first >= to)
                return false;
            hit = DecimalsHit{first, end, DecimalsBefore(text, line, first) + 1, false};
            return false;
        });
        return !hit;
    });
    return hit;
}

// The last hit whose first digit lies in [from, to).
std::optional<DecimalsHit> FindBackwards(QStringView text, const DigitMatcher& matcher, qsizetype from, qsizetype to)
{
    std::optional<DecimalsHit> hit;
    ForEachDecimalsLineBackwards(text, from, to, [&](const DecimalsLine& line) {
        qsizetype lastFirst = -1, lastEnd = -1;
        matcher.Scan(text, std::max(line.start, from), line.end, [&](qsizetype first, qsizetype end) {
            if (first >= to)
                return false;
            lastFirst = first;
            lastEnd = end;
            return true;
        });
        if (lastFirst >= 0)
            hit = DecimalsHit{lastFirst, lastEnd, DecimalsBefore(text, line, lastFirst) + 1, false};
        return !hit;
    });
    return hit;
}

}  // namespace

std::optional<DecimalsLine> DecimalsLineAt(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    const qsizetype start = LineStartOf(text, position);
    if (!StartsDecimalsLine(text, start))
        return std::nullopt;
    return DecimalsLine{start, LineEndFrom(text, start)};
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
    return std::count_if(chars + line.start, chars + to, [](char16_t c) { return static_cast<char16_t>(c - u'0') <= 9; });
}

qsizetype OffsetOfDecimal(QStringView text, const DecimalsLine& line, qsizetype decimal)
{
    if (decimal < 1)
        return -1;
    // Groups of twelve with one blank between put decimal d at (d - 1) + (d - 1) / 12;
    // an edited line is counted through.
    const qsizetype guess = line.start + (decimal - 1) + (decimal - 1) / 12;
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

QString DecimalPlaceFinder::PlaceText(const MemoTextModel& model, qsizetype anchor, qsizetype cursor)
{
    using uLazRegisterArithDyn::FormatCount;
    using uLazRegisterArithDyn::NumberFormat;
    auto count = [](qsizetype value) { return QString::fromStdString(FormatCount(value, NumberFormat)); };
    if (anchor == cursor) {
        const qsizetype decimal = DecimalAt(model, cursor);
        return decimal > 0 ? QStringLiteral("Stelle ") + count(decimal) : QString();
    }
    const qsizetype from = std::min(anchor, cursor), to = std::max(anchor, cursor);
    const std::optional<DecimalsLine> line = DecimalsLineAt(model.Text(), from);
    if (!line || to > line->end)
        return {};
    const qsizetype first = DecimalsBefore(model.Text(), *line, from) + 1;
    const qsizetype length = DecimalsBefore(model.Text(), DecimalsLine{from, line->end}, to);
    if (length == 0)
        return {};
    if (length == 1)
        return QStringLiteral("Stelle ") + count(first);
    return QStringLiteral("Stelle %1 \u2013 %2 (%3 Dezimalen)").arg(count(first), count(first + length - 1), count(length));
}

}  // namespace uMachinPiRegister
