#pragma once
// The program's forms as at start-up, with the function editor opened the way the settings
// dialog opens it (activation without the modal loop, so the test can act on it).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "EditorFixture.h"
#include "TextEdit.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "function/UDlg_Area.h"
#include "function/UDlg_PrgFunction.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

class FunctionEditorFixture : public EditorFixture {
protected:
    TDlg_PrgFunction* E() { return Dlg_PrgFunction; }

    // A used record with a value in every field the editor shows.
    static FunctionRecord Record(int32_t mode)
    {
        FunctionRecord r{};
        r.Used = 1;
        std::memcpy(r.ToolName, "Drill", 5);
        r.Mode = mode;
        r.BackMode = 4;
        r.BackAngle = 123;
        r.Flags = 0x21;
        r.ObjectAngle = 4550;
        r.TeachAngle = 1000;
        r.Tolerance = 300;
        r.Intensity = 2;
        r.Out1Funktion = 1;
        r.Out2Funktion = 2;
        r.Out3Funktion = 3;
        r.Out4Funktion = 4;
        r.Area1a = 100;
        r.Area1b = 200;
        r.Area2a = 300;
        r.Area2b = 400;
        r.Counter = 7;
        r.AlarmCounter = 9;
        r.NextFunction = -1;
        r.NextFunctionKO = -1;
        r.BackModeKO = 4;
        for (auto& link : r.Links) link = -1;
        return r;
    }

    void Store(int n, const FunctionRecord& r)
    {
        CurrentImage.Functions[n] = r;
        RebuildFunctionRows();
    }
    void OpenNew()
    {
        InitFunctionRecord(CurrentImage.Header, EditBuffer[0]);
        EditFunctionNumber = -1;
        EditorStoredFlag = 0;
        E()->FormActivate();
    }
    void OpenChange(int n)
    {
        EditFunctionNumber = n;
        EditorStoredFlag = 0;
        E()->FormActivate();
    }
    FunctionRecord ReadBack()
    {
        FunctionRecord r = EditBuffer[0];
        EXPECT_TRUE(ReadFunctionRecord(E(), r));
        return r;
    }
};
