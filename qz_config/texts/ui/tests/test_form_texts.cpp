// Form localisation and the form helpers, on small Qt forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "TextEdit.h"
#include "TextFixture.h"
#include "texts/ui/EditHundredths.h"
#include "texts/ui/EditRangeCheck.h"
#include "texts/ui/FormTexts.h"
#include "texts/ui/QtStatusPanels.h"
#include "texts/ui/TPanel.h"
#include "texts/ui/TRadioGroup.h"
#include "texts/ui/UDlg_StatusBox.h"

namespace {

// Gives the whole test run one QApplication, which must exist before a test creates its first
// widget.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv, so they must outlive this method; hence
        // the statics.
        static int argc = 1;
        static char name[] = "test_texts_ui";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // The box has no parent and survives the tests that show it. It has to go before the
        // application, as widgets may not outlive it.
        delete Dlg_StatusBox;
        Dlg_StatusBox = nullptr;
        delete app_;
    }

private:
    QApplication* app_ = nullptr;
};
// Registered during static initialisation, so that it is in place before the tests run; googletest
// owns and deletes the environment.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Language texts that name their own number: DISK_TXT n is "D&n", STAT_TXT n is "S~n".
class FormTexts : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        std::map<int, std::u16string> disk, stat;
        // The marks in the texts show which conversion was applied: "&" stays in captions but is
        // dropped from item texts, and "~" becomes a line break in hints.
        for (int n = 0; n <= 120; ++n) {
            disk[n] = Utf8ToUtf16(std::string("D&").append(std::to_string(n)));
            stat[n] = Utf8ToUtf16(std::string("S~").append(std::to_string(n)));
        }
        WriteSection("DISK_TXT", 50, disk);
        WriteSection("STAT_TXT", 120, stat);
    }
};

// Makes a control with the properties LocalizeForm reads. The hint may be a number or a string;
// without one the property is not set at all, which differs from an empty hint.
template <class T>
T* Tagged(QWidget* parent, const char* name, int tag, QVariant hint = QVariant())
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setProperty("tag", tag);
    if (hint.isValid()) w->setProperty("hint", hint);
    return w;
}

// Builds one form with a control for each case, nested ones included, and localises it twice to
// show that a second pass does no harm.
TEST_F(FormTexts, LocalizeFormSetsCaptionsByClassAndHintsOnEveryControl)
{
    QDialog form;
    form.setWindowTitle("Designed");
    // Would give "D&30" if the form were treated like its controls; the title must stay as
    // designed.
    form.setProperty("tag", 30);
    auto* button = Tagged<QPushButton>(&form, "BN_Ok", 4148);  // 0x1034: low 12 bits 52
    auto* label = Tagged<QLabel>(&form, "L_Mode", 52);
    // Tag 19 does not select a text, so the designed caption has to survive.
    auto* keep = Tagged<QLabel>(&form, "L_Keep", 19);
    keep->setText("designed");
    // Hints count from 100: 125 selects STAT_TXT 25, "S~25", which is shown as "S\n25".
    auto* panel = Tagged<TPanel>(&form, "P_Info", 53, 125);
    auto* tabs = new QTabWidget(&form);
    // Created without a parent because addTab takes the page over. Its caption goes to the tab,
    // not to the page widget.
    auto* page = Tagged<QWidget>(nullptr, "TS_Page", 54);
    tabs->addTab(page, "page");
    auto* group = Tagged<QGroupBox>(page, "GB_Box", 56);
    auto* radio = Tagged<QRadioButton>(group, "RB_One", 55);
    auto* radioGroup = Tagged<TRadioGroup>(&form, "RadioGroup1", 57);
    radioGroup->setItems({"a", "b"});
    auto* check = Tagged<QCheckBox>(&form, "CB_On", 65536 + 58);  // low 16 bits
    auto* edit = Tagged<QLineEdit>(&form, "EB_Value", 59, "130");
    edit->setText("12.5");
    // The number is read from the start of the string, past the leading space, and the words after
    // it are ignored: 101 gives text 1.
    auto* combo = Tagged<QComboBox>(&form, "CB_List", 60, " 101 first");
    // The value just below the first translated hint: 100 stays a number and yields no tool tip.
    auto* lowHint = Tagged<QLabel>(&form, "L_LowHint", 0, 100);
    auto* textHint = Tagged<QLabel>(&form, "L_TextHint", 0, "Press here");
    // A child of the form by ownership, but a window of its own, so the label inside it must be
    // left alone.
    auto* child = new QDialog(&form);
    auto* childLabel = Tagged<QLabel>(child, "L_Child", 61);

    LocalizeForm(&form);

    EXPECT_EQ(button->text(), "D&52");
    EXPECT_EQ(label->text(), "D&52");
    EXPECT_EQ(keep->text(), "designed");
    EXPECT_EQ(panel->text(), "D&53");
    EXPECT_EQ(panel->toolTip(), "S\n25");
    EXPECT_EQ(panel->property("hint").toString(), "S\n25");
    EXPECT_EQ(tabs->tabText(0), "D&54");
    EXPECT_EQ(radio->text(), "D&55");
    EXPECT_EQ(group->title(), "D&56");
    EXPECT_EQ(radioGroup->title(), "D&57");
    EXPECT_EQ(radioGroup->items(), QStringList({"a", "b"}));
    EXPECT_EQ(check->text(), "D&58");
    EXPECT_EQ(edit->text(), "12.5");  // no caption for edit fields, but the hint
    EXPECT_EQ(edit->toolTip(), "S\n30");
    EXPECT_EQ(combo->toolTip(), "S\n1");
    EXPECT_EQ(lowHint->property("hint").toInt(), 100);
    EXPECT_TRUE(lowHint->toolTip().isEmpty());
    EXPECT_EQ(textHint->property("hint").toString(), "Press here");
    EXPECT_EQ(form.windowTitle(), "Designed");  // the form itself is not touched
    EXPECT_EQ(childLabel->text(), "");          // nor a window of its own

    // Again: captions are set again, translated hints stay.
    label->setText("changed");
    // The panel's hint is now the text "S\n25" rather than a number, so this pass has to leave it
    // as it is.
    LocalizeForm(&form);
    EXPECT_EQ(label->text(), "D&52");
    EXPECT_EQ(panel->toolTip(), "S\n25");
}

