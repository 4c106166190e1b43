/*
 * Puts the program's questions to the user on screen through Qt, as one implementation of the
 * Prompts interface that callers can use by reference. The inline functions below carry texts
 * across that border: UTF-16 strings become QString on the way in, and QString becomes UTF-16 on
 * the way out.
 */
#pragma once
// The program's Prompts: Qt message boxes, file dialogs and desktop opens.
#include <QString>

#include "texts/Prompts.h"

class QWidget;

class QtPrompts final : public Prompts {
public:
    MsgResult MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                         MsgButtons buttons) override;
    bool OpenFileName(const FileDialogRequest& request, std::string& path) override;
    bool SaveFileName(const FileDialogRequest& request, std::string& path) override;
    bool ShellOpen(const std::string& target) override;
    int ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                     const std::vector<std::u16string>& buttons) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool InputText(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) override;
};

inline QString ToQString(const std::u16string& s) { return QString::fromStdU16String(s); }
// Reads up to the terminating zero, so the array must have one; the overload above takes the
// length from the string.
inline QString ToQString(const char16_t* s) { return QString::fromUtf16(s); }
inline std::u16string ToU16(const QString& s) { return s.toStdU16String(); }
