#pragma once
// Creating a clone file from the connected device, and programming a device from a clone file
// (from the device menu, or once, unattended, in one-click clone mode).
#include <cstdint>
#include <functional>
#include <string>

// What the clone commands need of the windows; the program installs them with its forms.
struct TCloneServices {
    // The comment dialog: shows the question with the preset comment, true on Yes (Enter) with
    // the comment typed, false on No or the close box.
    std::function<bool(const std::u16string& question, std::u16string& comment)> AskComment;
    // The program's version and release date as the About box shows them ("1.32.01 16.08.2017").
    std::function<std::u16string()> ProgramVersionAndDate;
    // Ends one-click clone mode after its one attempt: the main window closes and the program
    // ends with exit status 0 when the programming succeeded, 1 otherwise.
    std::function<void(bool success)> EndOneClick;
};
extern TCloneServices CloneServices;

// The command "Create clone file": the connected device into a clone file.
void M_CreateCloneClick();
// The command "Program clone file" (and one-click clone mode): a clone file into the device.
void M_ProgramCloneClick();

// Reads the whole file at `path` and appends it to `target` when it is readable and, with
// `exactSize` nonzero, exactly that long, else not empty: 1, else 0 and nothing appended.
int AppendFile(std::string& target, const std::string& path, uint32_t exactSize = 0);

// The firmware of the clone file at `clonePath` into the device, the device's return waited for
// (10 s); a failure asks whether to try again. true when the device answered in time.
bool DownloadCloneFirmware(const std::string& clonePath);

// The clone file's name split as the checks need it: folder, name without extension, extension
// with its dot. A name is refused when it has no name part or its extension is not ".clns" in
// any case.
struct CloneFileName {
    std::string name, extension;
    bool Valid() const;
};
CloneFileName SplitCloneFileName(const std::string& path);
