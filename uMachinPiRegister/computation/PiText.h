// The result text of the computation.
#pragma once

#include <string>

namespace uMachinPiRegister {

// The result text of PiReg: integer part, ",", CR LF, decimals in blank-separated groups of twelve
// (none for 0 decimals).
std::string PiText();

}  // namespace uMachinPiRegister
