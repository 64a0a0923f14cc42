// A bare C++ console program that prints what `vlm3307q-uart read` prints, through the C++
// library, and ends: what starting a C++ console program (its runtime libraries loaded and set
// up) costs here and now, for the command line's start to be measured against.

#include <iostream>
#include <string>

int main()
{
    const std::string lines = "UART1: K1\nUART2: K2\nEUART1: EXT-K1\nEUART2: EXT-K2\n"
                              "EUART3: none\nEUART4: none\n";
    std::cout << lines;
    return 0;
}
