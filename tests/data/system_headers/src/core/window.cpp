// A window that calls Win32 beside Qt: the check names it.
#ifdef _WIN32
#include <windows.h>
#endif

int window() { return 0; }
