// The bar below the memo that finds a digit string in the decimals or goes to a decimal.
#include "DigitFindBar.h"

#include "DigitMemo.h"
#include "WindowAccessibility.h"
#include "WindowColours.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace uMachinPiRegister {

namespace {

const QColor RefusalRed(0xb0, 0, 0);

}  // namespace

DigitFindBar::DigitFindBar(DigitMemo* memo, QWidget* parent) : QWidget(parent), memo_(memo)
{
    SetupWidgets();
    SetupConnections();
    hide();
}

void DigitFindBar::SetupWidgets()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    caption_ = new QLabel(this);
    findField_ = new QLineEdit(this);
    findField_->setObjectName(QStringLiteral("FindField"));
    findField_->setPlaceholderText(QStringLiteral("Ziffernfolge"));
    goToField_ = new QLineEdit(this);
    goToField_->setObjectName(QStringLiteral("GoToField"));
    goToField_->setPlaceholderText(QStringLiteral("Stelle"));
    for (QLineEdit* field : {findField_, goToField_})
        field->setFixedWidth(200);
    goToField_->hide();
    field_ = findField_;
    next_ = new QPushButton(QStringLiteral("Weiter"), this);
    previous_ = new QPushButton(QStringLiteral("Zurück"), this);
    go_ = new QPushButton(QStringLiteral("Gehe zu"), this);
    for (QPushButton* button : {next_, previous_, go_}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    next_->setToolTip(QStringLiteral("Nächster Treffer (F3)"));
    previous_->setToolTip(QStringLiteral("Voriger Treffer (Umschalt+F3)"));
    caption_->setBuddy(field_);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("FindHint"));
    MarkAsStatus(hint_);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u00d7"));
    close_->setToolTip(QStringLiteral("Schließen (Esc)"));
    close_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(caption_);
    layout->addWidget(findField_);
    layout->addWidget(goToField_);
    layout->addWidget(next_);
    layout->addWidget(previous_);
    layout->addWidget(go_);
    layout->addWidget(hint_, 1);
    layout->addWidget(close_);
}

void DigitFindBar::SetupConnections()
{
    for (QLineEdit* field : {findField_, goToField_})
        connect(field, &QLineEdit::textEdited, this, &DigitFindBar::KeepDigitsOnly);
    connect(next_, &QPushButton::clicked, this, &DigitFindBar::FindNext);
    connect(previous_, &QPushButton::clicked, this, &DigitFindBar::FindPrevious);
    connect(go_, &QPushButton::clicked, this, &DigitFindBar::GoTo);
    connect(close_, &QToolButton::clicked, this, &DigitFindBar::Close);
}

void DigitFindBar::Open(Mode mode)
{
    const bool find = mode == Mode::Find;
    QLineEdit* previous = field_;
    const bool freshGoTo = mode_ != mode && !find;
    mode_ = mode;
    field_ = find ? findField_ : goToField_;
    caption_->setText(find ? QStringLiteral("Suchen:") : QStringLiteral("Gehe zu Stelle:"));
    caption_->setBuddy(field_);
    next_->setVisible(find);
    previous_->setVisible(find);
    go_->setVisible(!find);
    SetHint({}, false);
    field_->show();
    show();
    // The focus first, then the selection: a shortcut's focus reason makes the
    // field select all inside its focus-in, which sends the caret's event
    // before the focus event, and a screen reader then moves there silently.
    field_->setFocus(Qt::OtherFocusReason);
    // Emptied once it has the focus: a caret event of a field without it
    // made Orca move there silently, and the focus event after it went unheard.
    if (freshGoTo)
        goToField_->clear();
    field_->selectAll();
    // Hidden once the focus has left it, so that it hands the focus to nothing else on the way.
    if (previous != field_)
        previous->hide();
}

void DigitFindBar::FindNext()
{
    Find(false);
}

void DigitFindBar::FindPrevious()
{
    Find(true);
}

void DigitFindBar::Find(bool backwards)
{
    if (mode_ != Mode::Find || isHidden()) {
        const bool known = !findField_->text().isEmpty();
        Open(Mode::Find);
        if (!known)
            return;
    }
    const QString digits = field_->text();
    if (digits.isEmpty()) {
        SetHint(QStringLiteral("Bitte Ziffern eingeben"), true);
        return;
    }
    const std::optional<DecimalsHit> hit = memo_->FindDecimals(digits, backwards);
    if (!hit) {
        SetHint(QStringLiteral("nicht gefunden"), true);
        return;
    }
    QString text = QStringLiteral("gefunden bei Stelle ") + CountText(hit->firstDecimal);
    if (hit->wrapped)
        text += backwards ? QStringLiteral(" \u2013 Suche am Ende fortgesetzt")
                          : QStringLiteral(" \u2013 Suche am Anfang fortgesetzt");
    SetHint(text, false);
}

void DigitFindBar::GoTo()
{
    const qsizetype count = memo_->DecimalCountOfCurrentResult();
    if (count == 0) {
        SetHint(QStringLiteral("Im Ausgabefeld stehen keine Dezimalen"), true);
        return;
    }
    bool number = false;
    const qlonglong decimal = field_->text().toLongLong(&number);
    if (!number || decimal < 1 || decimal > count || !memo_->GoToDecimal(decimal)) {
        SetHint(QStringLiteral("Bitte eine Stelle von 1 bis %1 eingeben").arg(CountText(count)), true);
        return;
    }
    // The place and the decimals from it to the end of their group, heard as one:
    // what a sighted user sees highlighted there.
    SetHint(QStringLiteral("Stelle ") + CountText(decimal) + QStringLiteral(": ") + memo_->DigitsOfGroupAtCaret(),
            false);
    // As editors do: the bar closes and the memo shows its caret before the decimal.
    Close();
}

QString DigitFindBar::HintText() const
{
    return hint_->text();
}

void DigitFindBar::KeepDigitsOnly(const QString& text)
{
    // A pasted "3,14 15" keeps its digits; anything else typed is dropped.
    QString digits;
    qsizetype cursor = field_->cursorPosition();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
            digits += text[i];
        else if (i < field_->cursorPosition())
            --cursor;
    }
    if (digits != text) {
        field_->setText(digits);
        field_->setCursorPosition(static_cast<int>(cursor));
    }
}

void DigitFindBar::SetHint(const QString& text, bool refusal)
{
    hint_->setText(text);
    // A refusal in red, made readable on the palette's background; other
    // answers in the palette's own text colour.
    if (refusal)
        SetReadableTextColour(hint_, RefusalRed);
    else
        hint_->setPalette(QPalette());
    if (!text.isEmpty())
        AnnounceStatus(hint_);
}

void DigitFindBar::Close()
{
    hide();
    memo_->setFocus(Qt::OtherFocusReason);
}

void DigitFindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Close();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (mode_ == Mode::GoTo)
            GoTo();
        else
            Find(event->modifiers() & Qt::ShiftModifier);
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DigitFindBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}

void DigitFindBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit VisibilityChanged(false);
}

}  // namespace uMachinPiRegister
