// The two ways a run sums Machin's series.
#pragma once

namespace uMachinPiRegister {

// Registers: each term divided limb by limb on the registers (the default).
// Splitting: each series summed exactly as one fraction by binary splitting,
// then divided once into the same register limbs.
enum class ComputationMethod { Registers, Splitting };

// The method's German name, as the window and the run check show it.
constexpr const char* MethodName(ComputationMethod method)
{
    return method == ComputationMethod::Splitting ? "Bin\u00e4res Aufteilen" : "Register (Glied f\u00fcr Glied)";
}

}  // namespace uMachinPiRegister
