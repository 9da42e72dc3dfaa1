// The blocks, the gate and the phases of a pass, written once for every kernel.
#pragma once

#include "SeriesKernel.h"

#include <algorithm>
#include <cstdint>

namespace uMachinPiRegister::engine {

// P = d1 (d2 Q + r2) + r1: two chained divisions leave the one remainder
// r1 + d1 r2 of their product d1 d2 (the vector kernels fold it the same way
// with their fused multiply-add, exact below 2^53).
constexpr std::uint64_t FoldedRemainder(std::uint64_t r1, std::uint64_t d1, std::uint64_t r2)
{
    return r1 + d1 * r2;
}

// Runs a pass with an arithmetic policy `Steps`, constructed from the pass
// once the first block may read its limbs, which offers
//   CarefulSteps(from, to)  steps t in [from, to) that also capture term limbs
//                           and record the remainders at limb n-1;
//   PlainSteps(from, to)    steps t in [from, to) that need neither;
//   BeginDrain()            called once, before the step where lane 0 reaches
//                           limb n-1, the first of the last careful steps.
// The steps run from the start limb until the last lane has passed limb n-1,
// in blocks of GateBlockSteps between two gate calls; without a gate the
// whole pass is one block.  Careful steps cover the captures of the first
// steps and the last Lanes steps, where each lane reaches limb n-1.
template <class Steps>
void DrivePass(const GroupPass& pass)
{
    const std::int32_t end = pass.n + Lanes - 1;
    auto blockEnd = [&](std::int32_t from) { return pass.gate ? std::min(end, from + GateBlockSteps) : end; };
    if (pass.gate && !pass.gate->Enter(blockEnd(pass.start)))
        return;
    Steps steps(pass);
    const std::int32_t prologueEnd = std::min(end, pass.start + (pass.term ? pass.captureSteps : 0));
    const std::int32_t drainStart = std::max(prologueEnd, pass.n - 1);
    for (std::int32_t from = pass.start; from < end;) {
        const std::int32_t to = blockEnd(from);
        if (pass.gate && from != pass.start && !pass.gate->Enter(to))
            return;
        steps.CarefulSteps(from, std::min(to, prologueEnd));
        steps.PlainSteps(std::max(from, prologueEnd), std::min(to, drainStart));
        if (drainStart >= from && drainStart < to)
            steps.BeginDrain();
        steps.CarefulSteps(std::max(from, drainStart), to);
        if (pass.gate)
            pass.gate->Leave(to);
        from = to;
    }
}

}  // namespace uMachinPiRegister::engine
