// The output memo: a plain-text editor that stays fast with lines of millions of characters.
#pragma once

#include <QPlainTextEdit>

namespace uMachinPiRegister {

// Lays a long line out as one text block per screen row, since a single block
// of millions of characters takes seconds to lay out and a quarter second per
// repaint.  Rows after the first of a line are marked as soft breaks, so the
// text copied or read back is the original lines.
class DigitMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit DigitMemo(QWidget* parent = nullptr);

    // Adds the text as new line(s) at the end; "\n" inside starts a new line.
    void AppendLines(const QString& text);

    // The text as lines separated by "\n", without the soft row breaks.
    QString LogicalText() const;

    // Characters per screen row of the fixed-pitch font at the current width.
    int ColumnsPerRow() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString LogicalText(int from, int to) const;
};

// Splits a line into rows of at most `columns` characters, breaking after a
// blank where one is in reach (the blank stays at the row's end) and anywhere
// otherwise.  Returns the start offsets of the rows after the first.
std::vector<qsizetype> SoftRowBreaks(QStringView line, int columns);

}  // namespace uMachinPiRegister
