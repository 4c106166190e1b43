/*
 * Keeps the one Prompts object through which questions reach the user, starting with a fallback
 * that works without anyone present. GetPrompts hands out whatever SetPrompts installed last. The
 * base-class bodies answer for implementations that do not override them, the fallback included.
 * The installed object is only pointed to, so it must be replaced before it is destroyed.
 */
#include "texts/Prompts.h"

#include <cstdio>

#include "texts/Conversions.h"

namespace {

// Used until the program or a test installs its own: nobody can answer, so every
// question is declined and every message goes to the standard error output.
class UnattendedPrompts final : public Prompts {
public:
    MsgResult MessageBox(MsgKind, const std::u16string& caption, const std::u16string& text,
                         MsgButtons buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
        // A box with only Ok offers nothing to decline.
        return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
    }
    bool OpenFileName(const FileDialogRequest&, std::string&) override { return false; }
    bool SaveFileName(const FileDialogRequest&, std::string&) override { return false; }
    bool ShellOpen(const std::string&) override { return false; }
};

UnattendedPrompts unattended;
Prompts* current = &unattended;

}  // namespace

int Prompts::ChooseButton(MsgKind, const std::u16string& caption, const std::u16string& text,
                          const std::vector<std::u16string>&)
{
    std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    return -1;
}

bool Prompts::ChoosePrinter(QPrinter&)
{
    std::fprintf(stderr, "print dialog: nobody to answer, nothing printed\n");
    return false;
}

bool Prompts::InputText(const std::u16string& caption, const std::u16string&, std::u16string& text)
{
    std::fprintf(stderr, "%s: (no answer)\n", Utf16ToUtf8(caption).c_str());
    // Clears the caller's proposed text so it cannot pass for an answer.
    text.clear();
    return false;
}

Prompts& GetPrompts() { return *current; }

Prompts* SetPrompts(Prompts* prompts)
{
    Prompts* previous = current;
    // Null brings back the fallback, so GetPrompts always has an object to return.
    current = prompts ? prompts : &unattended;
    return previous;
}
