/*
 * Stands in for the user in tests: while an object lives it is the installed prompts, records each
 * request and answers it from a queue filled beforehand. Each kind of prompt takes the front entry
 * of its own queue, and an empty queue mostly means the user cancelled. Records are made before
 * the answer is looked up, so unanswered prompts show too.
 */
#include "testsupport/ScriptedPrompts.h"

#include <cstdio>

#include "texts/Conversions.h"

// A constant initialiser, so it is in place before any dynamic one and cannot wipe a function
// installed at program start.
void (*ScriptedPrompts::DirectPrinterToPdf)(QPrinter& printer, const std::string& path) = nullptr;

ScriptedPrompts::ScriptedPrompts() : previous_(SetPrompts(this)) {}

// Puts back what was installed before, so nested objects must go in reverse order of their
// creation.
ScriptedPrompts::~ScriptedPrompts() { SetPrompts(previous_); }

std::string ScriptedPrompts::LastText() const { return shown.empty() ? std::string() : Utf16ToUtf8(shown.back().text); }

// Drops records and unused answers alike; shellOpenResult and DirectPrinterToPdf keep their
// values.
void ScriptedPrompts::Clear()
{
    shown.clear();
    fileDialogs.clear();
    opened.clear();
    answers_.clear();
    files_.clear();
    browsed_.clear();
    choices_.clear();
    printers_.clear();
    printDialogs = 0;
    texts_.clear();
    textPrompts.clear();
}

MsgResult ScriptedPrompts::MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                                      MsgButtons buttons)
{
    shown.push_back({kind, caption, text, buttons, {}});
    if (!answers_.empty()) {
        MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    }
    // Without a scripted answer, any box with more than an Ok button counts as cancelled.
    return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

// Open and save dialogs share this queue, so answers are used in the order of the calls, whichever
// kind they are.
bool ScriptedPrompts::NextFile(const FileDialogRequest& request, std::string& path)
{
    fileDialogs.push_back(request);
    if (files_.empty()) return false;
    path = files_.front();
    files_.pop_front();
    // files_ and browsed_ run in step: each file needs its own browsed entry, even an empty one.
    const std::vector<std::string> browsed = browsed_.front();
    browsed_.pop_front();
    if (request.selectionChanged)
        for (const std::string& file : browsed) request.selectionChanged(file);
    // An empty path is a scripted cancel, given after the browsed files were reported.
    return !path.empty();
}

bool ScriptedPrompts::OpenFileName(const FileDialogRequest& request, std::string& path)
{
    return NextFile(request, path);
}

bool ScriptedPrompts::SaveFileName(const FileDialogRequest& request, std::string& path)
{
    return NextFile(request, path);
}

bool ScriptedPrompts::ShellOpen(const std::string& target)
{
    opened.push_back(target);
    return shellOpenResult;
}

int ScriptedPrompts::ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                                  const std::vector<std::u16string>& buttons)
{
    // Ok only fills the field; the real captions are in the last one.
    shown.push_back({kind, caption, text, MsgButtons::Ok, buttons});
    if (choices_.empty()) return -1;
    const int r = choices_.front();
    choices_.pop_front();
    return r;
}

bool ScriptedPrompts::ChoosePrinter(QPrinter& printer)
{
    ++printDialogs;
    if (printers_.empty()) return false;
    const std::string path = printers_.front();
    printers_.pop_front();
    if (path.empty()) return false;
    // The answer is already used up here, and the caller sees a cancelled dialog.
    if (!DirectPrinterToPdf) {
        std::fprintf(stderr, "ScriptedPrompts: link qz_testsupport_print to print into %s\n", path.c_str());
        return false;
    }
    DirectPrinterToPdf(printer, path);
    return true;
}

bool ScriptedPrompts::InputText(const std::u16string& caption, const std::u16string&, std::u16string& text)
{
    textPrompts.push_back(caption);
    text.clear();
    if (texts_.empty()) return false;
    const std::optional<std::u16string> answer = texts_.front();
    texts_.pop_front();
    // An entry without a value is a cancel, while an empty string is accepted as typed text.
    if (!answer) return false;
    text = *answer;
    return true;
}
