// QZ_Config.
#include "main/ProgramStart.h"

int main(int argc, char** argv) { return QzConfigMain(argc, argv); }
