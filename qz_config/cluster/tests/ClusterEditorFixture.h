#pragma once
// The program's forms as at start-up, with the cluster editor opened the way the settings
// dialog opens it (activation without the modal loop, so the test can act on it).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "function/tests/EditorFixture.h"
#include "TextEdit.h"
#include "cluster/UDlg_PrgCluster.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "editors/ProgramState.h"
#include "link/DeviceIdentity.h"
#include "link/MessageQueue.h"
#include "main/MainState.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"
#include "texts/ui/QtPrompts.h"

class ClusterEditorFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        FamilyFlag10 = 0;  // the families with clusters; a device tells its own
    }

    TDlg_PrgCluster* E() { return Dlg_PrgCluster; }

    // A stored cluster as the editor writes it, with a value in every field, also in those
    // the editor does not show.
    static void Cluster(FunctionRecord r[4])
    {
        for (int k = 0; k < 4; ++k) {
            FunctionRecord& f = r[k];
            f = FunctionRecord{};
            f.Used = 1;
            std::memcpy(f.ToolName, "Drill", 5);
            f.Mode = 1;
            f.BackMode = 4;
            f.BackAngle = 12345;
            f.BackModeKO = 4;
            f.Flags = k == 0 ? 2 : k == 1 ? 6 : k == 2 ? 10 : 14;
            f.ObjectAngle = k == 1 ? 4550 : k == 2 ? -4550 : 77;
            f.TeachAngle = k == 1 ? 9000 : k == 2 ? -9000 : 8800 + k;
            f.Tolerance = k == 1 ? 300 : k == 2 ? 250 : 111;
            f.Intensity = k == 1 ? 2 : k == 2 ? 5 : 3;
            f.Out1Funktion = 1;
            f.Out2Funktion = 2;
            f.Out3Funktion = 3;
            f.Out4Funktion = 14;
            f.Area1a = 100 + k;
            f.Area1b = 200 + k;
            f.Area2a = 300 + k;
            f.Area2b = 400 + k;
            f.Counter = k == 1 ? 17 : k == 2 ? 18 : 5;
            f.AlarmCounter = k == 1 ? 1000 : k == 2 ? 2000 : 9;
            f.NextFunction = 40 + k;
            f.NextFunctionKO = 50 + k;
            for (int j = 0; j < FUNCTION_LINK_COUNT; ++j) f.Links[j] = j + k;
        }
    }
    void StoreCluster(int base, const FunctionRecord r[4])
    {
        for (int k = 0; k < 4; ++k) CurrentImage.Functions[base + k] = r[k];
        RebuildFunctionRows();
    }
    void StoreCluster(int base)
    {
        FunctionRecord r[4];
        Cluster(r);
        StoreCluster(base, r);
    }
    void Use(int n)
    {
        CurrentImage.Functions[n].Used = 1;
        RebuildFunctionRows();
    }
    // As the settings dialog's New R/L leaves the buffer: four defaults, the L angle negated.
    void OpenNew()
    {
        for (auto& r : EditBuffer) InitFunctionRecord(CurrentImage.Header, r);
        EditBuffer[2].TeachAngle = -EditBuffer[2].TeachAngle;
        EditFunctionNumber = -1;
        EditorStoredFlag = 0;
        E()->FormActivate();
    }
    // As Change leaves it: the cluster's four records.
    void OpenChange(int base)
    {
        for (int k = 0; k < 4; ++k) EditBuffer[k] = CurrentImage.Functions[base + k];
        EditFunctionNumber = base;
        EditorStoredFlag = 0;
        E()->FormActivate();
    }
    // Reads the dialog as the close query does.
    void ReadBack(FunctionRecord r[4])
    {
        StartClusterRecords(r);
        EXPECT_TRUE(ReadClusterRecords(E(), r));
    }
    void PickBase(int base)
    {
        E()->CB_TS_ToolNr->setCurrentIndex(E()->CB_TS_ToolNr->findText(QString::number(base)));
        E()->CB_TS_ToolNrChange();
    }
    static QString NoBaseText(int highest)
    {
        return ToQString(SectionText(160, u"ERR_HOST", 80)).replace(QStringLiteral("%s"), QString::number(highest));
    }
};
