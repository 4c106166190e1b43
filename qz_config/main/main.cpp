// QZ_Config.
#include "StandardDescriptors.h"
#include "main/ProgramStart.h"

int main(int argc, char** argv)
{
    // Started with standard descriptors closed, the first descriptor the program opens (the event
    // loop's among them) would take number 0, 1 or 2: the access code would be read from it, and
    // warnings written into it.
    if (!qzplatform::OpenClosedStandardDescriptors()) return 1;
    return QzConfigMain(argc, argv);
}
