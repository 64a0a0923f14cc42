#pragma once

// Milliseconds on the finest clock the system has that only goes forward (Windows' performance
// counter, POSIX's monotonic clock), from a start of its own: only a difference of two means
// anything.
double NowMs();
