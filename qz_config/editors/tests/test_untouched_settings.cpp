// A configuration read from the simulated device and left as it is: closing the settings dialog,
// paging through it, opening and closing the advanced options and saving ask nothing and send
// nothing to the device, for every device the simulator plays, after its factory defaults too,
// and for a device that holds values outside the ranges of the dialog's fields.
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "MainFixture.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "editors/UDlg_AdvancedOptions.h"
#include "editors/UDlg_Program.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "main/MainState.h"
#include "main/PrgFrm_Main.h"
#include "main/UDlg_SrcAuswahl.h"
#include "main/UFrm_Message.h"
#include "system/SystemService.h"
#include "texts/DatenPfad.h"
#include "texts/Texts.h"

namespace {

struct DeviceCase {
    const char* name;
    const char* profile;
    // Device parameters set over the profile's (id, value).
    std::vector<std::pair<uint16_t, int32_t>> parameters;
};

std::string CaseName(const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; }
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class UntouchedSettings : public MainFixture, public ::testing::WithParamInterface<DeviceCase> {
protected:
    qzsim::DeviceProfile Profile() override
    {
        qzsim::DeviceProfile p = qzsim::MakeProfile(GetParam().profile);
        for (const auto& [id, value] : GetParam().parameters) p.parameters[id] = value;
        return p;
    }

    void SetUp() override
    {
        MainFixture::SetUp();
        model->Locked([](qzsim::DeviceModel& m) {
            m.Extension<qzsim::SystemService>()->options().restartAway = std::chrono::milliseconds(200);
            return 0;
        });
        // The support mode's second level: the custom settings page is there too.
        MainFlags.ServiceLevel = 2;
        Dlg_Program->ApplyServiceLevel(2);
        GoOnline();
        StatusRound();
    }

    // The command bytes of the requests the device received other than status requests, since
    // the last ClearReceived.
    std::string RequestsBesidesStatus()
    {
        std::string out;
        for (uint8_t c : ReceivedCommands())
            if (c != 0x21) out += QString::asprintf("%02X ", c).toStdString();
        return out;
    }

    // The user's run through the dialog once it shows: every page in turn and back to the first,
    // the advanced options opened and closed, Save, then Close.
    void LeaveTheDialogUntouched()
    {
        ClearReceived();
        QTabWidget* pages = Dlg_Program->PGC_Settings;
        QTabBar* bar = pages->tabBar();
        std::vector<int> order;
        for (int i = 1; i < pages->count(); ++i) order.push_back(i);
        order.push_back(PAGE_TOOL_SETTINGS);
        for (int i : order) {
            if (!pages->isTabVisible(i)) continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            EXPECT_EQ(pages->currentIndex(), i);
            if (i == PAGE_GLOBAL_SETTINGS) {
                QTimer::singleShot(0, [] { QTest::mouseClick(Dlg_AdvancedOptions->BN_Close, Qt::LeftButton); });
                QTest::mouseClick(Dlg_Program->BN_GS_AdvancedSettings, Qt::LeftButton);
                EXPECT_FALSE(Dlg_AdvancedOptions->isVisible());
            }
        }
        QTest::mouseClick(Dlg_Program->BN_Save, Qt::LeftButton);
        QTest::mouseClick(Dlg_Program->BN_Close, Qt::LeftButton);
        if (Dlg_Program->isVisible()) {
            // Asked after all: dropped, so that the dialog ends.
            prompts->Answer(MsgResult::No);
            Dlg_Program->done(1);
        }
        sent = RequestsBesidesStatus();
    }

    // Opens the configuration from the device as the user does and runs through the dialog.
    void ReadAndLeaveUntouched()
    {
        prompts->Clear();
        WaitReport(300);
        Tick();
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !Dlg_Program->isVisible()) return;
            ran = true;
            poll.stop();
            LeaveTheDialogUntouched();
        });
        poll.start();
        QTimer::singleShot(0, [] { Dlg_SrcAuswahl->BN_QZ_Talvo->click(); });
        Frm_Main->Open1Click();
        poll.stop();
        for (const auto& shown : prompts->shown) ADD_FAILURE() << "asked: " << ToUtf8(shown.text);
        ASSERT_TRUE(ran);
        ASSERT_EQ(CurrentDataPath.SourceKind, SOURCE_DEVICE);
        EXPECT_EQ(sent, "") << "requests were sent";
    }

    // Factory defaults from the menu, through the device's restart; false where the program
    // offers none for the device.
    bool FactoryDefaults()
    {
        if (!Frm_Main->M_FactoryDefaults->isEnabled()) return false;
        prompts->Answer(MsgResult::Yes);
        EXPECT_TRUE(RunWithTimer(Frm_Main->M_FactoryDefaults));
        for (int i = 0; i < 400 && !LinkState.DeviceOnline; ++i) {
            Tick();
            HidWaitForActivity(20);
        }
        EXPECT_EQ(LinkState.DeviceOnline, 1);
        StatusRound();
        return true;
    }

    std::string sent;

    static std::string ToUtf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
};

TEST_P(UntouchedSettings, AskNothingAndSendNothing)
{
    {
        SCOPED_TRACE("as the device holds it");
        ReadAndLeaveUntouched();
    }
    // The program offers factory defaults only to a device with a parameter version.
    if (!FactoryDefaults()) return;
    {
        SCOPED_TRACE("after factory defaults");
        ReadAndLeaveUntouched();
    }
}

// Every profile whose configuration can be read (the family 0x30 device's cannot), and a device
// whose settings hold values its dialog's fields do not offer.
INSTANTIATE_TEST_SUITE_P(
    Devices, UntouchedSettings,
    ::testing::Values(DeviceCase{"standard", "standard", {}}, DeviceCase{"small", "small", {}},
                      DeviceCase{"fewmodes", "fewmodes", {}}, DeviceCase{"profinet", "profinet", {}},
                      DeviceCase{"old", "old", {}}, DeviceCase{"demo", "demo", {}},
                      DeviceCase{"profibus", "profibus", {}}, DeviceCase{"devicenet", "devicenet", {}},
                      // Tolerances 0, outputs time 0, input codes 0, power-on move 3, a Profibus
                      // address of 200, a minimum teach position of -5.00, the tool change time
                      // 5000.
                      DeviceCase{"out_of_range",
                                 "standard",
                                 {{5, 0},
                                  {68, 0},
                                  {53, 0},
                                  {55, 0},
                                  {86, 0},
                                  {87, 0},
                                  {88, 0},
                                  {89, 0},
                                  {12, 3},
                                  {35, 200},
                                  {90, -500},
                                  {19, 5000}}},
                      DeviceCase{"out_of_range_small", "small", {{5, 0}, {68, 0}, {53, 0}, {55, 0}, {12, 3}}}),
    CaseName);

}  // namespace
