// The main window's menu bar.
#include "WindowMenuBar.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace uMachinPiRegister {

namespace {

// Builds a menu bar, hands its commands back through MenuActions, and later switches them on or
// off from a MenuState snapshot. MakeMenuBar has to run first, because it fills the pointers that
// EnableMenuActions dereferences without a check. Item appends each command to the menu it is
// given, so the order of calls is the order on screen, and a command given no keys has no
// shortcut. The window owns the bar, the bar its menus and the menus their actions, so the
// pointers in MenuActions are borrowed and end with the bar.
QAction* Item(QMenu* menu, const QString& text, const QKeySequence& keys = {})
{
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    // Screen readers read the text without its mnemonic marker.
    action->setObjectName(QString(text).remove(QLatin1Char('&')));
    return action;
}

// Where a platform has no standard key for a command, the common one.
QKeySequence Standard(QKeySequence::StandardKey key, const QKeySequence& otherwise)
{
    // A standard key with no binding on the running platform gives an empty sequence. Quit has
    // none on Windows, for example, so the command there falls back to Ctrl+Q.
    const QKeySequence keys(key);
    return keys.isEmpty() ? otherwise : keys;
}

}  // namespace

QMenuBar* MakeMenuBar(QWidget* window, ComputationMethod method, MenuActions& a)
{
    auto* menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    menuBar->setAccessibleName(QStringLiteral("Menüleiste"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&Datei"));
    a.open = Item(file, QStringLiteral("Ö&ffnen …"), Standard(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O)));
    a.open->setToolTip(QStringLiteral("Eine Textdatei (UTF-8, bis 100 MB) unten an den Text anfügen"));
    file->setToolTipsVisible(true);
    a.save = Item(file, QStringLiteral("&Speichern unter …"), QKeySequence(QKeySequence::Save));
    file->addSeparator();
    a.quit = Item(file, QStringLiteral("&Beenden"), Standard(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    // B is Berechnung's, so Bearbeiten takes its second letter.
    QMenu* edit = menuBar->addMenu(QStringLiteral("B&earbeiten"));
    a.undo = Item(edit, QStringLiteral("&Rückgängig"), QKeySequence(QKeySequence::Undo));
    a.redo = Item(edit, QStringLiteral("&Wiederholen"), QKeySequence(QKeySequence::Redo));
    edit->addSeparator();
    a.cut = Item(edit, QStringLiteral("&Ausschneiden"), QKeySequence(QKeySequence::Cut));
    a.copy = Item(edit, QStringLiteral("&Kopieren"), QKeySequence(QKeySequence::Copy));
    a.paste = Item(edit, QStringLiteral("Ei&nfügen"), QKeySequence(QKeySequence::Paste));
    a.selectAll = Item(edit, QStringLiteral("Alles &markieren"), QKeySequence(QKeySequence::SelectAll));
    edit->addSeparator();
    a.find = Item(edit, QStringLiteral("&Suchen …"), QKeySequence(QKeySequence::Find));
    a.findNext = Item(edit, QStringLiteral("&Weitersuchen"), QKeySequence(Qt::Key_F3));
    a.goTo = Item(edit, QStringLiteral("&Gehe zu …"), QKeySequence(Qt::CTRL | Qt::Key_G));
    edit->addSeparator();
    a.clear = Item(edit, QStringLiteral("Ausgabe &leeren"));
    QMenu* run = menuBar->addMenu(QStringLiteral("&Berechnung"));
    a.start = Item(run, QStringLiteral("&Start"));
    a.abort = Item(run, QStringLiteral("&Ausstieg"));
    run->addSeparator();
    QMenu* methodMenu = run->addMenu(QStringLiteral("&Verfahren"));
    methodMenu->setObjectName(QStringLiteral("Verfahren"));
    auto* methods = new QActionGroup(menuBar);
    a.registers = Item(methodMenu, QStringLiteral("&Register (Glied für Glied)"));
    a.splitting = Item(methodMenu, QStringLiteral("&Binäres Aufteilen"));
    for (QAction* choice : {a.registers, a.splitting}) {
        choice->setCheckable(true);
        methods->addAction(choice);
    }
    (method == ComputationMethod::Splitting ? a.splitting : a.registers)->setChecked(true);
    a.splitting->setToolTip(QStringLiteral("Beide Reihen als ein Bruch durch binäres Aufteilen: viel schneller, "
                                           "dieselben Dezimalen"));
    methodMenu->setToolTipsVisible(true);
    a.crossCheck = Item(run, QStringLiteral("&Gegenprobe"));
    a.crossCheck->setToolTip(QStringLiteral("Die Dezimalen des Ergebnisses am Cursor mit einer zweiten Formel "
                                            "(Størmer) nachrechnen und Ziffer für Ziffer vergleichen"));
    a.compare = Item(run, QStringLiteral("&Mit π vergleichen"));
    a.compare->setToolTip(QStringLiteral("Die Dezimalen des Textblocks am Cursor (ein Ergebnis, eingefügter oder "
                                         "geöffneter Text) mit π vergleichen, berechnet durch binäres Aufteilen"));
    run->setToolTipsVisible(true);
    run->addSeparator();
    a.statistics = Item(run, QStringLiteral("&Ziffernstatistik …"));
    QMenu* help = menuBar->addMenu(QStringLiteral("&Hilfe"));
    a.about = Item(help, QStringLiteral("Über &Machin-π"));
    a.aboutQt = Item(help, QStringLiteral("Über &Qt"));
    return menuBar;
}

void EnableMenuActions(const MenuActions& a, const MenuState& s)
{
    a.open->setEnabled(s.editable && !s.opening);
    a.save->setEnabled(s.hasText);
    a.undo->setEnabled(s.editable && s.canUndo);
    a.redo->setEnabled(s.editable && s.canRedo);
    a.cut->setEnabled(s.editable && s.hasSelection);
    a.copy->setEnabled(s.hasSelection);
    a.paste->setEnabled(s.editable);
    a.selectAll->setEnabled(s.hasText);
    a.find->setEnabled(s.hasText);
    a.findNext->setEnabled(s.hasText);
    a.goTo->setEnabled(s.hasText);
    a.clear->setEnabled(s.hasText);
    a.start->setEnabled(!s.running);
    a.abort->setEnabled(s.running);
    a.crossCheck->setEnabled(!s.running && s.hasResult);
    a.compare->setEnabled(!s.running && s.hasText);
    a.statistics->setEnabled(!s.running && s.hasText);
}

}  // namespace uMachinPiRegister
