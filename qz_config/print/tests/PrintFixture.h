#pragma once
// The print-out's tests: a printer stand-in that records what is drawn where (and can fail at
// a chosen call), and the settings dialogs with the print-out's services replaced.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "ProgramFixture.h"
#include "print/ConfigurationReport.h"
#include "print/PrintConfiguration.h"
#include "print/PrintTarget.h"
#include "texts/KonfigCfg.h"
#include "texts/ui/UDlg_StatusBox.h"

// Readable QStrings in test messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A label as the report prints it: the text with one ":" after it.
inline QString Labeled(const QString& text) { return text.endsWith(u':') ? text : text + u':'; }

// A printer with fixed measures: every text h units high, every character w units wide.
class RecordingTarget : public TPrintTarget {
public:
    struct Drawn {
        int x;
        int y;
        QString text;
    };
    struct Document {
        QPageLayout::Orientation orientation;
        QString title;
        double pointSize;
        bool statusBoxShown;  // the status box was on screen when the document began
        int longOperation;    // the long-operation flag then
        bool ended = false;
        std::vector<std::vector<Drawn>> pages;
    };

    bool hasPrinter = true;
    int h = 10;
    int w = 6;
    int h8 = 10;  // h and w at 8 points and more
    int w8 = 6;
    int portraitHeight = 1000;
    int landscapeHeight = 700;
    int landscapeWidth = 2000;
    int failAtText = -1;  // the TextOut call (counted from 0) that throws
    std::vector<Document> documents;
    bool finished = false;

    bool HasSelectedPrinter() override { return hasPrinter; }
    void SetOrientation(QPageLayout::Orientation o) override { orientation_ = o; }
    int PageHeight() override { return orientation_ == QPageLayout::Portrait ? portraitHeight : landscapeHeight; }
    int PageWidth() override { return orientation_ == QPageLayout::Portrait ? 700 : landscapeWidth; }
    void SetJobTitle(const QString& title) override { title_ = title; }
    void SetFont(const QFont& font) override
    {
        EXPECT_TRUE(font.fixedPitch());
        EXPECT_EQ(font.family(), QStringLiteral("Courier new"));
        pointSize_ = font.pointSizeF();
        // 8 points and more measure h8 and w8; a smaller font measures less in proportion.
        const double scale = std::min(1.0, pointSize_ / 8);
        h = int(std::lround(h8 * scale));
        w = int(std::lround(w8 * scale));
    }
    int TextHeight(const QString&) override { return h; }
    int TextWidth(const QString& text) override { return w * int(text.size()); }
    void BeginDoc() override
    {
        if (!documents.empty()) {
            EXPECT_TRUE(documents.back().ended) << "a document begins while one is open";
        }
        documents.push_back({orientation_,
                             title_,
                             pointSize_,
                             Dlg_StatusBox && Dlg_StatusBox->isVisible(),
                             LongOperationActive,
                             false,
                             {{}}});
    }
    void TextOut(int x, int y, const QString& text) override
    {
        if (texts_++ == failAtText) throw TPrintFailure(202, "stand-in failure");
        ASSERT_FALSE(documents.empty() || documents.back().ended) << "text outside a document";
        documents.back().pages.back().push_back({x, y, text});
    }
    void NewPage() override { documents.back().pages.emplace_back(); }
    void EndDoc() override { documents.back().ended = true; }
    void Finish() override { finished = true; }

private:
    QPageLayout::Orientation orientation_ = QPageLayout::Landscape;
    QString title_;
    double pointSize_ = 0;
    int texts_ = 0;
};

class PrintFixture : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        savedServices = PrintServices;
        PrintServices.Sleep = [this](int ms) {
            waits.push_back(ms);
            boxShownWhileWaiting = Dlg_StatusBox && Dlg_StatusBox->isVisible();
            flagWhileWaiting = LongOperationActive;
        };
        PrintServices.Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6)); };
        FunctionRows.clear();
    }
    void TearDown() override
    {
        PrintServices = savedServices;
        FunctionRows.clear();
        ProgramFixture::TearDown();
    }

    // What the Print button does before the print-out: the dialog's settings into PrintImage.
    void TakeForm()
    {
        PrintImage = CurrentImage;
        CopyFormToImage(program.get(), &PrintImage);
    }

    // `count` rows numbered from 1 in the function list.
    void FillRows(int count)
    {
        FunctionRows.clear();
        for (int i = 1; i <= count; ++i) {
            auto row = std::make_unique<FunctionRow>();
            (*row)[0] = QString::number(i).toStdU16String();
            (*row)[1] = u"Tool";
            FunctionRows.push_back(std::move(row));
        }
    }

    TPrintServices savedServices;
    std::vector<int> waits;
    bool boxShownWhileWaiting = false;
    int flagWhileWaiting = -1;
};
