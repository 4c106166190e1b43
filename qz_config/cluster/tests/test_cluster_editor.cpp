// The cluster editor: the four records shown and read back, the list of bases, the enabling of
// the command buttons, the cluster number, the close protocol, the controls that follow each
// other and the status bar.
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <optional>

#include "ClusterEditorFixture.h"
#include "testsupport/ButtonKeys.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/MainLoopState.h"
#include "main/TStatusBar.h"
#include "texts/ui/TRadioGroup.h"

namespace {

class ClusterEditor : public ClusterEditorFixture {};

TEST_F(ClusterEditor, CreatedWithItsListsAndLocalisedCaptions)
{
    EXPECT_EQ(Items(E()->CB_TS_Mode), QStringList({Disk(122), Disk(120)}));
    EXPECT_EQ(Items(E()->CB_TS_BackMode), QStringList({Disk(123), Disk(124), Disk(126), Disk(127), Disk(128)}));
    EXPECT_EQ(E()->CB_TS_Out4_Funktion->count(), 15);
    // The lists have eight entries. The text of entry 6 is 7, so index and shown number differ by
    // one there; the first and last entries carry texts instead of numbers.
    for (QComboBox* c : {E()->CB_TS_Intensity, E()->CB_TS_IntensityX}) {
        ASSERT_EQ(c->count(), 8);
        EXPECT_EQ(c->itemText(0), Disk(239));
        EXPECT_EQ(c->itemText(6), "7");
        EXPECT_EQ(c->itemText(7), Disk(240));
    }
    EXPECT_EQ(E()->Label2->text(), Disk(284));
    EXPECT_EQ(E()->Label1->text(), Disk(285));
    EXPECT_EQ(E()->Label19->text(), Disk(286));
    EXPECT_EQ(E()->CHB_TS_BackModeKO->text(), Disk(178));
    EXPECT_EQ(E()->BN_Clear->text(), "Clear");
    EXPECT_EQ(E()->BN_SetDefault->text(), Disk(30));
    EXPECT_FALSE(E()->EB_TS_Counter->isEnabled());
    EXPECT_TRUE(E()->BN_Close->isDefault());
    // The settings dialog reaches the editor through its services.
    EXPECT_EQ(ProgramDialogServices.ClusterEditor, E());
    EXPECT_EQ(ProgramDialogServices.ClusterEditorStatusBar, E()->StatusBar1);
    EXPECT_TRUE(bool(ProgramDialogServices.ShowClusterEditor));
}

TEST_F(ClusterEditor, AnUneditedClusterReadsBackAsStored)
{
    FunctionRecord stored[4];
    Cluster(stored);
    StoreCluster(8, stored);
    OpenChange(8);
    EXPECT_EQ(E()->EB_TS_ToolName->text(), "Drill");
    EXPECT_EQ(E()->CB_TS_Mode->currentIndex(), 1);
    EXPECT_EQ(E()->CB_TS_BackMode->currentIndex(), 4);
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 123.45);
    EXPECT_EQ(E()->EB_TS_ObjectAngle->GetValue(), 45.5);
    EXPECT_EQ(E()->EB_TS_ObjectAngleX->GetValue(), -45.5);
    EXPECT_EQ(E()->EB_TS_AngleX->GetValue(), -90.0);
    EXPECT_EQ(E()->CB_TS_IntensityX->currentIndex(), 5);
    EXPECT_EQ(E()->EB_TS_Counter->text(), "17");
    EXPECT_EQ(E()->EB_TS_AlarmCounterX->text(), "2000");
    EXPECT_EQ(E()->CB_TS_Out4_Funktion->currentIndex(), 14);
    FunctionRecord back[4];
    ReadBack(back);
    // The comparison covers whole records, including fields without a control, such as the areas
    // and the follow-up functions. Records 0 and 3 hold angles and tolerances of their own (77,
    // 88.00, 1.11) that must not be replaced by those of the R or L row.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(&back[k], &stored[k], sizeof back[k]), 0) << "record " << k;
}

// One round trip through the dialog. A null hook is skipped. The expected records start as a copy
// of the stored ones after the stored hook has run, so a case lists just the differences; with no
// expected hook the cluster must come back byte for byte.
struct ReadCase {
    const char* name;
    std::function<void(FunctionRecord*)> stored;    // changes to the stored cluster
    std::function<void(TDlg_PrgCluster*)> edit;     // what the user does
    std::function<void(FunctionRecord*)> expected;  // changes to the stored cluster read back
};

