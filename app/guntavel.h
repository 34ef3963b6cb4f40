// The program: plays the stored song until Esc, or does what the command
// line asks. Returns the process exit status.
#pragma once

int GuntavelMain(int argc, const char* const* argv);
