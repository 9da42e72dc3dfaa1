// machinpi DIGITS [--time] [--threads N] [--kernel avx512|avx2|portable] [--method registers|splitting] [--verify]:
// the window's computation,
// printed to standard output; machinpi --version names the release.  On Windows
// the command is machinpi-cli.
#include "CompareWithPi.h"
#include "CrossCheck.h"
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "PiText.h"
#include "ProcessMemory.h"
#include "RunFailure.h"
#include "SeriesEngine.h"
#include "SplittingMemory.h"
#include "Stopwatch.h"
#include "StormerPi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// The name the command is called by: machinpi, or machinpi-cli on Windows.
#define COMMAND MACHINPI_COMMAND

constexpr const char* UsageText =
    "Aufruf: " COMMAND " DEZIMALEN [--time] [--threads N] [--kernel avx512|avx2|portable]\n"
    "                  [--method registers|splitting] [--verify]\n"
    "        " COMMAND " --compare DATEI [--threads N]\n"
    "  DEZIMALEN   0 bis 6500000; das Ergebnis geht auf die Standardausgabe\n"
    "  --time      die Rechenzeit auf die Fehlerausgabe\n"
    "  --threads N h\u00f6chstens N Rechenthreads (1 bis 256); sonst einer je nutzbarem Kern\n"
    "  --kernel K  die Rechenroutine: avx512, avx2 oder portable; sonst die schnellste der CPU\n"
    "  --method V  das Verfahren: registers (Glied f\u00fcr Glied auf den Registern, die Vorgabe)\n"
    "              oder splitting (bin\u00e4res Aufteilen mit GMP, viel schneller)\n"
    "  --verify    Gegenprobe: die Dezimalen noch einmal mit der Formel von St\u00f8rmer,\n"
    "              Ziffer f\u00fcr Ziffer verglichen; Status 3, wenn sie abweichen\n"
    "  --compare DATEI  die Dezimalen eines Textes (etwa \"3,1415...\") mit \u03c0 vergleichen:\n"
    "              Status 0, wenn alle stimmen, 3 mit der ersten falschen Stelle,\n"
    "              2, wenn die Datei nicht lesbar ist oder keine Dezimalen enth\u00e4lt\n"
    "  --version   die Version des Programms\n"
    "  --help      dieser Text\n";

int Usage(const std::string& message)
{
    std::cerr << COMMAND ": " << message
              << " (Aufruf: " COMMAND " DEZIMALEN [--time] [--threads N] [--kernel K] [--method V] [--verify] oder --compare DATEI, "
              << "DEZIMALEN von 0 bis 6500000; --help erkl\u00e4rt mehr)\n";
    return 2;
}

// A run that failed: its German sentence and, for a report, what the program
// knows of the cause; nothing on standard output.
int Failed(const std::exception_ptr& failure, uMachinPiRegister::FailedWork work = uMachinPiRegister::FailedWork::Run)
{
    const std::string text = uMachinPiRegister::RunFailureText(failure, work);
    std::cerr << COMMAND ": " << text;
    if (const std::string detail = uMachinPiRegister::RunFailureDetail(failure); !detail.empty() && detail != text)
        std::cerr << " (" << detail << ")";
    std::cerr << '\n';
    return 1;
}

