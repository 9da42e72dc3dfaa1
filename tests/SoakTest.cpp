// A soak of 300 runs through the run control: random counts, aborts, clears and refused texts in between.
#include "FakeRunView.h"
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "PiReference.h"
#include "RunControl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace uMachinPiRegister;
using testsupport::RegistersReleased;

// A sanitizer keeps memory of its own that grows with the runs: freed blocks
// in AddressSanitizer's quarantine, ThreadSanitizer's records of every thread.
constexpr bool SanitizerOn = testsupport::AddressSanitizerOn || testsupport::ThreadSanitizerOn;

constexpr int Runs = 300;
// Caps both the random counts and the reference string, so every expected text is a prefix of one
// MPFR computation.
constexpr int LargestCount = 20000;

// The result text of any count up to LargestCount, from one MPFR reference.
std::string ExpectedText(const std::string& decimals, int digits)
{
    // Zero has its own text; the loop below would yield the bare "3," line.
    if (digits == 0)
        return ExpectedPiText(0);
    std::string text = "3,\r\n";
    // Groups of twelve with a space between but none at the end: 30 digits give groups of 12, 12
    // and 6.
    for (int i = 0; i < digits; i += 12) {
        if (i > 0)
            text += ' ';
        text += decimals.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(std::min(12, digits - i)));
    }
    return text;
}

TEST(Soak, ThreeHundredRunsWithAbortsClearsAndRefusalsStayCorrectAndFlat)
{
    const std::string decimals = PiDecimalsFromMpfr(LargestCount);
    FakeRunView view;
    SetRunView(&view);
    // The fixed seed and plain modulo draws repeat the same sequence every time; adding or
    // reordering a draw changes all later runs.
    std::mt19937 random(20261216);
    const std::vector<std::string> refusedTexts = {"abc", "", "12a", " 7", "0x10", "2147483648", "-2147483649",
                                                   "99999999999", "-1", "6500001", "2147483647"};
    double residentAfterFirst = 0;
    int completed = 0, aborted = 0, cleared = 0, refused = 0;

    for (int run = 0; run < Runs; ++run) {
        // About one iteration in eight first tries a refused text; the regular run still follows,
        // so a refusal must leave the control usable.
        if (random() % 8 == 0) {
            const std::string& text = refusedTexts[random() % refusedTexts.size()];
            view.digitText = text;
            view.messages.clear();
            std::int32_t value = 0;
            // Two refusals are expected: text that parses as a 32-bit integer but is out of range,
            // such as "6500001", gives one message, while text that does not parse, such as
            // "2147483648", throws.
            if (uLazRegisterArithDyn::ParseInt32Strict(text, value)) {
                ButtonStartClick();
                EXPECT_EQ(view.messages.size(), 1u) << "count " << text << " must be refused with a message";
            } else {
                EXPECT_THROW(ButtonStartClick(), uLazRegisterArithDyn::EConvertError) << '"' << text << '"';
            }
            EXPECT_TRUE(view.output.empty()) << '"' << text << '"';
            EXPECT_FALSE(RunActive());
            ++refused;
        }

        const int digits = static_cast<int>(random() % (LargestCount + 1));
        const int disturbance = static_cast<int>(random() % 6);  // 0: abort, 1: clear, else none
        const int atCall = 1 + static_cast<int>(random() % 3);
        bool clicked = false;
        view.digitText = std::to_string(digits);
        view.pendingEventCalls = 0;
        // The click comes from inside the running calculation. A run may end before call atCall,
        // so clicked, not the drawn disturbance, decides what is expected.
        view.onPendingEvents = [&](int call) {
            if (call != atCall || disturbance > 1)
                return;
            clicked = true;
            if (disturbance == 0)
                ButtonNotausstiegClick();
            else
                ButtonMemoClearClick();
        };
        ButtonStartClick();

        SCOPED_TRACE("run " + std::to_string(run) + ", D=" + std::to_string(digits));
        ASSERT_EQ(view.output.size(), 1u);
        if (clicked && disturbance == 0) {
            EXPECT_EQ(view.output[0], AbortedText);
            ++aborted;
        } else {
            // A clear during the run must not cost the result, so such runs count as both
            // completed and cleared.
            ASSERT_EQ(view.output[0], ExpectedText(decimals, digits));
            ++completed;
            cleared += clicked ? 1 : 0;
        }
        EXPECT_EQ(view.statuses.back().rfind(StatusElapsedPrefix, 0), 0u);
        EXPECT_TRUE(RegistersReleased());
        EXPECT_FALSE(RunActive());
        // Emptied so that the next run's size check starts from zero and the recordings don't add
        // to the measured memory.
        view.output.clear();
        view.statuses.clear();
        view.startAvailability.clear();
        // The baseline follows the first run, which keeps one-time allocations out of the growth.
        if (run == 0)
            residentAfterFirst = ResidentMegabytes();
    }
    SetRunView(nullptr);
    // Floors well below the expected counts, at most about 50 aborts and 50 clears and about 37
    // refusals, show that the disturbances really happened.
    EXPECT_GT(aborted, 10);
    EXPECT_GT(cleared, 10);
    EXPECT_GT(completed, 150);
    EXPECT_GT(refused, 10);
    // Only an uninstrumented build measures growth.
    const double growth = ResidentMegabytes() - residentAfterFirst;
    ::testing::Test::RecordProperty("resident_growth_kB", static_cast<int>(growth * 1024));
    ::testing::Test::RecordProperty("completed", completed);
    ::testing::Test::RecordProperty("aborted", aborted);
    ::testing::Test::RecordProperty("cleared", cleared);
    ::testing::Test::RecordProperty("refused", refused);
    if (!SanitizerOn) {
        // Spread over the 299 later runs, 4 MB allows under 14 kB each, so even a small leak per
        // run shows.
        EXPECT_LT(growth, 4.0) << "after the first run " << residentAfterFirst << " MB";
    }
}

}  // namespace
