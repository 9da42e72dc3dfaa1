// The text queries a screen reader asks of a control showing plain text in one
// font: character, word, line and whole-text units, the units before and after
// them, and the runs of uniform attributes, answered once for every such control.
#pragma once

#include <QAccessibleWidget>

namespace uMachinPiRegister {

// The characters [from, to) of a text.
struct TextUnit {
    qsizetype from = 0;
    qsizetype to = 0;
};

// A word is a run of letters and digits, and so is the run of other
// characters between two words: the units a reader steps through word by
// word.  At the text's length, the last run; in an empty text, the empty unit.
TextUnit WordUnitAt(const QString& text, qsizetype offset);

// One character, a surrogate pair kept whole; at the text's length, the empty unit there.
TextUnit CharacterUnitAt(const QString& text, qsizetype offset);

class PlainTextAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    PlainTextAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override;

    // Every offset is taken into [0, length]; -1 is the length, as for Qt's own controls.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return static_cast<int>(PlainText().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const final;
    // The unit ending where the one at `offset` starts; at the start, the empty unit there.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const final;
    // The unit starting where the one at `offset` ends; at the end, the empty unit there.
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const final;
    // No attributes beyond the control's font, over the run AttributeRunAt gives:
    // joined, the runs cover the text, and none is empty.
    QString attributes(int offset, int* startOffset, int* endOffset) const final;

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

    using QAccessibleWidget::text;

protected:
    // The whole text (Qt's strings are shared, so this copies nothing).
    virtual QString PlainText() const = 0;
    // The unit of `boundary` holding `offset`, 0 <= offset <= the length.
    virtual TextUnit UnitAt(qsizetype offset, QAccessible::TextBoundaryType boundary) const = 0;
    // The run of uniform attributes holding `offset`: the whole text, unless the control cuts it finer.
    virtual TextUnit AttributeRunAt(qsizetype offset) const;

    qsizetype Clamped(int offset) const;

private:
    QString Answer(TextUnit unit, int* startOffset, int* endOffset) const;
};

}  // namespace uMachinPiRegister