// `text` onto standard output, flushed: false where any of it did not get
// there (a full disk, a closed pipe).
bool Write(const std::string& text)
{
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

int WriteFailed()
{
    const int error = errno;
    std::cerr << COMMAND ": das Ergebnis lie\u00df sich nicht auf die Standardausgabe schreiben";
    if (error == ENOSPC)
        std::cerr << " (kein Platz mehr auf dem Datentr\u00e4ger)";
    else if (error == EPIPE)
        std::cerr << " (der Empf\u00e4nger hat die Ausgabe geschlossen)";
    else if (error != 0)
        std::cerr << " (Fehler " << error << ")";
    std::cerr << '\n';
    return 1;
}

// 1 .. 256 as plain decimal digits, or 0 when the text is anything else.
// The kernels' names as a German list: "a, b und c".
std::string KernelNames()
{
    const auto kernels = uMachinPiRegister::EngineKernels();
    std::string names;
    for (std::size_t i = 0; i < kernels.size(); ++i)
        names += (i == 0 ? "" : i + 1 == kernels.size() ? " und " : ", ") + std::string(kernels[i].name);
    return names;
}

// The exit status of a cross-check whose texts differ.
constexpr int DifferStatus = 3;

// For the companion's own test: the decimal (1 for the first) the cross-check's
// recomputed text gets wrong, to show what a difference does; 0 for none.
std::int64_t FaultPlace()
{
    const char* place = std::getenv("MACHINPI_VERIFY_FAULT");
    if (!place)
        return 0;
    std::int64_t value = 0;
    const char* end = place + std::strlen(place);
    const auto [rest, error] = std::from_chars(place, end, value);
    return error == std::errc() && rest == end && value > 0 ? value : 0;
}

// For the companion's own test: a fault thrown at the tasks of binary
// splitting whose kind starts with MACHINPI_TASK_FAULT ("chunk", "merge",
// "plan", ...), to show that a failure is never printed; none when unset.
std::function<void(std::string_view)> TaskFault()
{
    const char* prefix = std::getenv("MACHINPI_TASK_FAULT");
    if (!prefix || !*prefix)
        return nullptr;
    return [step = std::string(prefix)](std::string_view name) {
        if (name.substr(0, step.size()) == step)
            throw std::logic_error("MACHINPI_TASK_FAULT in " + std::string(name));
    };
}

// The run of `options`, its result text and the time it took.
struct Computed {
    std::string text;
    double seconds = 0.0;
};
Computed Compute(const char* digits, const uMachinPiRegister::RunOptions& options)
{
    using namespace uMachinPiRegister;
    Init(digits);
    uLazRegisterArithDyn::StopwatchStart();
    Berechnung(options);
    uLazRegisterArithDyn::StopwatchStop();
    Computed computed{PiText(), uLazRegisterArithDyn::StopwatchSeconds()};
    ReleaseRegisters();
    return computed;
}

// The largest file --compare reads: 100 MB, far more than the decimals it can check.
constexpr std::uintmax_t LargestComparedFile = 100u * 1000 * 1000;

// machinpi --compare FILE: the file's decimals against pi's, computed by
// binary splitting; the verdict on standard output.  Status 0 when every
// decimal compared agrees, 3 when they part, 2 for a file it cannot read or
// that holds no decimals, 1 when the computation fails.
int CompareFile(const char* path, uMachinPiRegister::RunOptions options)
{
    using namespace uMachinPiRegister;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        const char* why = error == std::errc::no_such_file_or_directory ? "die Datei gibt es nicht"
                          : error == std::errc::permission_denied        ? "keine Berechtigung"
                                                                          : "ein Fehler des Systems";
        std::cerr << COMMAND ": " << path << " l\u00e4sst sich nicht lesen: " << why << '\n';
        return 2;
    }
    if (size > LargestComparedFile) {
        std::cerr << COMMAND ": " << path << " ist gr\u00f6\u00dfer als 100 MB\n";
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file || !file.read(text.data(), static_cast<std::streamsize>(size))) {
        std::cerr << COMMAND ": " << path << " l\u00e4sst sich nicht lesen\n";
        return 2;
    }
    const std::string decimals = DecimalsOfDigitText(text);
    if (decimals.empty()) {
        std::cerr << COMMAND ": " << path << ": " << PiComparisonText({}) << '\n';
        return 2;
    }
    options.Method = ComputationMethod::Splitting;
    const auto count = std::min<std::size_t>(decimals.size(), MaxDigitCount);
    Computed pi;
    try {
        pi = Compute(std::to_string(count).c_str(), options);
    } catch (...) {
        return Failed(std::current_exception(), FailedWork::Check);
    }
    const PiComparison comparison = CompareWithPi(decimals, DecimalsOfDigitText(pi.text), MaxDigitCount);
    if (!Write(PiComparisonText(comparison) + ".\n"))
        return WriteFailed();
    return comparison.Agrees() ? 0 : DifferStatus;
}

