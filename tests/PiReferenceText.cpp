// pi_reference_text DIGITS: the result text the program must show for DIGITS
// decimals, from MPFR, with the memo's line breaks ("\n").
#include "PiReference.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string text = ExpectedPiText(std::atoi(argv[1]));
    const std::size_t lineBreak = text.find("\r\n");
    if (lineBreak != std::string::npos)
        text.erase(lineBreak, 1);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
