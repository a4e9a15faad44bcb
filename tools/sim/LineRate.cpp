// Kept apart from every file that includes <termios.h>: the kernel's
// <asm/termbits.h> defines its own struct termios and the same constants.
#include "LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int ttyLineRate(int fd)
{
    termios2 tio{};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &tio) != 0) {
        return 0;
    }
    return static_cast<int>(tio.c_ospeed);
}
