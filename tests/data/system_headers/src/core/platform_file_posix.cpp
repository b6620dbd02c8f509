// A platform adapter: the system's headers belong here.
#include <fcntl.h>
#include <sys/stat.h>

int adapter() { return O_RDONLY; }
