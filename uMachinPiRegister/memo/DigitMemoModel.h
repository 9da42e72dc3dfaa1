// The memo's text and the rows it wraps into: Qt Core only, no widget.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace uMachinPiRegister {

// Line breaks of every platform become "\n", a tab a blank, other control
// characters are dropped, so that each character left takes one column.
void Normalize(QString& text);
QString NormalizedInput(QString text);

// Digits and other marks make words; blanks and line breaks separate them.
inline bool IsWordCharacter(QChar c)
{
    return c != QLatin1Char(' ') && c != QLatin1Char('\n');
}

// Splits a line into rows of at most `columns` characters, breaking after a
// blank where one is in reach (the blank stays at the row's end) and anywhere
// otherwise.  Returns the start offsets of the rows after the first.
std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns);

// The last caret column that shows in a row: a position at the row's end
// would show at the start of the next row when the line continues there.
inline qsizetype LastCaretColumn(qsizetype rowStart, qsizetype rowEnd, bool continues)
{
    return continues && rowEnd > rowStart ? rowEnd - rowStart - 1 : rowEnd - rowStart;
}

// Text normalized and laid out into rows before it is appended: made on any
// thread, so that a large file's layout keeps the window's thread free.
struct LaidOutLines {
    QString text;                 // normalized
    std::vector<qsizetype> rows;  // the starts of its rows from its own start, the first 0
    int columns = 1;
};
LaidOutLines LayOutLinesApart(QString text, int columns);

// The text as one string, lines separated by "\n", and the start offsets of
// the rows it wraps into at a column count.  Every character is one column
// wide, so the rows are found arithmetically, and an edit lays out again only
// the lines it touches.
class MemoTextModel {
public:
    const QString& Text() const { return text_; }
    qsizetype Size() const { return text_.size(); }
    int Columns() const { return columns_; }
    // Changes with every change of the text, so that what was found in it can be kept until then.
    std::uint64_t Revision() const { return revision_; }

    // Never 0: an empty text has one row.
    qsizetype RowCount() const { return static_cast<qsizetype>(rowStart_.size()); }
    qsizetype RowStart(qsizetype row) const { return rowStart_[static_cast<std::size_t>(row)]; }
    // One past the row's last shown character (its line break is not shown).
    qsizetype RowEnd(qsizetype row) const;
    // True when the next row goes on with the same line.
    bool RowContinues(qsizetype row) const { return row + 1 < RowCount() && RowStart(row + 1) == RowEnd(row); }
    // The row that shows the position: the last row starting at or before it.
    qsizetype RowOf(qsizetype position) const;
    QString RowText(qsizetype row) const;

    // Adds the normalized text as new line(s) after a line break, the empty
    // last line taking the first of them; returns where the new text starts.
    // The text is moved in, not copied: a result of millions of characters
    // is held once.
    qsizetype AppendLines(QString text);
    // The same for lines laid out apart; their rows are taken where they
    // were laid out for this column count, and laid out again otherwise.
    qsizetype AppendLines(LaidOutLines lines);
    void Clear();
    void SetText(QString text);
    // Replaces [from, from + removed) by the normalized `inserted`.
    void Replace(qsizetype from, qsizetype removed, const QString& inserted);
    // Lays out every line again for the column count.
    void Relayout(int columns);

private:
    // Appends to rows the row starts of every line in [from, to], where from
    // starts a line and to ends one.
    void LayOutLines(qsizetype from, qsizetype to, std::vector<qsizetype>& rows) const;

    QString text_;
    std::vector<qsizetype> rowStart_{0};
    int columns_ = 1;
    std::uint64_t revision_ = 0;
};

}  // namespace uMachinPiRegister
