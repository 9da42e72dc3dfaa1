// The title of the program's message boxes.
#pragma once

#include <QString>

namespace uMachinPiRegister {

// Not the application's display name: on Linux Qt appends that to every
// window title, and the main window's title bar must read its caption alone.
inline QString MessageBoxTitle()
{
    return QStringLiteral("Machin-π");
}

}  // namespace uMachinPiRegister
