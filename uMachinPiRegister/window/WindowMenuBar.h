// The main window's menu bar: its menus and commands, and which of them can act.
#pragma once

#include "ComputationMethod.h"

class QAction;
class QMenuBar;
class QWidget;

namespace uMachinPiRegister {

// The menu's commands, by what they do.
struct MenuActions {
    QAction *open, *save, *quit;
    QAction *undo, *redo, *cut, *copy, *paste, *selectAll, *find, *findNext, *goTo, *clear;
    QAction *start, *abort, *registers, *splitting, *crossCheck, *compare, *statistics;
    QAction *about, *aboutQt;
};

// A menu bar for `window` with Datei, Bearbeiten, Berechnung and Hilfe, the
// method `method` checked; its commands do nothing until connected.
QMenuBar* MakeMenuBar(QWidget* window, ComputationMethod method, MenuActions& actions);

// What the commands can act on at a moment.
struct MenuState {
    bool running = false;
    bool hasText = false;
    bool editable = false;
    bool hasSelection = false;
    bool canUndo = false;
    bool canRedo = false;
    bool hasResult = false;  // decimals of a result at the caret, or a last one
    bool opening = false;    // a file is being read
};

// Each command available only where it can act.
void EnableMenuActions(const MenuActions& actions, const MenuState& state);

}  // namespace uMachinPiRegister