TEST_F(ClusterEditor, RecordsToControlsToRecords)
{
    const ReadCase cases[] = {
        {"flags and used words are set, the hidden fields kept",
         [](FunctionRecord* r) {
             // Reading back sets the flags from the record's position: 2, 6, 10 and 14 for records
             // 0 to 3. Extra bits in record 0 are dropped, and record 3 gets its flags and its
             // used word again.
             r[0].Flags = 0x23;  // areas relative and KO latch go
             r[3].Flags = 0;
             r[3].Used = 0;
         },
         nullptr,
         [](FunctionRecord* r) {
             r[0].Flags = 2;
             r[3].Flags = 14;
             r[3].Used = 1;
         }},
        {"the base row goes into all four records", nullptr,
         [](TDlg_PrgCluster* d) {
             d->EB_TS_ToolName->setText("Tap");
             // QLineEdit::setText clears the modified mark, which typing would set. It is set by
             // hand here so that the name counts as edited by the user.
             d->EB_TS_ToolName->setModified(true);
             d->CB_TS_Mode->setCurrentIndex(0);
             d->CB_TS_BackMode->setCurrentIndex(2);
             d->EB_TS_BackAngle->SetValue(-1.5);
             d->CB_TS_Out2_Funktion->setCurrentIndex(9);
         },
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) {
                 // Four bytes are compared as changed: the name and its closing zero. What stood
                 // behind them stays, so "Drill" becomes T, a, p, zero, l.
                 std::memcpy(r[k].ToolName, "Tap\0", 4);
                 r[k].Mode = 0;
                 r[k].BackMode = 2;
                 // With the box for return on KO not ticked, the KO mode follows the return mode,
                 // so choosing entry 2 changes both fields.
                 r[k].BackModeKO = 2;
                 r[k].BackAngle = -150;
                 r[k].Out2Funktion = 9;
             }
         }},
        {"each side row into its record", nullptr,
         [](TDlg_PrgCluster* d) {
             d->EB_TS_Angle->SetValue(12.34);
             d->EB_TS_ToleranceX->SetValue(0.5);
             d->CB_TS_Intensity->setCurrentIndex(7);
             // Clears the counter of the L row alone: record 2 goes from 18 to 0, while record 1
             // keeps its 17.
             d->BN_ClearXClick();
             d->EB_TS_AlarmCounter->setText(QStringLiteral("0"));
         },
         [](FunctionRecord* r) {
             r[1].TeachAngle = 1234;
             r[2].Tolerance = 50;
             r[1].Intensity = 7;
             r[2].Counter = 0;
             r[1].AlarmCounter = 0;
         }},
        {"codes without an item are kept",
         [](FunctionRecord* r) {
             // None of these codes has an entry in its list, so the lists show no selection.
             // Reading back must then keep the stored code instead of writing the index -1 over
             // it.
             for (int k = 0; k < 4; ++k) {
                 r[k].Mode = 5;
                 r[k].BackMode = 9;
                 r[k].BackModeKO = 9;
                 r[k].Out1Funktion = 20;
             }
             r[1].Intensity = 12;
             r[2].Intensity = -1;
         },
         nullptr, nullptr},
        {"mode 7: the return angle unscaled",
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) {
                 // In this mode the stored 50 is shown as 50.00 and not as 0.50. Reading back must
                 // leave out the factor 100 too, or the record would hold 5000.
                 r[k].Mode = 7;
                 r[k].BackAngle = 50;
             }
         },
         nullptr, nullptr},
        {"return on KO: the return mode unless ticked",
         [](FunctionRecord* r) {
             // The box stands for KO mode 1 only. A stored 3 leaves it unticked, so the read takes
             // over the return mode 4 and the 3 is lost.
             for (int k = 0; k < 4; ++k) r[k].BackModeKO = 3;
         },
         nullptr,
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) r[k].BackModeKO = 4;
         }},
        {"return on KO: ticked", nullptr, [](TDlg_PrgCluster* d) { d->CHB_TS_BackModeKO->setChecked(true); },
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) r[k].BackModeKO = 1;
         }},
        {"return mode 1: on KO 1 whether ticked or not",
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) r[k].BackMode = r[k].BackModeKO = 1;
         },
         [](TDlg_PrgCluster* d) { d->CHB_TS_BackModeKO->setChecked(false); }, nullptr},
        {"a 16-byte name without a zero goes back unchanged",
         [](FunctionRecord* r) {
             // Fills the name field to its last byte, leaving no room for a closing zero. Since
             // the name is not edited, the 16 bytes must come back without being cut or
             // terminated.
             for (int k = 0; k < 4; ++k) std::memcpy(r[k].ToolName, "ABCDEFGHIJKLMNOP", 16);
         },
         nullptr, nullptr},
        {"an edited name: Windows-1252 and a zero within the field",
         [](FunctionRecord* r) {
             for (int k = 0; k < 4; ++k) std::memcpy(r[k].ToolName, "ABCDEFGHIJKLMNOP", 16);
         },
         [](TDlg_PrgCluster* d) {
             d->EB_TS_ToolName->setText(QString::fromUtf8("Bohr\u00E9"));
             d->EB_TS_ToolName->setModified(true);
         },
         [](FunctionRecord* r) {
             // The accented letter takes one byte, E9, in Windows-1252. Five letters and the zero
             // replace A to F, and the ten bytes from G to P stay as stored.
             for (int k = 0; k < 4; ++k) std::memcpy(r[k].ToolName, "Bohr\xE9\0GHIJKLMNOP", 16);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionRecord stored[4];
        Cluster(stored);
        // The hook must run before the cluster is stored and before the expected copy is made,
        // since both start from the changed records.
        if (c.stored) c.stored(stored);
        StoreCluster(12, stored);
        OpenChange(12);
        if (c.edit) c.edit(E());
        FunctionRecord expected[4];
        std::memcpy(expected, stored, sizeof expected);
        if (c.expected) c.expected(expected);
        FunctionRecord back[4];
        ReadBack(back);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::memcmp(&back[k], &expected[k], sizeof back[k]), 0)
                << "record " << k << ": mode " << back[k].Mode << " back " << back[k].BackMode << "/"
                << back[k].BackModeKO << "/" << back[k].BackAngle << " flags " << back[k].Flags << " intensity "
                << back[k].Intensity << " out1 " << back[k].Out1Funktion << " name " << back[k].ToolName;
    }
}

