#pragma once
// The start of QZ_Config: its command line, the forms in their fixed order, the application-
// wide key hook, and the run of the event loop.
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <string>

class QApplication;
class QWidget;

// The folder of the running program (set by the entry routine; tests set it to a copy of the
// staged program folder).
const std::string& ProgramFolder();
void SetProgramFolder(const std::string& folder);

// The forms of the program in the order of their creation; a form whose subsystem is not part
// of this build has no creator and stays empty.
constexpr int kFormInstanceCount = 21;
struct TFormInstance {
    const char* name;
    QWidget* form;
};
extern std::array<TFormInstance, kFormInstanceCount> FormInstances;
// The names of the forms in the order in which they were created by the last CreateForms.
extern QStringList FormCreationOrder;

// Stores the command line (arguments after the program name, as the application left them).
void TakeCommandLine(const QStringList& arguments);
// Creates the forms in their order (the main window first) and installs the key hook and the
// filter that marks the repeats of a held key.
void CreateForms();
// Destroys them in reverse order (the application's end; tests).
void DestroyForms();

// Ends a keyboard jog step when its key is released, or as soon as the program can no longer see
// that release (manual mode's window deactivated, the program inactive, the focus gone from the
// step button): installed on the application.
class TAppMessageHook : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The entry routine behind main(): returns the process's exit code.
int QzConfigMain(int argc, char** argv);
// The program on an existing application: takes its command line, creates the forms and, unless
// the start was refused (a second instance, an unsafe lock folder), runs the event loop when
// `runLoop` is set. Returns 1 when the start was refused; else 0, or after a run of one-click
// clone mode its exit status (0 only when the device was programmed). `started` tells whether
// the main window was left running.
int RunQzConfig(QApplication& app, bool runLoop, bool* started = nullptr);
// The same with the command line given: the arguments after the program name.
int RunQzConfig(QApplication& app, const QStringList& arguments, bool runLoop, bool* started = nullptr);

// Runs `run` and returns its result; an exception that leaves it is shown in an error box (the
// forms it left are closed first) and gives exit code 1. Call it while the application stands.
int RunReportingFailure(const std::function<int()>& run);

// Releases the single-instance lock (the end of the process; tests).
void ReleaseInstanceLock();
