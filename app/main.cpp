/*
 * Hands the command line to GuntavelMain and returns its status.
 */
#include "app/guntavel.h"

int main(int argc, char** argv) { return GuntavelMain(argc, argv); }
