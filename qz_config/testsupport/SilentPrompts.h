#pragma once
// Prompts for fuzz runs: every question is answered with its first choice, no file is chosen,
// nothing is opened or shown.
#include <string>

#include "texts/Prompts.h"

class SilentPrompts final : public Prompts {
public:
    MsgResult MessageBox(MsgKind, const std::u16string&, const std::u16string&, MsgButtons) override
    {
        return MsgResult::Ok;
    }
    bool OpenFileName(const FileDialogRequest&, std::string&) override { return false; }
    bool SaveFileName(const FileDialogRequest&, std::string&) override { return false; }
    bool ShellOpen(const std::string&) override { return false; }
};
