// A core file that reaches for the system itself: the check names it.
#include <cstdio>
#include <string>
#include <unistd.h>

int engine() { return static_cast<int>(getpid()); }