// Each code lies just past or well outside its list: intensity 8 where the entries end at index 7,
// output function 15 where they end at 14. The list then shows index -1 and no neighbouring entry.
TEST_F(ClusterEditor, ListsWithoutAnItemAndModeSevenShowAsTheyAre)
{
    FunctionRecord stored[4];
    Cluster(stored);
    for (int k = 0; k < 4; ++k) {
        stored[k].Mode = 7;
        stored[k].BackAngle = 50;
        stored[k].Out3Funktion = 15;
    }
    stored[1].Intensity = 8;
    StoreCluster(0, stored);
    OpenChange(0);
    EXPECT_EQ(E()->CB_TS_Mode->currentIndex(), -1);
    EXPECT_EQ(E()->EB_TS_BackAngle->text(), "50.00");
    EXPECT_EQ(E()->CB_TS_Out3_Funktion->currentIndex(), -1);
    EXPECT_EQ(E()->CB_TS_Intensity->currentIndex(), -1);
}

TEST_F(ClusterEditor, ANewClusterIsBuiltFromTheHeaderDefaults)
{
    CurrentImage.Header.DefaultAngle = 2700;
    CurrentImage.Header.DefaultArea1a = 55;
    OpenNew();
    // Changes the buffer after the opening. Area1a still reads back as 55, because for a new
    // cluster the fields without a control come from the header defaults and not from the buffer.
    EditBuffer[0].Area1a = 999;  // not what a new cluster starts from
    E()->EB_TS_ToolName->setText("New");
    FunctionRecord back[4];
    ReadBack(back);
    FunctionRecord defaults{};
    InitFunctionRecord(CurrentImage.Header, defaults);
    EXPECT_EQ(back[0].Area1a, 55);
    EXPECT_EQ(back[3].TeachAngle, 2700);
    EXPECT_EQ(back[0].ObjectAngle, 0);
    EXPECT_EQ(back[1].TeachAngle, 2700);
    // The sign comes from the buffer that OpenNew prepared and the dialog showed; records 0 and 3
    // take the positive header default.
    EXPECT_EQ(back[2].TeachAngle, -2700);
    EXPECT_EQ(back[2].NextFunction, -1);
    EXPECT_EQ(back[3].Flags, 14);
    EXPECT_STREQ(back[3].ToolName, "New");
}

struct BaseCase {
    const char* name;
    std::vector<int> used;  // function records in use
    bool firstIsCluster;    // records 0 to 3 a cluster
    int edited;             // EditFunctionNumber
    int family40;
    QStringList firstItems;  // the first entries of the list
    int count;               // entries in all
    QString number;          // what both fields show
    bool numberEnabled;
    int title;
};

// A base is a multiple of 4 whose four records are free, or the base being changed. The list
// leaves out the highest one, so 512 functions give 127 candidates and 64 give 15. Records 1 and 6
// block bases 0 and 4, which leaves 125. Records 5 and 9 together with cluster 0 block 0, 4 and 8,
// which leaves 124.
TEST_F(ClusterEditor, TheBasesOffered)
{
    // In the first case function 0 is no cluster yet, so the new cluster is bound to base 0: the
    // number shows 0 and cannot be changed, although base 0 is not in the list because record 1 is
    // in use.
    const BaseCase cases[] = {
        {"records 1 and 6 in use, new", {1, 6}, false, -1, 0, {"8", "12"}, 125, "0", false, 287},
        {"cluster 0, records 5 and 9, new", {5, 9}, true, -1, 0, {"12", "16"}, 124, "12", true, 287},
        {"changing cluster 0", {}, true, 0, 0, {"0", "4"}, 127, "0", true, 288},
        {"changing cluster 508", {508, 509, 510, 511}, true, 508, 0, {"4", "8"}, 126, "508", true, 288},
        {"64 functions, new", {}, true, -1, 1, {"4", "8"}, 14, "4", true, 287},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case stored and used. The family flag is set afterwards and
        // before the opening, which builds the list by it.
        ResetProgramState();
        FamilyFlag40 = c.family40;
        if (c.firstIsCluster) StoreCluster(0);
        for (int n : c.used) Use(n);
        if (c.edited == -1)
            OpenNew();
        else
            OpenChange(c.edited);
        const QStringList items = Items(E()->CB_TS_ToolNr);
        EXPECT_EQ(items.mid(0, c.firstItems.size()), c.firstItems);
        EXPECT_EQ(items.size(), c.count);
        EXPECT_FALSE(items.contains(c.family40 ? "60" : "508"));
        EXPECT_EQ(items.last(), c.family40 ? "56" : "504");
        EXPECT_EQ(E()->EB_InitToolNr->text(), c.number);
        EXPECT_EQ(E()->EB_InitToolNr->isEnabled(), c.numberEnabled);
        EXPECT_EQ(E()->CB_TS_ToolNr->isEnabled(), c.numberEnabled);
        // The number can be missing from the list: the bound base 0 of the first case and the
        // highest base 508 are shown in the field without being offered.
        if (items.contains(c.number)) {
            EXPECT_EQ(E()->CB_TS_ToolNr->currentText(), c.number);
        }
        EXPECT_FALSE(E()->EB_InitToolNr->isHidden());
        EXPECT_EQ(E()->windowTitle(), ToQString(DiskText(int16_t(c.title), true)));
    }
}

TEST_F(ClusterEditor, NoFreeBase)
{
    FamilyFlag40 = 1;
    for (int n = 0; n < 64; ++n) CurrentImage.Functions[n].Used = 1;
    // Makes function 0 count as a cluster. Otherwise the new cluster would be bound to base 0
    // instead of looking for a free base and finding none.
    CurrentImage.Functions[0].Flags = 2;
    RebuildFunctionRows();
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    RLTeachReady = 1;
    OpenNew();
    EXPECT_EQ(E()->CB_TS_ToolNr->count(), 0);
    EXPECT_EQ(E()->EB_InitToolNr->text(), "-1");
    EXPECT_TRUE(E()->EB_InitToolNr->isEnabled());
    EXPECT_TRUE(E()->BN_Start->isEnabled());
    EXPECT_FALSE(E()->BN_Teach->isEnabled()) << "no base: nowhere to route the taught angles";
    // OK keeps the dialog open and names the highest base.
    E()->ClosedByButton = true;
    EXPECT_FALSE(E()->FormCloseQuery(QDialog::Accepted));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(ToQString(prompts->shown[0].text), NoBaseText(60));
    EXPECT_EQ(EditorStoredFlag, 0);
    // Changing cluster 8 with nothing free: only its own base.
    OpenChange(8);
    EXPECT_EQ(Items(E()->CB_TS_ToolNr), QStringList({"8"}));
    EXPECT_EQ(E()->EB_InitToolNr->text(), "8");
}