TEST_F(FormTexts, UnreadableTextsShowTheNotFoundText)
{
    QDialog form;
    // Both numbers lie beyond the last text written by the fixture: 500 as a caption, and hint 700
    // as text 600.
    auto* label = Tagged<QLabel>(&form, "L_Far", 500, 700);
    LocalizeForm(&form);
    EXPECT_EQ(label->text(), "TXT$NOT$FOUND!");
    EXPECT_EQ(label->toolTip(), "TXT$NOT$FOUND!");
}

TEST_F(FormTexts, SetItemTextsReplacesExistingItemsOnly)
{
    QStringList three{"a", "b", "c"};
    // Four texts for three items: the surplus one is dropped and the list does not grow.
    SetItemTexts(three, 4, 20, 21, 22, 23);
    EXPECT_EQ(three, QStringList({"D20", "D21", "D22"}));

    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << "x";
    // The count says 12 but only ten numbers follow, so items 10 and 11 must keep their "x".
    SetItemTexts(twelve, 12, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39);
    EXPECT_EQ(twelve.mid(8), QStringList({"D38", "D39", "x", "x"}));

    QComboBox box;
    box.addItems({"a", "b"});
    SetItemTexts(&box, 1, 40);
    EXPECT_EQ(box.itemText(0), "D40");
    EXPECT_EQ(box.itemText(1), "b");

    TRadioGroup group;
    group.setItems({"English", "Deutsch"});
    group.setItemIndex(1);
    // Renaming the items must not disturb the choice, which is still item 1 afterwards.
    SetItemTexts(&group, 2, 41, 42);
    EXPECT_EQ(group.items(), QStringList({"D41", "D42"}));
    EXPECT_EQ(group.itemIndex(), 1);
}

// A field that records each range check by its name. Q_OBJECT in a source file needs the moc
// include at the end of this file.
class RangeField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::vector<std::string>* log = nullptr;
    // Invokable, so that it can be called by name through the meta-object, without the caller
    // knowing this class.
    Q_INVOKABLE void CheckRange() { log->push_back(objectName().toStdString()); }
};

TEST_F(FormTexts, CheckEditRangesReachesEveryRangeFieldInOrder)
{
    QDialog form;
    std::vector<std::string> log;
    auto* a = new RangeField(&form);
    a->setObjectName("EB_A");
    auto* box = new QGroupBox(&form);
    // Sits inside the group box, so the search has to go below the form's direct children and
    // still keep the order A, B, C.
    auto* b = new RangeField(box);
    b->setObjectName("EB_B");
    new QLineEdit(&form);  // no range check
    auto* c = new RangeField(&form);
    c->setObjectName("EB_C");
    for (auto* f : {a, b, c}) f->log = &log;
    CheckEditRanges(&form);
    // The second variant must visit the same fields, hence the sequence appears twice in the log.
    CheckEditRangesWord(&form);
    EXPECT_EQ(log, std::vector<std::string>({"EB_A", "EB_B", "EB_C", "EB_A", "EB_B", "EB_C"}));
}

