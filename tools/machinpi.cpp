// machinpi DIGITS [--time]: the window's computation, printed to standard output.
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "Stopwatch.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int Usage(const char* message)
{
    std::cerr << "machinpi: " << message << " (Aufruf: machinpi DEZIMALEN [--time], DEZIMALEN von 0 bis 6500000)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace uMachinPiRegister;
    const char* digits = nullptr;
    bool timed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time") == 0)
            timed = true;
        else if (!digits)
            digits = argv[i];
        else
            return Usage("zu viele Argumente");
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
    uLazRegisterArithDyn::StopwatchStart();
    Berechnung();
    uLazRegisterArithDyn::StopwatchStop();

    std::string text = PiText();
    std::size_t lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.erase(lineBreak, 1);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (timed)
        std::cerr << "Rechenzeit = " << uLazRegisterArithDyn::StopwatchText() << '\n';
    ReleaseRegisters();
    return 0;
}
