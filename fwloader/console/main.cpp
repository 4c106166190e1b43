// fwldr32: the console firmware loader. One transfer per start; exit code 0
// on success, 1 after an error.
#include "FwldrdllDriver.h"
#include "Loader.h"
#include "StandardDescriptors.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder of the running program, with a trailing "/": the loader's
// KONFIG.CFG lies there.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string folder(path, static_cast<std::size_t>(n));
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // Started with standard descriptors closed, the loader's first socket to the device would
    // take number 0 and be read as the console, or 1 and get what the loader prints.
    if (!qzplatform::OpenClosedStandardDescriptors()) return 1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    static fwldr::FwldrdllDriver driver;
    static fwldr::LoaderConsole console(STDIN_FILENO, stdout);
    static fwldr::Loader loader(console, driver, ProgramFolder());
    const int code = loader.Run(args);
    std::fflush(stdout);
    std::exit(code);
}