TEST_F(FormTexts, CheckEditRangesClampsTheNumericEditFields)
{
    QDialog form;
    auto* low = new TExtendEdit(&form);
    auto* high = new TExtendEdit(&form);
    auto* free = new TExtendEdit(&form);
    for (auto* e : {low, high, free}) {
        e->SetEditStyle(esFloat);
        e->SetDecimalPlaces(2);
        e->SetRangeMinValue(0);
        e->SetRangeMaxValue(10);
        e->SetRangeEnforce(true);
    }
    // Has the same range as the others but does not enforce it, so 99 passes unchanged while -3
    // becomes 0 and 12.5 becomes 10.
    free->SetRangeEnforce(false);
    low->SetValue(-3);
    high->SetValue(12.5);
    free->SetValue(99);
    CheckEditRanges(&form);
    EXPECT_EQ(low->GetValue(), 0.0);
    EXPECT_EQ(high->GetValue(), 10.0);
    EXPECT_EQ(free->GetValue(), 99.0);
}

TEST_F(FormTexts, SetEditHundredthsShowsTheValueAsFloat)
{
    TExtendEdit edit;
    edit.SetDecimalPlaces(3);
    // -12345 hundredths are -123.45. The call switches the style to float but keeps the three
    // decimal places set before.
    SetEditHundredths(-12345, &edit);
    EXPECT_EQ(edit.EditStyle(), esFloat);
    EXPECT_EQ(edit.DecimalPlaces(), 3);
    EXPECT_EQ(edit.GetValue(), -123.45);
    // 0.29 * 100 is slightly below 29 in binary floating point, so reading back by truncation
    // would give 28.
    SetEditHundredths(29, &edit);
    EXPECT_EQ(DoubleToHundredths(edit.GetValue()), 29);  // shown and read back unchanged
}

TEST_F(FormTexts, ClearGridSelectionLeavesNoCellSelected)
{
    QTableWidget grid(4, 4);
    grid.setCurrentCell(1, 1);
    grid.setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 2), true);
    // Makes sure that something is selected first, or the check after clearing would prove
    // nothing. The grid has no items, so the selection shows in the indexes.
    ASSERT_FALSE(grid.selectedItems().isEmpty() && grid.selectionModel()->selectedIndexes().isEmpty());
    ClearGridSelection(&grid);
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());
    // The current cell has to be cleared as well, not only the selection.
    EXPECT_FALSE(grid.currentIndex().isValid());
}

TEST_F(FormTexts, StatusBoxShowsWithoutWaitingAndHides)
{
    // Returns while the box is still open; a modal exec would block the test here.
    ShowStatusBox(u"Printing", u"Please wait");
    ASSERT_NE(Dlg_StatusBox, nullptr);
    EXPECT_TRUE(Dlg_StatusBox->isVisible());
    EXPECT_FALSE(Dlg_StatusBox->isModal());
    EXPECT_EQ(Dlg_StatusBox->windowTitle(), "Printing");
    EXPECT_EQ(Dlg_StatusBox->Label1->text(), "Please wait");
    EXPECT_EQ(Dlg_StatusBox->Label1->objectName(), "Label1");
    HideStatusBox();
    EXPECT_FALSE(Dlg_StatusBox->isVisible());
}

// Takes the widths at one bar size and checks how a wider bar shares out the gain.
TEST_F(FormTexts, StatusBarPanelsFollowTheBarsGrowth)
{
    QStatusBar bar;
    std::vector<QWidget*> panels;
    const int designed[9] = {200, 40, 40, 150, 60, 60, 16, 16, 16};
    for (int w : designed) {
        auto* panel = new QLabel(&bar);
        panel->setFixedWidth(w);
        bar.addWidget(panel);
        panels.push_back(panel);
    }
    bar.resize(800, 20);
    // Works on the same widgets, so the new widths can be read from the panels directly.
    QtStatusPanels view(&bar, panels);
    StatusPanelWidths saved{};
    int32_t savedWidth = 0;
    SaveStatusPanelWidths(view, saved, savedWidth);
    EXPECT_EQ(savedWidth, 800);
    bar.resize(900, 20);
    // The bar gained 100 pixels: the panels get 30, 8, 8, 30, 12 and 12 of them, and the last
    // three stay at 16.
    ResizeStatusPanels(view, saved, savedWidth);
    std::vector<int> now;
    // setFixedWidth sets the minimum width too, so this is the assigned width even though the bar
    // was never shown or laid out.
    for (auto* p : panels) now.push_back(p->minimumWidth());
    EXPECT_EQ(now, std::vector<int>({230, 48, 48, 180, 72, 72, 16, 16, 16}));
}

}  // namespace

#include "test_form_texts.moc"
