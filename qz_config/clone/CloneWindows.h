#pragma once
// Binds the clone commands to the program's windows: the two menu entries, the comment dialog,
// the header memo of the main window, the About box's version and the end of one-click mode.
void InstallCloneCommands();
void RemoveCloneCommands();