// A valid number is a multiple of 4 from 0 to 508, or to 60 in the 64-function family, and blanks
// around it are ignored. So 510 fails as no multiple and 512 as too high, and 64 fails only
// because the family flag is set.
TEST_F(ClusterEditor, ClusterNumbers)
{
    struct Case {
        const char* text;
        int family40;
        bool valid;
    };
    const Case cases[] = {{"-1", 0, false},  {"6", 0, false},   {"0", 0, true},    {"508", 0, true},
                          {"510", 0, false}, {"512", 0, false}, {"abc", 0, false}, {"", 0, false},
                          {"60", 1, true},   {"64", 1, false},  {" 12 ", 0, true}};
    OpenNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FamilyFlag40 = c.family40;
        E()->EB_InitToolNr->setText(QString::fromLatin1(c.text));
        int32_t n = 99;
        EXPECT_EQ(ReadClusterNumber(E(), n), c.valid);
    }
    // Once a base was picked, the list counts.
    FamilyFlag40 = 0;
    OpenNew();
    // With cluster 0 stored, the next opening lets the base be chosen. The list entry 16 then wins
    // over the text abc left in the number field.
    StoreCluster(0);
    OpenNew();
    E()->EB_InitToolNr->setText("abc");
    PickBase(16);
    int32_t n = -1;
    EXPECT_TRUE(ReadClusterNumber(E(), n));
    EXPECT_EQ(n, 16);
}

// Start needs a device as the source and nothing more. Teach also needs a valid base: base 0 is
// enough by itself, while any other base needs function 0 to be a cluster and the device's
// permission. So 4 with both is enabled, and 6 or 65535 with both is not.
TEST_F(ClusterEditor, EnablingTheCommandButtons)
{
    struct Case {
        int source;
        int32_t number;
        bool firstIsCluster;
        int permitted;
        bool start, teach;
    };
    const Case cases[] = {
        {SOURCE_FILE, 0, true, 1, false, false},      {SOURCE_NONE, 4, true, 1, false, false},
        {SOURCE_DEVICE, 0, false, 0, true, true},     {SOURCE_DEVICE, 4, true, 0, true, false},
        {SOURCE_DEVICE, 4, true, 1, true, true},      {SOURCE_DEVICE, 4, false, 1, true, false},
        {SOURCE_DEVICE, 65535, true, 1, true, false}, {SOURCE_DEVICE, 6, true, 1, true, false},
    };
    OpenNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.number << " " << c.firstIsCluster << " "
                                        << c.permitted);
        CurrentDataPath.SourceKind = c.source;
        CurrentImage.Functions[0].Used = 1;
        CurrentImage.Functions[0].Flags = c.firstIsCluster ? 2 : 0;
        RLTeachReady = c.permitted;
        EnableClusterButtons(E(), c.number);
        for (QPushButton* b : {E()->BN_Start, E()->BN_Start_R, E()->BN_Start_L}) EXPECT_EQ(b->isEnabled(), c.start);
        for (QPushButton* b : {E()->BN_Teach, E()->BN_Teach_R, E()->BN_Teach_L}) EXPECT_EQ(b->isEnabled(), c.teach);
    }
    // -1 reads the opening number, also when another base was picked.
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentImage.Functions[0].Flags = 0;
    RLTeachReady = 0;
    E()->EB_InitToolNr->setText("0");
    // Hidden as after a pick from the list. Passing -1 must still read this field, so its 0
    // enables Teach even though function 0 is no cluster and permission is missing.
    E()->EB_InitToolNr->setVisible(false);
    EnableClusterButtons(E(), -1);
    EXPECT_TRUE(E()->BN_Teach->isEnabled());
    E()->EB_InitToolNr->setText("x1");
    EnableClusterButtons(E(), -1);
    EXPECT_FALSE(E()->BN_Teach_L->isEnabled());
    EXPECT_TRUE(E()->BN_Start_L->isEnabled());
}

TEST_F(ClusterEditor, CloseProtocol)
{
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.name);
        StoreCluster(8);
        OpenChange(8);
        if (c.changed) E()->EB_TS_ToleranceX->setText("400");  // also pulled into the range
        prompts->Clear();
        // The answer is queued before the close query, which takes it as soon as it asks. Cases
        // without an answer must not ask at all.
        if (c.answer) prompts->Answer(*c.answer);
        E()->ClosedByButton = c.byButton;
        EXPECT_EQ(E()->FormCloseQuery(c.result), c.closes);
        EXPECT_EQ(prompts->shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(prompts->shown[0].text, DiskText(329, false));
            EXPECT_EQ(prompts->shown[0].buttons, MsgButtons::YesNoCancel);
        }
        EXPECT_EQ(EditorStoredFlag, c.stored ? 1 : 0);
        // Function 10 is the L record of base 8. The typed 400 is limited to 327.67, which is
        // stored as 32767; in the other cases the stored 250 remains.
        EXPECT_EQ(CurrentImage.Functions[10].Tolerance, c.stored && c.changed ? 32767 : 250);
        // The query resets the mark whatever its outcome, so a later use of the close box is not
        // taken for a button press.
        EXPECT_FALSE(E()->ClosedByButton);
    }
    // A new cluster always counts as changed: the close box asks; Yes stores at base 0.
    OpenNew();
    prompts->Clear();
    prompts->Answer(MsgResult::Yes);
    EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(EditFunctionNumber, 0);
    EXPECT_EQ(CurrentImage.Functions[3].Flags, 14);
    // Four rows for cluster 8 from the loop and four for the new cluster at base 0. The new one
    // went there because function 0 was no cluster yet.
    EXPECT_EQ(FunctionRows.size(), 8u);
}

