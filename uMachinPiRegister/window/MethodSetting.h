// The method the window computes with and the folder of its files, kept
// across starts where the platform keeps a program's settings (the registry on Windows, the configuration
// folder on Linux).
#pragma once

#include "ComputationMethod.h"

class QString;

namespace uMachinPiRegister {

// The method last chosen; the register method where none was stored or the
// store cannot be read.
ComputationMethod ReadMethodSetting();

// Stores the method; a store that cannot be written keeps what it had, and
// the program goes on.  False when it was not stored.  A damaged file (one
// QSettings cannot parse) is left as it is, never written over with only
// this one value: the user may mend it, and another program's settings may
// be in it.
bool WriteMethodSetting(ComputationMethod method);

// The folder a file was last opened from or saved to; empty where none is
// kept.  Stored as the method is, never into a damaged file.
QString ReadFolderSetting();
void WriteFolderSetting(const QString& folder);

// Why the method cannot be kept across starts, in a German sentence naming
// the file: the store is damaged or cannot be written; empty where it can.
QString MethodSettingProblem();

// The settings in the INI file `path` from now on instead of the user's
// (an empty path: the user's again).  For tests, which never touch the user's.
void UseSettingsFile(const QString& path);

}  // namespace uMachinPiRegister
