#pragma once
// The key test of calib_check on standard input.

// On its first call switches the terminal out of canonical mode (echo stays as it
// is) and makes the standard input stream unbuffered; gives the number of bytes
// waiting, 0 when that cannot be asked.
int _kbhit();
// Discards what is waiting on the terminal's input.
void flush_kbhit();