TEST_F(ClusterEditor, StoringAtAnotherBaseLeavesTheOldCluster)
{
    StoreCluster(0);
    StoreCluster(8);
    OpenChange(8);
    PickBase(20);
    E()->EB_TS_Tolerance->SetValue(1.5);
    E()->ClosedByButton = true;
    ASSERT_TRUE(E()->FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(EditFunctionNumber, 20);
    EXPECT_EQ(CurrentImage.Functions[21].Tolerance, 150);
    // The pick changes where the records go and moves nothing: base 8 keeps its tolerance of 3.00
    // while base 20 receives 1.50.
    EXPECT_EQ(CurrentImage.Functions[9].Tolerance, 300);
    EXPECT_EQ(CurrentImage.Functions[23].Flags, 14);
    // A typed base is stored over the functions there.
    OpenChange(8);
    // Base 0 is in use and therefore not offered in the list, but a typed number is checked only
    // for being a base, so it is accepted.
    E()->EB_InitToolNr->setText("0");
    E()->ClosedByButton = true;
    ASSERT_TRUE(E()->FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(CurrentImage.Functions[1].Tolerance, 300);
    EXPECT_EQ(EditFunctionNumber, 0);
}

TEST_F(ClusterEditor, InvalidNumbersAndCountsStoreNothing)
{
    StoreCluster(8);
    for (const char* text : {"6", "abc", "512"}) {
        SCOPED_TRACE(text);
        OpenChange(8);
        E()->EB_InitToolNr->setText(QString::fromLatin1(text));
        prompts->Clear();
        // OK, and Yes to the question, keep the dialog open.
        E()->ClosedByButton = true;
        EXPECT_FALSE(E()->FormCloseQuery(QDialog::Accepted));
        prompts->Answer(MsgResult::Yes);
        EXPECT_FALSE(E()->FormCloseQuery(QDialog::Rejected));
        // OK gives one message, the refusal. The close box gives two: the question, answered with
        // Yes, and then the same refusal, because Yes runs the same checks before storing.
        ASSERT_EQ(prompts->shown.size(), 3u);
        EXPECT_EQ(ToQString(prompts->shown[0].text), NoBaseText(508));
        EXPECT_EQ(prompts->shown[1].text, DiskText(329, false));
        EXPECT_EQ(ToQString(prompts->shown[2].text), NoBaseText(508));
        EXPECT_EQ(EditorStoredFlag, 0);
        // Cancel still closes.
        E()->ClosedByButton = true;
        EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    }
    // A count that is no number names its field.
    OpenChange(8);
    E()->EB_TS_AlarmCounterX->setText("12x");
    prompts->Clear();
    E()->ClosedByButton = true;
    EXPECT_FALSE(E()->FormCloseQuery(QDialog::Accepted));
    ASSERT_EQ(prompts->shown.size(), 1u);
    // The caption belongs to the alarm field of the L row, so the user can tell which of the two
    // rows is meant.
    EXPECT_NE(ToQString(prompts->shown[0].text).indexOf(E()->Label10->text()), -1);
    EXPECT_EQ(EditorStoredFlag, 0);
    EXPECT_EQ(CurrentImage.Functions[10].AlarmCounter, 2000);
}

// Every numeric field the user can type in, emptied, holding a lone "-" or "." or a value outside
// its range, with Enter pressed in it: a message names the field (with its row), nothing is
// stored, and the editor stays open with the cursor in the field and the text as typed. A text
// that is no number starts nothing either.
TEST_F(ClusterEditor, EnterInAFieldWithoutANumberOrOutOfRangeStoresNothing)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    StoreCluster(8);
    OpenChange(8);
    // Labels mark their shortcut letter with an ampersand, which the messages do not show, so it
    // is removed before the texts are compared.
    auto caption = [](const QLabel* l) { return l->text().remove(QLatin1Char('&')); };
    const QString r = caption(E()->Label1) + QStringLiteral(": "), l = caption(E()->Label19) + QStringLiteral(": ");
    const FieldCase fields[] = {
        {"return angle", E()->EB_TS_BackAngle, caption(E()->L_BackAngle), false, "-327.67", "327.67", "400"},
        {"R object angle", E()->EB_TS_ObjectAngle, r + caption(E()->L_TS_ObjectAngle), false, "-10000.00", "10000.00",
         "20000"},
        {"R teach angle", E()->EB_TS_Angle, r + caption(E()->Label11), false, "-327.67", "327.67", "-400"},
        {"R tolerance", E()->EB_TS_Tolerance, r + caption(E()->Label12), false, "0.00", "327.67", "400"},
        {"R alarm level", E()->EB_TS_AlarmCounter, r + caption(E()->Label25), true, "0", "200000", "300000"},
        {"L object angle", E()->EB_TS_ObjectAngleX, l + caption(E()->L_TS_OBjectAngleX), false, "-10000.00", "10000.00",
         "-20000"},
        {"L teach angle", E()->EB_TS_AngleX, l + caption(E()->Label4), false, "-327.67", "327.67", "400"},
        {"L tolerance", E()->EB_TS_ToleranceX, l + caption(E()->Label6), false, "0.00", "327.67", "-1"},
        {"L alarm level", E()->EB_TS_AlarmCounterX, l + caption(E()->Label10), true, "0", "200000", "-5"},
    };
    for (const FieldCase& f : fields) {
        std::vector<const char*> inputs(std::begin(kNoNumberTexts), std::end(kNoNumberTexts));
        inputs.push_back(f.outside);
        for (const char* input : inputs) {
            // Compares pointers, not texts. This works because the very pointer f.outside was
            // appended to the list just above.
            const bool outside = input == f.outside;
            SCOPED_TRACE(std::string(f.name) + ": \"" + input + "\"");
            // Each input starts from the stored cluster again, so a text refused in the previous
            // round cannot affect this one.
            for (int k = 0; k < 4; ++k) EditBuffer[k] = CurrentImage.Functions[8 + k];
            EditFunctionNumber = 8;
            EditorStoredFlag = 0;
            FunctionRecord before[4];
            std::memcpy(before, &CurrentImage.Functions[8], sizeof before);
            prompts->Clear();
            MessageQueue = TMessageQueue{};
            EnterRefusedInField(E(), f.field, input, !outside);
            EXPECT_EQ(EditorStoredFlag, 0);
            EXPECT_EQ(std::memcmp(&CurrentImage.Functions[8], before, sizeof before), 0);
            EXPECT_EQ(MessageQueue.Count, 0);
            ExpectRefusedFieldMessages(f, outside);
        }
    }
}

// The Start and Teach buttons of the cluster and of its rows move the scanner: no key with a
// modifier and no key held down when the focus came presses them.
TEST_F(ClusterEditor, StartAndTeachTakeOnlyAPlainPress)
{
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    // Cluster 0 is used because its Teach buttons are enabled without the device's permission, so
    // all six buttons can be pressed.
    StoreCluster(0);
    OpenChange(0);
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(E());
        ExpectOnlyPlainPresses(
            {E()->BN_Start, E()->BN_Teach, E()->BN_Start_R, E()->BN_Teach_R, E()->BN_Start_L, E()->BN_Teach_L},
            [] { return MessageQueue.Count; }, [] { MessageQueue = TMessageQueue{}; });
        E()->BN_Cancel->click();
    });
    E()->ShowModal();
    // The Teach presses set a target, and the queue was emptied without a reply that would reset
    // it. It is put back here so that it does not stay set after this test.
    TeachResultTarget = -1;
}

