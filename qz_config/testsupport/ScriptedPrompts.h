#pragma once
// Prompts for tests: records every question and answers from a script.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "texts/Prompts.h"

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        MsgKind kind;
        std::u16string caption;
        std::u16string text;
        MsgButtons buttons;
        std::vector<std::u16string> choices;  // the button captions of a ChooseButton question
    };

    ScriptedPrompts();            // installs itself
    ~ScriptedPrompts() override;  // restores the previous prompts

    // Answers for the next message boxes, in order. With none left, a box with only an Ok
    // button answers Ok, any other Cancel (as if closed with the close box).
    void Answer(MsgResult result) { answers_.push_back(result); }
    // Paths for the next file dialogs; an empty path means the user cancelled. `browsed` are the
    // files the user moves over before the choice: each reaches the dialog's selection-change
    // callback in turn.
    void AnswerFile(const std::string& path, std::vector<std::string> browsed = {})
    {
        files_.push_back(path);
        browsed_.push_back(std::move(browsed));
    }
    // Button indexes for the next ChooseButton questions; with none left, the box is closed
    // without a button (-1).
    void AnswerChoice(int index) { choices_.push_back(index); }
    // Answers for the next print dialogs: print into the PDF file at `path`, or, with an empty
    // path, cancel. With none left, the dialog is cancelled. Directing the printer into the file
    // needs the widget layer: link the object library qz_testsupport_print.
    void AnswerPrinter(const std::string& pdfPath) { printers_.push_back(pdfPath); }
    // Set by qz_testsupport_print: points `printer` at the PDF file `path`.
    static void (*DirectPrinterToPdf)(QPrinter& printer, const std::string& path);

    std::vector<Shown> shown;                    // every message box, in order
    std::vector<FileDialogRequest> fileDialogs;  // every file dialog, in order
    std::vector<std::string> opened;             // every shell open
    int printDialogs = 0;                        // print dialogs shown
    // Texts for the next text prompts (nullopt: cancelled); with none left, a prompt is
    // cancelled.
    void AnswerText(std::optional<std::u16string> text) { texts_.push_back(std::move(text)); }
    std::vector<std::u16string> textPrompts;  // the caption of every text prompt, in order
    bool shellOpenResult = true;

    std::string LastText() const;  // UTF-8 of the last message's text, "" when none
    void Clear();

    MsgResult MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                         MsgButtons buttons) override;
    bool OpenFileName(const FileDialogRequest& request, std::string& path) override;
    bool SaveFileName(const FileDialogRequest& request, std::string& path) override;
    bool ShellOpen(const std::string& target) override;
    int ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                     const std::vector<std::u16string>& buttons) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool InputText(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) override;

private:
    bool NextFile(const FileDialogRequest& request, std::string& path);
    std::deque<MsgResult> answers_;
    std::deque<std::string> files_;
    std::deque<std::vector<std::string>> browsed_;
    std::deque<int> choices_;
    std::deque<std::string> printers_;
    std::deque<std::optional<std::u16string>> texts_;
    Prompts* previous_;
};
