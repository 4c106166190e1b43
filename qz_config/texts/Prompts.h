#pragma once
// The seam through which the program asks the user: message boxes, file dialogs and
// shell opens. The program installs the Qt implementation; tests install a scripted one.
#include <functional>
#include <string>
#include <vector>

class QPrinter;

enum class MsgKind { Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, IgnoreCancel, YesCancel };
// A box closed with Escape or its close box answers Cancel.
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct FileDialogRequest {
    std::u16string title;
    std::string folder;            // initial folder ("" = current)
    std::string fileName;          // proposed file name
    std::u16string filter;         // Qt filter text, e.g. u"Configuration (*.CDX)"
    std::string defaultExtension;  // appended to a name without one where a new name may be given
    bool overwritePrompt = true;   // a save dialog asks before it names an existing file
    // An open dialog takes only an existing file; false: also the name of a new one in an
    // existing folder (the default extension is then added to a name without one).
    bool fileMustExist = true;
    // Called with the full path of the file under the cursor each time the selection changes
    // while the dialog is open (a preview of the file); empty = no preview.
    std::function<void(const std::string& path)> selectionChanged;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // caption empty = the platform's standard caption for the kind.
    virtual MsgResult MessageBox(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                                 MsgButtons buttons) = 0;
    // true and the chosen path, or false when the user cancelled.
    virtual bool OpenFileName(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool SaveFileName(const FileDialogRequest& request, std::string& path) = 0;
    // Opens a document or a web link (http and https only) with the desktop's program.
    virtual bool ShellOpen(const std::string& target) = 0;
    // A question whose buttons carry captions of their own (left to right): the index of the
    // chosen button, or -1 when the box was closed without one (Escape, close box). Without an
    // implementation of its own a prompt cannot answer it and gives -1.
    virtual int ChooseButton(MsgKind kind, const std::u16string& caption, const std::u16string& text,
                             const std::vector<std::u16string>& buttons);
    // The print dialog on `printer`: true when the user confirmed it (the printer then holds
    // the chosen printer and its settings), false when it was cancelled. Without an
    // implementation of its own a prompt cannot ask and answers "cancelled".
    virtual bool ChoosePrinter(QPrinter& printer);
    // A line of text typed by the user: true with the text after OK, false after Cancel (or
    // the close box). Without an implementation of its own a prompt gives false.
    virtual bool InputText(const std::u16string& caption, const std::u16string& prompt, std::u16string& text);
};

// The installed implementation; never null once the program or a test has set one.
Prompts& GetPrompts();
// Installs `prompts` (not owned) and returns the previous one.
Prompts* SetPrompts(Prompts* prompts);