TEST_F(ClusterEditor, SetDefaultShowsTheSettingsDefaultsAndTheCloseBoxAsks)
{
    Dlg_Program->FormActivate();
    Dlg_Program->EB_DS_DefaultTolerance->SetValue(1.25);
    StoreCluster(8);
    OpenChange(8);
    E()->BN_SetDefaultClick();
    EXPECT_EQ(E()->EB_TS_Tolerance->GetValue(), 1.25);
    EXPECT_EQ(E()->EB_TS_ToleranceX->GetValue(), 1.25);
    // Set Default writes the same default angle into both rows. New R/L differs in this, as it
    // negates the angle of the L record before the editor opens.
    EXPECT_EQ(E()->EB_TS_AngleX->GetValue(), E()->EB_TS_Angle->GetValue()) << "the L angle is not negated";
    EXPECT_EQ(E()->EB_TS_ToolName->text(), QString());
    EXPECT_EQ(E()->EB_TS_Counter->text(), "0");
    EXPECT_EQ(E()->EB_InitToolNr->text(), "8");
    EXPECT_EQ(CurrentImage.Functions[9].Tolerance, 300) << "nothing stored yet";
    // The defaults are not marked used: closing the window asks.
    prompts->Answer(MsgResult::Yes);
    EXPECT_TRUE(E()->FormCloseQuery(QDialog::Rejected));
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(CurrentImage.Functions[9].Tolerance, 125);
    // The defaults carry no used mark, but storing sets the used word and the flags by position,
    // so record 1 still ends up with 6.
    EXPECT_EQ(CurrentImage.Functions[9].Flags, 6);
}

