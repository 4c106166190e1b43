#pragma once
// Every built form of QZ_Config, as the layout check (tests/test_form_layout.cpp) and the form
// pictures (form_pictures, scripts/form-pictures.sh) open it.
//
// To add a form: add one entry per variant that changes its controls to the table in
// FormCatalogue() (FormCatalogue.cpp). An entry names the form and the variant, and `open`
// prepares what the form shows (family flags, data source, choices), shows the window without
// waiting (show(), never exec()) and returns it; `close` hides it again. The forms are those
// that CreateForms() made for the session's language; a form created elsewhere is created in
// `open` and deleted in `close`. Both users cycle through every visible page of a tab widget
// themselves, so one entry covers all pages of a variant.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class ScriptedPrompts;

struct FormCase {
    QString form;     // the form's object name
    QString variant;  // what the entry sets up ("standard", "small model", ...)
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> close;
    // Resizable by design (a window the user maximises, a console): exempt from the fixed
    // dialog border, but it must keep its controls inside and apart at its minimum size and
    // when it grows. Every other form except the main window is a fixed dialog.
    bool resizable = false;
};

std::vector<FormCase> FormCatalogue();

// The program's forms created as at start-up in one language (0 English, 1 German, 2 Japanese,
// 3 Italian, 4 Spanish), on a copy of the staged program folder, without a device and with
// scripted answers to every question.
class FormSession {
public:
    FormSession(const std::string& stagedAppDir, int language);
    ~FormSession();
    FormSession(const FormSession&) = delete;
    FormSession& operator=(const FormSession&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    std::string appDir_;
    std::string lockDir_;
    std::unique_ptr<ScriptedPrompts> prompts_;
};

extern const char* const kLanguageNames[5];  // ENGLISH ... SPANISCH

// Calls `visit` once for the window as it opened, and once more for every further visible page
// of each tab widget in it (made the current page first), with the page's object name.
void ForEachPage(QWidget* window, const std::function<void(const QString& page)>& visit);

// Lets the window lay itself out as it would on the screen.
void SettleWindow(QWidget* window);
