#pragma once
// StatusHub: where the main loop's status decoding tells the forms outside the main window what
// the device reported. One signal per event; the main window's code emits, the forms listen.
//
// How a form listens: in its constructor, with itself as the context object, e.g.
//
//     connect(&StatusHub::Instance(), &StatusHub::TeachPermissionChanged, this, [this] { ... });
//
// so the connection ends when the form is destroyed. Any number of forms may listen to one event
// (they are called in the order they connected); an event nobody listens to does nothing. Always
// pass a context object (a form, or a local QObject in a test): a connection without one outlives
// whatever its lambda captured. Every signal is emitted on the GUI thread, so the calls are direct.
//
// Which form shows the status is not decided here: the main loop draws into ActiveStatusBar
// (main/MainState.h) and only when that is null (manual mode is in front, WindowMode 4) does it
// emit ManualStatus, ManualClear and ManualMessage. A form that replaces the status bar sets
// ActiveStatusBar to null while it is open and listens to those three.
//
// The teach routing (which event a teach result code reaches) lives in main/StatusDisplay.cpp:
// 0x1000 + n the function editor, 0x2000 + k the setup wizards, 0x4000 + n the cluster editor
// (on the small model the settings dialog's basic panel), 0x8000 manual mode, and a bare function
// number the configuration image itself with the settings dialog's list or basic panel.
#include <QObject>
#include <QString>
#include <cstdint>

struct DeviceStatusRecord;

class StatusHub : public QObject {
    Q_OBJECT
public:
    // The one hub of the program; it lives until the program ends.
    static StatusHub& Instance();

signals:
    // ---- teach results (a status record with OK after a teach command) ----
    // The function editor's object angle, in degrees (or mm).
    void FunctionEditorObjectAngle(double value);
    // A setup wizard's measured angle: which = the low digit of the code (1, 2, 3, 5, 6), the
    // text already formatted from hundredths.
    void SetupObjectAngle(int which, const QString& text);
    // The setup page's test scan (code 0x2004), the object angle in hundredths.
    void SetupTestScan(int32_t objectAngle);
    // After every setup result: the wizards re-evaluate their Calculate buttons.
    void UpdateCalculateButtons();
    // The cluster editor's sides: field 0 the left/base value, 1 the X value.
    void ClusterObjectAngle(int field, double value);
    // The settings dialog's basic panel of the small model: field 0 EB_TS_ObjectAngle, 1 ..X.
    void ProgramObjectAngle(int field, double value);
    // A function record changed by a teach result: the settings dialog's list redraws its row.
    void ProgramGridRowChanged(uint16_t functionNumber);
    // Manual mode's taught object value.
    void ManualObjectAngle(double value);

    // ---- status ----
    // Whether R/L clusters may be taught changed (RLTeachReady): editors re-evaluate their
    // teach buttons.
    void TeachPermissionChanged();
    // Manual mode in front (no status bar): the decoded record, for its own panels.
    void ManualStatus(const DeviceStatusRecord& record);
    // Manual mode in front: the device went away, its panels clear.
    void ManualClear();
    // Manual mode in front: the status text and its hint (every message of the record).
    void ManualMessage(const QString& text, const QString& hint);
    // After each record the main loop applied, whichever window is in front: manual mode's
    // LED colours (by the I/O module flags now stored in IoModuleFlags), I/O state and switch
    // panels. Emitted
    // when the module flags changed, on the first answer after coming online, when the status
    // bar changed or on a refresh request.
    void ManualIoState(const DeviceStatusRecord& record);
    // Manual mode in front: a message arrived at a blink phase of the online lamp (0 or half the
    // period) with the record unchanged.
    void OnlineLampBlink();
    // The step key was released while stepping from a key: manual mode shows the step ended.
    void StepStopped();
    // The settings dialog's labels of the I/O module, the home position and the R/L block;
    // "-----" each when the device went away.
    void ProgramModuleLabels(const QString& ioModule, const QString& toolAnz, const QString& rlBlock);
    // The device answers again after a command that restarts it (the reset after a save, a
    // system command) while its wait window was shown; emitted before that window closes. The
    // settings dialog, when in front, reads the auto-detected scanner name again (the restarted
    // device may have detected another head).
    void DeviceBackAfterReset();

    // ---- program state ----
    // The support mode's service level changed (0 none, 1 diagnostics, 2 custom settings): the
    // forms show or hide what belongs to that level.
    void ServiceLevelChanged(int32_t level);

private:
    StatusHub() = default;
};
