// machinpi DIGITS [--time]: the window's computation, printed to standard output.
#include "IntegerEntry.h"
#include "MachinPi.h"
#include "PiText.h"
#include "Stopwatch.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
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
    try {
        Berechnung();
    } catch (const std::bad_alloc&) {
        std::cerr << "machinpi: nicht genügend Speicher für diese Rechnung\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "machinpi: " << error.what() << '\n';
        return 1;
    }
    uLazRegisterArithDyn::StopwatchStop();

    std::string text = PiText();
    std::size_t lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.erase(lineBreak, 1);
    // 0 decimals end with the line break already: no empty line after them.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (timed)
        std::cerr << "Rechenzeit = " << uLazRegisterArithDyn::StopwatchText() << '\n';
    ReleaseRegisters();
    return 0;
}
