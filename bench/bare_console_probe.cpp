// A bare console program that prints what `vlm3307q-uart read` prints and ends: what starting a
// C++ console program costs here and now, for the command line's start to be measured against.

#include <cstdio>

int main()
{
    std::fputs("UART1: K1\nUART2: K2\nEUART1: EXT-K1\nEUART2: EXT-K2\nEUART3: none\n"
               "EUART4: none\n",
               stdout);
    return 0;
}
