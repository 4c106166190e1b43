#pragma once
// TFrm_LoaderConsole: the window that stands for the console of a running loader. It shows
// the loader's output as it comes (a carriage return goes back to the start of the line, so
// that progress counters rewrite it), passes a key pressed in it to the loader, ends the
// loader's input when it is closed, and closes by itself when the loader has ended.
#include <QDialog>
#include <QString>
#include <QTimer>

#include "ChildProcess.h"

class QPlainTextEdit;
class QSocketNotifier;

class TFrm_LoaderConsole : public QDialog {
    Q_OBJECT
public:
    TFrm_LoaderConsole(qzplatform::ChildProcess& child, QWidget* owner = nullptr);

    QPlainTextEdit* M_Output;

    // How the loader ended (valid once the window has closed by itself).
    qzplatform::ExitStatus Status() const { return status_; }
    bool Ended() const { return ended_; }
    // Writes output bytes into the window as a console would.
    void TakeOutput(const char* data, size_t size);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ReadOutput();
    void CheckEnd();
    void ShowLine();

    qzplatform::ChildProcess& child_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer endTimer_;
    QString line_;
    int column_ = 0;
    bool ended_ = false;
    qzplatform::ExitStatus status_;
};

// Runs the loader behind a TFrm_LoaderConsole owned by the main window, with the main timer
// stopped meanwhile, so that the program never polls the device that the loader uses.
qzplatform::ExitStatus RunLoaderConsole(qzplatform::ChildProcess& child);

// Binds the firmware update into the program: the menu command, the loader's window and the
// wait note. Called before the main window is created.
void InstallFirmwareUpdate();
void RemoveFirmwareUpdate();
