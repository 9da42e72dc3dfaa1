// The memo's text and the rows it wraps into.
#include "DigitMemoModel.h"

#include <algorithm>

namespace uMachinPiRegister {

namespace {

template <typename OnBreak>
void ForEachSoftRowBreak(QStringView line, int columns, OnBreak onBreak)
{
    columns = std::max(columns, 1);
    qsizetype start = 0;
    while (line.size() - start > columns) {
        const qsizetype end = start + columns;  // first character that no longer fits
        qsizetype next;
        if (line[end] == QLatin1Char(' ')) {
            next = end + 1;  // a blank just past the edge may hang there
        } else {
            // Only the row itself is searched: a search back from its end
            // through the whole line made a line without blanks cost its
            // length for every row, quadratic in its length (2 MB of digits took 12 s).
            const qsizetype blank = line.sliced(start, columns).lastIndexOf(QLatin1Char(' '));
            next = blank >= 0 ? start + blank + 1 : end;
        }
        if (next >= line.size())
            break;
        onBreak(next);
        start = next;
    }
}

}  // namespace

// Done in place, as the text only shrinks: a result of millions of digits
// with one CR LF in it needs no second copy.
void Normalize(QString& text)
{
    auto special = [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\n'); };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), special) - text.cbegin();
    if (first == text.size())
        return;
    // data() detaches a shared string, so it is called only once something has to change. `kept`
    // never passes `i`, so no character is overwritten before it is read.
    QChar* chars = text.data();
    qsizetype kept = first;
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = chars[i];
        if (!special(c)) {
            chars[kept++] = c;
        } else if (c == QLatin1Char('\r')) {
            chars[kept++] = QLatin1Char('\n');
            if (i + 1 < text.size() && chars[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\t')) {
            chars[kept++] = QLatin1Char(' ');
        }
    }
    text.truncate(kept);
}

QString NormalizedInput(QString text)
{
    Normalize(text);
    return text;
}

std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns)
{
    std::vector<qsizetype> breaks;
    ForEachSoftRowBreak(line, columns, [&](qsizetype next) { breaks.push_back(next); });
    return breaks;
}

qsizetype MemoTextModel::RowEnd(qsizetype row) const
{
    const qsizetype start = RowStart(row);
    // For "12\n345" with rows at 0 and 3, row 0 ends at 2 and row 1 at 6. The gap left by the line
    // break is how RowContinues tells a new line from a wrapped one.
    qsizetype end = row + 1 < RowCount() ? RowStart(row + 1) : text_.size();
    if (end > start && text_[end - 1] == QLatin1Char('\n'))
        --end;
    return end;
}

qsizetype MemoTextModel::RowOf(qsizetype position) const
{
    const auto after = std::upper_bound(rowStart_.begin(), rowStart_.end(), position);
    return std::max<qsizetype>(0, (after - rowStart_.begin()) - 1);
}

QString MemoTextModel::RowText(qsizetype row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    const qsizetype start = RowStart(row);
    return text_.mid(start, RowEnd(row) - start);
}

void MemoTextModel::LayOutLines(qsizetype from, qsizetype to, std::vector<qsizetype>& rows) const
{
    for (qsizetype start = from;;) {
        qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        if (end < 0 || end > to)
            end = to;
        // Pushed even for an empty line, so an empty text still gets its row 0 and a final "\n" is
        // followed by an empty last row.
        rows.push_back(start);
        ForEachSoftRowBreak(QStringView(text_).mid(start, end - start), columns_,
                            [&](qsizetype next) { rows.push_back(start + next); });
        if (end >= to)
            break;
        start = end + 1;
    }
}

qsizetype MemoTextModel::AppendLines(QString text)
{
    Normalize(text);
    ++revision_;
    const bool separate = !text_.isEmpty() && !text_.endsWith(QLatin1Char('\n'));
    // An empty last line (or the empty text) is taken by the first new line.
    if (!separate)
        rowStart_.pop_back();
    // Appending to "12" puts a "\n" at 2 and starts at 3; appending to "12\n" also starts at 3,
    // where the row just popped began and LayOutLines adds it again.
    const qsizetype firstNew = text_.size() + (separate ? 1 : 0);
    // Exactly the room needed, and no copy of the added text on the way: at
    // millions of characters both would keep megabytes resident.
    text_.reserve(firstNew + text.size());
    if (separate)
        text_ += QLatin1Char('\n');
    text_ += text;
    LayOutLines(firstNew, text_.size(), rowStart_);
    return firstNew;
}

LaidOutLines LayOutLinesApart(QString text, int columns)
{
    LaidOutLines lines;
    lines.columns = std::max(columns, 1);
    MemoTextModel model;
    model.Relayout(lines.columns);
    model.SetText(std::move(text));
    lines.text = model.Text();  // shared, not copied
    lines.rows.reserve(static_cast<std::size_t>(model.RowCount()));
    for (qsizetype row = 0; row < model.RowCount(); ++row)
        lines.rows.push_back(model.RowStart(row));
    return lines;
}

qsizetype MemoTextModel::AppendLines(LaidOutLines lines)
{
    if (lines.columns != columns_ || lines.rows.empty())
        return AppendLines(std::move(lines.text));
    ++revision_;
    const bool separate = !text_.isEmpty() && !text_.endsWith(QLatin1Char('\n'));
    if (!separate)
        rowStart_.pop_back();
    const qsizetype firstNew = text_.size() + (separate ? 1 : 0);
    if (text_.isEmpty()) {
        text_ = std::move(lines.text);  // shared, not copied
    } else {
        text_.reserve(firstNew + lines.text.size());
        if (separate)
            text_ += QLatin1Char('\n');
        text_ += lines.text;
    }
    rowStart_.reserve(rowStart_.size() + lines.rows.size());
    for (const qsizetype start : lines.rows)
        rowStart_.push_back(firstNew + start);
    return firstNew;
}

void MemoTextModel::Clear()
{
    ++revision_;
    text_ = QString();
    rowStart_ = {0};
    rowStart_.shrink_to_fit();
}

void MemoTextModel::SetText(QString text)
{
    Normalize(text);
    ++revision_;
    text_ = std::move(text);
    Relayout(columns_);
}

void MemoTextModel::Replace(qsizetype from, qsizetype removed, const QString& inserted)
{
    Q_ASSERT(from >= 0 && removed >= 0 && from + removed <= text_.size());
    // From 0 there is nothing to search, and a start index of -1 would make lastIndexOf search
    // from the end of the text.
    const qsizetype lineStart = from == 0 ? 0 : text_.lastIndexOf(QLatin1Char('\n'), from - 1) + 1;
    qsizetype oldLineEnd = text_.indexOf(QLatin1Char('\n'), from + removed);
    if (oldLineEnd < 0)
        oldLineEnd = text_.size();
    // The rows of the lines the change touches start in [lineStart, oldLineEnd].
    const auto first = std::lower_bound(rowStart_.begin(), rowStart_.end(), lineStart);
    // The upper bound includes a row starting at oldLineEnd itself, which is an empty line; the
    // next line starts one further on.
    const auto last = std::upper_bound(first, rowStart_.end(), oldLineEnd);
    const std::size_t firstIndex = static_cast<std::size_t>(first - rowStart_.begin());
    const std::size_t lastIndex = static_cast<std::size_t>(last - rowStart_.begin());

    ++revision_;
    text_.replace(from, removed, inserted);
    const qsizetype delta = inserted.size() - removed;
    qsizetype newLineEnd = text_.indexOf(QLatin1Char('\n'), from + inserted.size());
    if (newLineEnd < 0)
        newLineEnd = text_.size();
    std::vector<qsizetype> fresh;
    LayOutLines(lineStart, newLineEnd, fresh);
    for (std::size_t i = lastIndex; i < rowStart_.size(); ++i)
        rowStart_[i] += delta;
    // Putting "\n" at 4 into "12\n34\n56" turns rows 0, 3, 6 into 0, 3, 5, 7: the last shifts by
    // 1, the fresh 3 overwrites the old one and 5 is inserted.
    const std::size_t common = std::min(fresh.size(), lastIndex - firstIndex);
    std::copy_n(fresh.begin(), common, rowStart_.begin() + static_cast<std::ptrdiff_t>(firstIndex));
    if (fresh.size() > common)
        rowStart_.insert(rowStart_.begin() + static_cast<std::ptrdiff_t>(lastIndex), fresh.begin() + common,
                         fresh.end());
    else
        rowStart_.erase(rowStart_.begin() + static_cast<std::ptrdiff_t>(firstIndex + common),
                        rowStart_.begin() + static_cast<std::ptrdiff_t>(lastIndex));
}

void MemoTextModel::Relayout(int columns)
{
    columns_ = std::max(columns, 1);
    std::vector<qsizetype> rows;
    rows.reserve(static_cast<std::size_t>(text_.size() / columns_ + 16));
    LayOutLines(0, text_.size(), rows);
    rowStart_ = std::move(rows);
}

}  // namespace uMachinPiRegister
