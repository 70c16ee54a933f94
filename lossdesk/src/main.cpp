// Lossdesk, the results program.
#include "ProgramMain.h"

int main(int argc, char** argv) { return LossdeskMain(argc, argv); }
