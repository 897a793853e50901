#pragma once
// The result file of calib_check: one number, the last averaged deviation, in
// general notation with six significant digits and no line end.

// Replaces the file at `path` with one holding `value`: the number goes into a new
// file beside it, which is renamed over the name only once it is complete, so that
// nothing planted at the name (a symbolic or hard link) is followed and a reader
// never sees a partial file. The new file gets the mode a creating open gives
// (0666 less the umask). Gives 0, or the errno of the step that failed, in which
// case the file at `path` is as it was and nothing is left beside it.
int write_result_file(const char* path, float value);
