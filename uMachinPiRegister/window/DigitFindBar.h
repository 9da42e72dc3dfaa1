// The bar below the memo that finds a digit string in the decimals or goes to a decimal.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace uMachinPiRegister {

class DigitMemo;

class DigitFindBar : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Find, GoTo };

    explicit DigitFindBar(DigitMemo* memo, QWidget* parent = nullptr);

    // Shows the bar in the mode with its field focused and selected.
    void Open(Mode mode);
    Mode CurrentMode() const { return mode_; }
    // The next or previous hit of the digits in the field (F3, Shift+F3);
    // with an empty field the bar opens for them instead.
    void FindNext();
    void FindPrevious();
    // Goes to the decimal in the field, or says why not.
    void GoTo();
    // What the bar last said: the hit's place, a wrap, "nicht gefunden", a refusal.
    QString HintText() const;
    // The field of the mode at hand: one for the digits sought, one for the place.
    QLineEdit* Field() const { return field_; }

signals:
    // Shown or hidden: the window gives it room below the memo.
    void VisibilityChanged(bool visible);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetupWidgets();
    void SetupConnections();
    void Find(bool backwards);
    void KeepDigitsOnly(const QString& text);
    void SetHint(const QString& text, bool refusal);
    void Close();

    DigitMemo* memo_;
    Mode mode_ = Mode::Find;
    QLabel* caption_ = nullptr;
    // Two fields, so that turning from one mode to the other moves the
    // focus, which a screen reader hears with the new field's name: Qt's
    // notice of a changed name reached Orca as an object, not a text, and
    // was not spoken.
    QLineEdit* findField_ = nullptr;
    QLineEdit* goToField_ = nullptr;
    QLineEdit* field_ = nullptr;  // the one shown
    QPushButton* next_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* go_ = nullptr;
    QLabel* hint_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace uMachinPiRegister
