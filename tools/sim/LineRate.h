#pragma once

// The output rate a tty is set to, read through termios2 so that rates
// without a B-constant (14400, set with BOTHER) are reported too; 0 when it
// cannot be read.
int ttyLineRate(int fd);