TEST_F(ClusterEditor, ModeStepReturnAngleAndFamily)
{
    StoreCluster(4);  // mode 1, return mode 4
    OpenChange(4);
    EXPECT_EQ(LastClusterModeIndex, 1);
    FunctionRecord stored[4];
    Cluster(stored);
    // Without an entry the mode index is -1, and the return mode and return angle are disabled
    // together with their labels until a listed mode is chosen.
    for (int k = 0; k < 4; ++k) stored[k].Mode = 5;  // no entry in the mode list
    StoreCluster(0, stored);
    OpenChange(0);
    EXPECT_EQ(LastClusterModeIndex, -1);
    EXPECT_FALSE(E()->CB_TS_BackMode->isEnabled());
    EXPECT_FALSE(E()->L_BackMode->isEnabled());
    EXPECT_FALSE(E()->EB_TS_BackAngle->isEnabled());
    EXPECT_FALSE(E()->L_BackAngle->isEnabled());
    // Setting the index from code does not emit activated, which Qt sends for a choice by the
    // user, so the helper emits it to run the handler.
    auto pick = [&](QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    };
    pick(E()->CB_TS_Mode, 0);
    EXPECT_TRUE(E()->CB_TS_BackMode->isEnabled());
    EXPECT_TRUE(E()->EB_TS_BackAngle->isEnabled());
    EXPECT_TRUE(E()->L_BackAngle->isEnabled());
    EXPECT_EQ(E()->CB_TS_BackMode->count(), 5);
    pick(E()->CB_TS_Mode, 0);  // the mode already handled: nothing
    EXPECT_EQ(LastClusterModeIndex, 0);
    // Return mode 1 takes no angle: the field is disabled but keeps 123.45, so choosing another
    // return mode later does not lose it.
    pick(E()->CB_TS_BackMode, 1);
    EXPECT_FALSE(E()->EB_TS_BackAngle->isEnabled());
    EXPECT_EQ(E()->EB_TS_BackAngle->GetValue(), 123.45) << "the value stays";
    // An opening whose mode index the mode step handled last still applies the return-angle
    // rule to the return mode it shows.
    pick(E()->CB_TS_Mode, 1);
    EXPECT_FALSE(E()->EB_TS_BackAngle->isEnabled());
    // Cluster 4 has mode index 1, the one just handled, so the mode step has nothing to do. The
    // angle must be enabled all the same, because the return mode shown changes from 1 to 4.
    OpenChange(4);
    EXPECT_TRUE(E()->EB_TS_BackAngle->isEnabled());

    // The 64-function variant hides the return and output controls; another family shows
    // them again.
    FamilyFlag40 = 1;
    OpenChange(4);
    for (QWidget* w : {static_cast<QWidget*>(E()->CB_TS_BackMode), static_cast<QWidget*>(E()->CHB_TS_BackModeKO),
                       static_cast<QWidget*>(E()->EB_TS_BackAngle), static_cast<QWidget*>(E()->P_OutputSettings)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(E()->CB_TS_Mode->count(), 2);
    pick(E()->CB_TS_Mode, 0);
    EXPECT_TRUE(E()->L_BackMode->isHidden());
    FamilyFlag40 = 0;
    OpenChange(4);
    for (QWidget* w : {static_cast<QWidget*>(E()->CB_TS_BackMode), static_cast<QWidget*>(E()->L_BackAngle),
                       static_cast<QWidget*>(E()->P_OutputSettings)})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(ClusterEditor, ClearAndToleranceColours)
{
    StoreCluster(8);
    OpenChange(8);
    E()->BN_Clear->click();
    EXPECT_EQ(E()->EB_TS_Counter->text(), "0");
    EXPECT_EQ(E()->EB_TS_CounterX->text(), "18");
    for (int mode : {2, 0, 1}) {
        SCOPED_TRACE(mode);
        // Choice 2 colours the tolerance fields yellow and the other two leave them white. The
        // colour is worked out at each opening, which is why the dialog is reopened after the
        // choice changes.
        Dlg_AdvancedOptions->RBG_ScanningMode->setItemIndex(mode);
        OpenChange(8);
        const TColor expected = mode == 2 ? clYellow : clWhite;
        EXPECT_EQ(E()->EB_TS_Tolerance->Color(), expected);
        EXPECT_EQ(E()->EB_TS_ToleranceX->Color(), expected);
        // Leaving either field colours both by the choice as it stands now.
        Dlg_AdvancedOptions->RBG_ScanningMode->setItemIndex(mode == 2 ? 0 : 2);
        emit E()->EB_TS_ToleranceX->exited();
        EXPECT_EQ(E()->EB_TS_Tolerance->Color(), mode == 2 ? clWhite : clYellow);
    }
}

TEST_F(ClusterEditor, MaximisedItShowsTheStatusInItsOwnBar)
{
    MaximiseAndExpectOwnBar(E());
    // A wider bar widens the text panels.
    const int before = E()->StatusBar1->Panel(0).Width;
    E()->StatusBar1->resize(E()->SavedStatusBarWidth + 100, 22);
    E()->StatusBar1Resize();
    // The first panel takes 30 of the 100 added pixels. The widths are reckoned from the saved
    // ones, not from the current ones, so repeated resizing does not add up.
    EXPECT_EQ(E()->StatusBar1->Panel(0).Width, E()->SavedPanelWidths[0] + 30);
    EXPECT_GE(E()->StatusBar1->Panel(0).Width, before);
    RestoreAndExpectProgramBar(E());
}

TEST_F(ClusterEditor, EscapeClosesNothingAndEnterPressesOk)
{
    StoreCluster(8);
    // ShowModal does the activation itself, so the buffer and the number are prepared by hand here
    // instead of through OpenChange, which would activate the dialog as well.
    for (int k = 0; k < 4; ++k) EditBuffer[k] = CurrentImage.Functions[8 + k];
    EditFunctionNumber = 8;
    EditorStoredFlag = 0;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        QTest::keyClick(E(), Qt::Key_Escape);
        stillOpen = E()->isVisible();
        E()->EB_TS_Tolerance->setFocus();
        // Return in a field presses the default button, BN_Close, so the dialog ends as accepted
        // and stores without asking.
        QTest::keyClick(E(), Qt::Key_Return);
    });
    EXPECT_EQ(E()->ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(prompts->shown.empty());
    EXPECT_EQ(EditorStoredFlag, 1);
    // The close box after a change asks, and Cancel keeps it open.
    prompts->Answer(MsgResult::Cancel);
    // Answers are used in order: Cancel meets the first close and keeps the dialog open, No meets
    // the second and closes it without storing. Without the second answer's close, ShowModal would
    // not return.
    prompts->Answer(MsgResult::No);
    int asked = 0;
    QTimer::singleShot(0, [&] {
        E()->EB_TS_ToolName->setText("Other");
        E()->close();
        asked = int(prompts->shown.size());
        stillOpen = E()->isVisible();
        E()->close();
    });
    EXPECT_EQ(E()->ShowModal(), QDialog::Rejected);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(prompts->shown.size(), 2u);
    EXPECT_STREQ(CurrentImage.Functions[8].ToolName, "Drill");
}

}  // namespace

namespace {

class ClusterFromSettings : public ClusterEditorFixture {
protected:
    static QString Cell(int row, int column)
    {
        const QTableWidgetItem* item = Dlg_Program->STG_FuncTab->item(row, column);
        // A cell that was never filled has no item, so it reads as empty text instead of following
        // a null pointer.
        return item ? item->text() : QString();
    }
};

// The editor opens with the cursor in its first field that takes typed text, the name, whether
// the base can be picked or not: what the user types is the name, and Enter stores it.
TEST_F(ClusterFromSettings, OpensWithTheCursorInTheName)
{
    Dlg_Program->FormActivate();
    QWidget* first = nullptr;
    const auto typeName = [&](const char* name) {
        // The name is captured by value because this step runs after typeName has returned. The
        // variable first lives in the test and may be captured by reference.
        QTimer::singleShot(0, [&first, name] {
            first = Dlg_PrgCluster->focusWidget();
            QTest::keyClicks(first, QString::fromLatin1(name));
            QTest::keyClick(first, Qt::Key_Return);
        });
    };
    // A new cluster bound to base 0 (function 0 is no cluster yet).
    typeName("Pair");
    // The click returns only after the editor has closed, so the typing has to be scheduled before
    // it. The checks below then see the stored result.
    Dlg_Program->BN_New_RL->click();
    EXPECT_EQ(first, E()->EB_TS_ToolName);
    EXPECT_STREQ(CurrentImage.Functions[0].ToolName, "Pair");
    // A new cluster that picks its base.
    typeName("Twin");
    Dlg_Program->BN_New_RL->click();
    EXPECT_EQ(first, E()->EB_TS_ToolName);
    // Pair now occupies functions 0 to 3, so the new cluster starts with the first free base, 4.
    EXPECT_EQ(EditFunctionNumber, 4);
    EXPECT_STREQ(CurrentImage.Functions[4].ToolName, "Twin");
    // A change of a cluster.
    Dlg_Program->STG_FuncTab->setCurrentCell(0, 0);
    typeName("Duo");
    Dlg_Program->BN_Change->click();
    EXPECT_EQ(first, E()->EB_TS_ToolName);
    // The typed letters replace Pair instead of being added to it, so the name must also be
    // selected when the editor opens.
    EXPECT_STREQ(CurrentImage.Functions[0].ToolName, "Duo");
}

TEST_F(ClusterFromSettings, NewRLOpensTheEditorAndTheStoredClusterShowsInTheList)
{
    // In hundredths of a degree, so the R row opens with 270.00 and the L row with -270.00, stored
    // as -27000 in record 2.
    CurrentImage.Header.DefaultAngle = 27000;
    Dlg_Program->FormActivate();
    ASSERT_TRUE(Dlg_Program->BN_New_RL->isEnabled());
    QString caption, shownAngleX;
    QTimer::singleShot(0, [&] {
        caption = E()->windowTitle();
        shownAngleX = E()->EB_TS_AngleX->text();
        E()->EB_TS_ToolName->setText(QStringLiteral("Pair"));
        E()->EB_TS_Tolerance->SetValue(2.5);
        E()->BN_Close->click();
    });
    Dlg_Program->BN_New_RL->click();
    EXPECT_EQ(caption, ToQString(DiskText(287, true)));
    EXPECT_EQ(shownAngleX, "-270.00");
    EXPECT_EQ(EditorStoredFlag, 1);
    EXPECT_EQ(EditFunctionNumber, 0);
    EXPECT_EQ(CurrentImage.Functions[1].Tolerance, 250);
    EXPECT_EQ(CurrentImage.Functions[2].TeachAngle, -27000);
    EXPECT_EQ(ActiveStatusBar, Dlg_Program->StatusBar1);
    ASSERT_EQ(Dlg_Program->STG_FuncTab->rowCount() >= 4, true);
    EXPECT_EQ(Cell(0, 0), "000 RL");
    EXPECT_EQ(Cell(2, 0), "002 L");
    EXPECT_EQ(Cell(1, 1), "Pair");
    EXPECT_EQ(Dlg_Program->STG_FuncTab->currentRow(), 0);

    // Change on the L row opens the whole cluster; OK stores it and the list follows.
    Dlg_Program->STG_FuncTab->setCurrentCell(2, 0);
    QTimer::singleShot(0, [&] {
        caption = E()->windowTitle();
        E()->EB_TS_ToolName->setText(QStringLiteral("Pair2"));
        // For a stored cluster the name is written back as edited only with this mark, which
        // setText has just cleared.
        E()->EB_TS_ToolName->setModified(true);
        E()->BN_Close->click();
    });
    Dlg_Program->BN_Change->click();
    EXPECT_EQ(caption, ToQString(DiskText(288, true)));
    EXPECT_EQ(EditFunctionNumber, 0);
    EXPECT_EQ(Cell(3, 1), "Pair2");
    EXPECT_STREQ(CurrentImage.Functions[3].ToolName, "Pair2");
    // Cancel stores nothing and leaves the list.
    QTimer::singleShot(0, [&] {
        E()->EB_TS_ToolName->setText(QStringLiteral("Gone"));
        E()->BN_Cancel->click();
    });
    Dlg_Program->BN_Change->click();
    // Change clears the stored mark before it opens the editor, so the 1 left by the previous OK
    // does not survive a Cancel.
    EXPECT_EQ(EditorStoredFlag, 0);
    EXPECT_EQ(Cell(3, 1), "Pair2");
}

}  // namespace