int ThreadCount(const char* text)
{
    int threads = 0;
    const char* end = text + std::strlen(text);
    const auto [rest, error] = std::from_chars(text, end, threads);
    return error == std::errc() && rest == end && *text != '-' && *text != '+' && threads >= 1 && threads <= 256
               ? threads
               : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace uMachinPiRegister;
    SetUpHeap();
    // Should an allocation of GMP still fail, the run is refused as any
    // other that lacks memory, rather than ended by GMP's abort.
    SetGmpOutOfMemoryHandler([] {
        static const char message[] =
            COMMAND ": Nicht gen\u00fcgend Speicher f\u00fcr diese Rechnung; es werden keine Dezimalen ausgegeben\n";
        std::fwrite(message, 1, sizeof message - 1, stderr);
        std::_Exit(1);
    });
#ifdef SIGPIPE
    // A reader that goes away makes the write fail, which is reported, rather
    // than end the program unseen.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const char* digits = nullptr;
    const char* compareFile = nullptr;
    bool timed = false;
    bool verify = false;
    RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool valued = std::strcmp(argument, "--threads") == 0 || std::strcmp(argument, "--kernel") == 0 ||
                            std::strcmp(argument, "--method") == 0 || std::strcmp(argument, "--compare") == 0;
        if (valued && i + 1 == argc)
            return Usage(std::string(argument) + " ohne Wert");
        if (std::strcmp(argument, "--help") == 0) {
            std::cout << UsageText;
            return 0;
        } else if (std::strcmp(argument, "--version") == 0) {
            std::cout << "machinpi " MACHINPI_VERSION "\n";
            return 0;
        } else if (std::strcmp(argument, "--time") == 0) {
            timed = true;
        } else if (std::strcmp(argument, "--verify") == 0) {
            verify = true;
        } else if (std::strcmp(argument, "--compare") == 0) {
            compareFile = argv[++i];
        } else if (std::strcmp(argument, "--threads") == 0) {
            const int threads = ThreadCount(argv[++i]);
            if (threads == 0)
                return Usage(std::string("--threads ") + argv[i] + ": erlaubt sind 1 bis 256");
            options.Engine.Workers = static_cast<std::size_t>(threads);
        } else if (std::strcmp(argument, "--kernel") == 0) {
            const std::string name = argv[++i];
            const auto kernels = EngineKernels();
            const auto known = std::find_if(kernels.begin(), kernels.end(),
                                            [&](const KernelEntry& entry) { return name == entry.name; });
            if (known == kernels.end())
                return Usage("--kernel " + name + ": bekannt sind " + KernelNames());
            const EngineKernel kernel = known->kernel;
            if (!EngineKernelSupported(kernel))
                return Usage("--kernel " + name + ": diese CPU kann es nicht");
            options.Engine.Kernel = kernel;
        } else if (std::strcmp(argument, "--method") == 0) {
            const std::string name = argv[++i];
            if (name == "registers")
                options.Method = ComputationMethod::Registers;
            else if (name == "splitting")
                options.Method = ComputationMethod::Splitting;
            else
                return Usage("--method " + name + ": bekannt sind registers und splitting");
        } else if (argument[0] == '-' && argument[1] == '-') {
            return Usage(std::string("unbekannte Option ") + argument);
        } else if (!digits) {
            digits = argument;
        } else {
            return Usage("zu viele Argumente");
        }
    }
    if (compareFile) {
        if (digits || verify)
            return Usage("--compare nimmt keine Anzahl und kein --verify");
        return CompareFile(compareFile, options);
    }
    if (!digits)
        return Usage("die Anzahl der Dezimalen fehlt");

    try {
        Init(digits);
    } catch (const uLazRegisterArithDyn::EConvertError& error) {
        return Usage(error.what());
    } catch (const EDigitCountRange& error) {
        return Usage(error.what());
    }
    const std::int64_t fault = FaultPlace();
    options.Engine.TaskFault = TaskFault();
    Computed result;
    try {
        result = Compute(digits, options);
    } catch (...) {
        return Failed(std::current_exception());
    }

    std::string text = result.text;
    std::size_t lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.erase(lineBreak, 1);
    // 0 decimals end with the line break already: no empty line after them.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    if (!Write(text))
        return WriteFailed();
    if (timed)
        std::cerr << "Rechenzeit = " << uLazRegisterArithDyn::FormatSeconds(result.seconds,
                                                                          uLazRegisterArithDyn::NumberFormat)
                  << '\n';
    if (!verify)
        return 0;
    // The text is out; a check that cannot end leaves it and says so.
    std::optional<std::string> again;
    const std::atomic<bool> noAbort{false};
    uLazRegisterArithDyn::StopwatchStart();
    try {
        again = StormerDecimals(RunState.DigitCount, options.Engine.Workers, {}, noAbort, options.Engine.TaskFault);
    } catch (...) {
        return Failed(std::current_exception(), FailedWork::Check);
    }
    uLazRegisterArithDyn::StopwatchStop();
    if (fault)
        FlipDecimal(*again, fault);
    CrossCheckOutcome outcome;
    outcome.digitCount = RunState.DigitCount;
    outcome.seconds = uLazRegisterArithDyn::StopwatchSeconds();
    outcome.firstDifference = FirstDifferingDigit(DecimalsOfText(result.text), *again);
    std::cerr << CrossCheckText(outcome) << '\n';
    return outcome.Agrees() ? 0 : DifferStatus;
}
