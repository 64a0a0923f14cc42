#define DOCTEST_CONFIG_IMPLEMENT
#include "TestCardLock.h"

#include <doctest.h>

int main(int argc, char **argv)
{
    // This process's own lock and the programs' it starts: the tests' own, never the PC's.
    platform::UseTestCardLock();
    return doctest::Context(argc, argv).run();
}
