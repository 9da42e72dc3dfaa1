// The check that a finished run shows: its certification and the published decimals it reaches.
#include "KnownDecimals.h"
#include "MachinPi.h"
#include "PiReference.h"
#include "RunControl.h"
#include "Stopwatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uMachinPiRegister;

// Each published row against MPFR's decimals, so that a wrong row of the
// table is caught before it can call a right result wrong.
TEST(KnownDecimalsTable, AgreesWithMpfr)
{
    const std::string decimals = PiDecimalsFromMpfr(KnownDecimalsTable[std::size(KnownDecimalsTable) - 1].LastPosition);
    for (const KnownDecimals& known : KnownDecimalsTable)
        EXPECT_EQ(decimals.substr(static_cast<std::size_t>(known.LastPosition - 10), 10), known.Digits)
            << "decimals ending at " << known.LastPosition;
}

// The ten decimals read out of a register's limbs, wherever they fall in them.
TEST(KnownDecimalsCheck, ReadsTheDecimalsOutOfTheLimbs)
{
    // Whatever an earlier test left: no abort, no hook.
    RunState.AbortFlag = false;
    SetPendingEventHook({});
    Init("10020");
    Berechnung();
    const std::string decimals = PiDecimalsFromMpfr(10020);
    for (std::int32_t first : {1, 12, 13, 9991, 10011})
        EXPECT_EQ(DecimalsOf(RunState.PiReg, first, 10), decimals.substr(static_cast<std::size_t>(first - 1), 10))
            << "from decimal " << first;
    const std::vector<KnownDecimalsCheck> checks = CheckKnownDecimals(RunState.PiReg, 10020);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].LastPosition, 10000);
    EXPECT_TRUE(checks[0].Matches()) << checks[0].Computed;
    // Decimal 10 000 is the 4th digit of limb 834: one unit of it off is seen.
    RunState.PiReg[834] += 100'000'000;
    EXPECT_FALSE(CheckKnownDecimals(RunState.PiReg, 10020)[0].Matches());
    ReleaseRegisters();
}

struct RunCheckCase {
    const char* name;
    std::int32_t digitCount;
    CertificationRecord certification;
    std::vector<KnownDecimalsCheck> known;
    RunCheck::Verdict verdict;
    std::vector<std::string> detailsHold;
};

class MadeRunCheck : public ::testing::TestWithParam<RunCheckCase> {};

TEST_P(MadeRunCheck, SaysHowTheDecimalsWereMadeSure)
{
    const RunCheckCase& c = GetParam();
    uLazRegisterArithDyn::SetNumberFormat(",", ".");
    const RunCheck check = MakeRunCheck(c.digitCount, c.certification, c.known);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.Mark, c.verdict == RunCheck::Verdict::None        ? ""
                          : c.verdict == RunCheck::Verdict::Certified ? CertifiedMark
                                                                      : MismatchMark);
    for (const std::string& part : c.detailsHold)
        EXPECT_NE(check.Details.find(part), std::string::npos) << part << "\nin\n" << check.Details;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MadeRunCheck,
    ::testing::Values(
        RunCheckCase{"certified", 1000, {true, 23, 86, 0, 22.6, 1e-8}, {}, RunCheck::Verdict::Certified,
                     {"Alle 1\u00a0000 Dezimalen sind gesichert", "rund 23 Einheiten der 1\u00a0020. Dezimale unter \u03c0"}},
        // A negative correction: the computed value lies above π.
        RunCheckCase{"above pi", 1000, {true, 1235, 86, 0, -1234.6, 1e-8}, {}, RunCheck::Verdict::Certified,
                     {"rund 1\u00a0235 Einheiten der 1\u00a0020. Dezimale \u00fcber \u03c0"}},
        RunCheckCase{"within a unit", 1000, {true, 1, 86, 0, 0.3, 1e-8}, {}, RunCheck::Verdict::Certified,
                     {"weniger als eine Einheit der 1\u00a0020. Dezimale unter \u03c0"}},
        RunCheckCase{"repeated", 1000, {true, 23, 87, 1}, {}, RunCheck::Verdict::Certified,
                     {"1-mal mit 12 Schutzstellen mehr wiederholt", "der 1\u00a0032. Dezimale"}},
        RunCheckCase{"published row", 10000, {true, 23, 836, 0}, {{10000, "5256375678", "5256375678"}},
                     RunCheck::Verdict::Certified, {"Stelle 9\u00a0991 bis 10\u00a0000: 5256375678 \u2713"}},
        // A wrong decimal against the table is the program's fault: said first, never passed as certified.
        RunCheckCase{"mismatch", 10000, {true, 23, 836, 0}, {{10000, "5256375678", "5256375679"}},
                     RunCheck::Verdict::Mismatch,
                     {"Fehler des Programms", "berechnet 5256375679, ver\u00f6ffentlicht 5256375678 \u2717"}},
        RunCheckCase{"no decimals", 0, {true, 23, 3, 0}, {}, RunCheck::Verdict::Certified,
                     {"Der ganzzahlige Teil ist gesichert"}},
        RunCheckCase{"not certified", 1000, {}, {}, RunCheck::Verdict::None, {}},
        // Where memory held fewer workers than wanted, the tooltip says so.
        RunCheckCase{"fewer workers for memory", 1000,
                     {true, 23, 86, 0, 22.6, 1e-8, ComputationMethod::Splitting, 2, 8}, {},
                     RunCheck::Verdict::Certified, {"Der Speicher reichte nur f\u00fcr 2 von 8 Rechenthreads"}}),
    [](const auto& info) { return testsupport::TestName(info.param.name); });

}  // namespace
