// The comments: their order on the time line, what the view is asked to
// draw, finding an overlapped one, the block written out by hand, the
// editor form driven by the user, and the exports of the built module.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColorDialog>
#include <QImage>
#include <QLibrary>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "algoparms.h"
#include "algoprmsform.h"
#include "blockbytes.h"
#include "bytestream.h"
#include "fakemusicform.h"
#include "kvalgoform.h"
#include "kvtestpaths.h"
#include "qtenvironment.h"
#include "scriptedsink.h"

using namespace kvcomments;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_comments", true));

using namespace kvblock;

// A view that records the labels it is asked to draw.
class LabelView : public FakeMusicForm {
public:
    // Painter draws on Canvas from construction onward, so the fills that a comment requests can
    // be read back pixel by pixel.
    LabelView() : Canvas(100, 20, QImage::Format_RGB32), Painter(&Canvas) {}
    // A 100-pixel row at 10 ticks a pixel spans 1000 ticks, and all drawing goes through Painter.
    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = &Painter;
        info.Width = 100;
        info.TicksPerPixel = 10;
    }
    // Only the text is kept, in the order the labels are drawn.
    void DrawEventText(const QRect&, const QString& text, int, int) override { Labels << text; }
    // As the view draws a block: its span filled with the brush in force,
    // then the picture at its start.
    void DrawEventBlock(const QRect& row, const TMEvent* e, int from, int to) override
    {
        // A block is drawn as an image with no picture, so only its span is filled.
        DrawEventImage(row, e, nullptr, false, from, to);
    }
    void DrawEventImage(const QRect& row, const TMEvent*, const QImage* picture, bool, int from, int to) override
    {
        // Ticks become pixels at 10 a pixel with the end excluded: a comment from 0 to 480 fills
        // columns 0 to 47.
        const QRect span(QPoint(from / 10, row.top()), QPoint(to / 10 - 1, row.bottom()));
        Painter.fillRect(span, Painter.brush());
        if (picture && !picture->isNull())
            Painter.drawImage(span.topLeft(), *picture);
    }
    QStringList Labels;
    // Canvas is declared before Painter, so it exists when the painter opens on it and is
    // destroyed after it.
    QImage Canvas;
    QPainter Painter;
};

// Fixture that routes the plugin's messages and dialogs to a scripted sink and builds a fresh
// comments object for each test.
class Comments : public ::testing::Test {
protected:
    void SetUp() override
    {
        Before = kvSetMessageSink(&Sink);
        Algo = std::make_unique<TAlgoParms>(nullptr, kcMts, kCommentsFlags);
    }
    void TearDown() override
    {
        // The object is destroyed before the earlier sink is restored, so anything said during its
        // destruction still reaches Sink.
        Algo.reset();
        kvSetMessageSink(Before);
    }
    // A new comment, its editor closed at once with its name set.
    TMEvent* Add(int time, int duration, const QString& name)
    {
        // The script runs when the new comment's editor opens through the sink; name is captured
        // by value because the script outlives this call.
        Sink.Script = [name](QDialog* d) {
            auto* form = qobject_cast<TAlgoParmsForm*>(d);
            ASSERT_TRUE(form);
            form->Name->selectAll();
            QTest::keyClicks(form->Name, name);
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
        };
        return Algo->NewTMEvent(time, duration);
    }
    // The labels drawn for from..to in a fresh view, in drawing order.
    QStringList Shown(int from, int to)
    {
        LabelView view;
        QRect row(0, 0, 100, 20);
        Algo->Display(view, TDataDisplayInfo{}, row, from, to);
        return view.Labels;
    }

    ScriptedSink Sink;
    KVMessageSink* Before = nullptr;
    std::unique_ptr<TAlgoParms> Algo;
};

TEST_F(Comments, CommentsStayInTimeOrderWhateverOrderTheyAreMadeIn)
{
    Add(1920, 480, QStringLiteral("late"));
    Add(0, 480, QStringLiteral("early"));
    // "late", at 1920, lies outside 0..960, so only "early" is drawn.
    EXPECT_EQ(Shown(0, 960), QStringList{QStringLiteral("early")});
    EXPECT_EQ(Shown(0, 3840), (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    // Moving the first behind the second re-sorts; a longer one overlaps freely.
    Algo->SetTMEPropertyValue(Algo->SectionAt(0), QStringLiteral("Time"), 3000);
    // After the move, index 0 is "late", so the duration of 5000 lands on it and it now overlaps
    // "early" at 3000.
    Algo->SetTMEPropertyValue(Algo->SectionAt(0), QStringLiteral("Duration"), 5000);
    EXPECT_EQ(Shown(0, 8000), (QStringList{QStringLiteral("late"), QStringLiteral("early")}));
    EXPECT_EQ(Algo->SectionAt(0)->Duration, 5000);
    // Deleting forgets the comment the editor last showed; a stranger is left alone.
    TComment stranger;
    Algo->DeleteTMEvent(&stranger);
    EXPECT_EQ(Algo->SectionCount(), 2);
    // The editor last showed "early", the comment made last, so that is the one deleted.
    Algo->DeleteTMEvent(Algo->GetCurrentComment());
    EXPECT_EQ(Algo->GetCurrentComment(), nullptr);
    EXPECT_EQ(Shown(0, 8000), QStringList{QStringLiteral("late")});
}

TEST_F(Comments, ACommentShowsInItsOwnColourOverTheRow)
{
    Add(0, 480, QStringLiteral("blue"));
    Algo->SectionAt(0)->Color = 0xFF0000;  // blue, red in the low byte
    LabelView view;
    view.Canvas.fill(Qt::yellow);
    QRect row(0, 0, 100, 20);
    Algo->Display(view, TDataDisplayInfo{}, row, 0, 960);
    // 480 ticks fill columns 0 to 47, so column 40 is blue and column 60 keeps the yellow fill.
    EXPECT_EQ(view.Canvas.pixelColor(40, 10), QColor(Qt::blue));
    EXPECT_EQ(view.Canvas.pixelColor(60, 10), QColor(Qt::yellow));
    EXPECT_EQ(view.Painter.compositionMode(), QPainter::CompositionMode_SourceOver);
}

TEST_F(Comments, FindingATimeAnswersTheFirstCoveringCommentAndIgnoresLooping)
{
    Add(0, 960, QStringLiteral("long"));
    Add(480, 960, QStringLiteral("later"));
    struct Case {
        int time;
        const char* name;
    };
    // "long" covers 0 to 959 and "later" covers 480 to 1439. At 500 both cover it and the earlier
    // one is answered; 960 is past the end of "long"; 1440 and 2880 lie past both, and 2880 is not
    // wrapped back even though true is passed.
    for (const Case& c : {Case{0, "long"}, Case{500, "long"}, Case{960, "later"}, Case{1439, "later"},
                          Case{1440, nullptr}, Case{2880, nullptr}}) {
        const auto* found = static_cast<const TComment*>(Algo->FindTMEvent(c.time, true));
        if (!c.name)
            EXPECT_EQ(found, nullptr) << c.time;
        else
            EXPECT_EQ(found ? found->Name : QString(), QLatin1String(c.name)) << c.time;
    }
}

TEST_F(Comments, TheEditorWritesNameAndTextBackAndTheColourAtOnce)
{
    // One script answers both dialogs: the colour dialog the panel opens, and the editor itself.
    Sink.Script = [this](QDialog* d) {
        // The colour dialog, confirmed with red.
        if (auto* colours = qobject_cast<QColorDialog*>(d)) {
            colours->setCurrentColor(QColor(255, 0, 0));
            // Leaving the dialog accepted with red chosen stands for the user confirming red.
            colours->setResult(QDialog::Accepted);
            return;
        }
        auto* form = qobject_cast<TAlgoParmsForm*>(d);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Comment"));
        EXPECT_EQ(form->size(), QSize(294, 289));
        EXPECT_EQ(form->minimumSize(), QSize(280, 242));
        EXPECT_EQ(form->Name->text(), QStringLiteral("Comment"));
        // The typed text is appended to the default name, giving "Comment A".
        QTest::keyClicks(form->Name, QStringLiteral(" A"));
        form->Memo->setFocus();
        QTest::keyClicks(form->Memo, QStringLiteral("one"));
        QTest::keyClick(form->Memo, Qt::Key_Return);
        QTest::keyClicks(form->Memo, QStringLiteral("two"));
        // The click opens the colour dialog, which this same script answers; red is stored at once
        // as 0x0000FF.
        QTest::mouseClick(form->ColorPanel, Qt::LeftButton);
        EXPECT_EQ(Algo->GetCurrentComment()->Color, 0x0000FF);
        EXPECT_EQ(Algo->GetCurrentComment()->Name, QStringLiteral("Comment"));  // not yet
        QMenuBar* bar = form->findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        for (QAction* action : bar->actions())
            if (action->text() == QStringLiteral("About"))
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
        // Closing the form is what writes the name and the text back.
        form->close();
    };
    auto* comment = static_cast<TComment*>(Algo->NewTMEvent(0, 480));
    EXPECT_EQ(comment->Name, QStringLiteral("Comment A"));
    EXPECT_EQ(comment->Text, QStringLiteral("one\ntwo"));
    EXPECT_EQ(comment->Color, 0x0000FF);
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Comments v1.2")});
}

TEST_F(Comments, TheBlockIsWrittenFieldByFieldAndAReadReplacesTheComments)
{
    Add(0, 480, QString());
    // Typing an empty name leaves the default in place, so the name is cleared here.
    Algo->SectionAt(0)->Name.clear();
    Add(960, 240, QStringLiteral("B"));
    Algo->SectionAt(1)->Text = QStringLiteral("x\r\ny");
    Algo->SectionAt(1)->Color = 0x00FF00;
    // The block holds version 400 and the count, then each comment's time, duration, name, text
    // and colour. An empty string is written as a length of 1 followed by one zero byte.
    const QByteArray expected = i32(400) + i32(2) + i32(0) + i32(480) + i32(1) + QByteArray(1, '\0') + i32(1) +
                                QByteArray(1, '\0') + i32(0xFFFFFF) + i32(960) + i32(240) + text("B") + text("x\r\ny") +
                                i32(0x00FF00);
    EXPECT_EQ(blockOf(*Algo), expected);

    // Reading replaces the comments: empty strings come back empty, "\r\n" is kept, and writing
    // again gives the same bytes.
    load(*Algo, expected);
    ASSERT_EQ(Algo->SectionCount(), 2);
    EXPECT_EQ(Algo->SectionAt(0)->Name, QString());
    EXPECT_EQ(Algo->SectionAt(0)->Text, QString());
    EXPECT_EQ(Algo->SectionAt(1)->Text, QStringLiteral("x\r\ny"));
    EXPECT_EQ(blockOf(*Algo), expected);

    // A clone writes the same block.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(blockOf(*copy), expected);
}

TEST_F(Comments, AnotherVersionOrADamagedBlockChangesNothing)
{
    Add(0, 480, QStringLiteral("kept"));
    // A block with one comment: version 400, count 1, time 0, duration 10, a name, a text and a
    // colour.
    const QByteArray good = i32(400) + i32(1) + i32(0) + i32(10) + text("N") + text("T") + i32(0);
    // None of these blocks changes the comment that is already there.
    expectBlocksChangeNothing(*Algo, {
        {"version 401", i32(401) + good.mid(4), false},
        {"count past the end", good.left(4) + i32(3) + good.mid(8), true},
        {"text length past the end", good.left(22) + i32(400) + good.mid(26), true},
        {"cut before the colour", good.left(good.size() - 1), true},
    });
}

// Loads the built plugin and calls its exports. Index 0 answers the id, flags, name and menu, and
// index 1 answers 0 and an empty name.
TEST(CommentsModule, TheModuleAnswersItsIdForIndexZeroOnly)
{
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Plugins/Comments.so"));
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    using TID = int (*)(int);
    using TText = const char* (*)(int);
    auto id = reinterpret_cast<TID>(module.resolve("GetUniqueID"));
    auto flags = reinterpret_cast<TID>(module.resolve("GetObjectFlags"));
    auto names = reinterpret_cast<TText>(module.resolve("EnumAlgorithms"));
    auto menu = reinterpret_cast<TText>(module.resolve("AssignMenu"));
    ASSERT_TRUE(id && flags && names && menu && module.resolve("CreateAlgorithm") && module.resolve("ShowHelp"));
    EXPECT_EQ(id(0), 0x73744D63);
    EXPECT_EQ(id(1), 0);
    EXPECT_EQ(flags(0), 0x001F0020);
    EXPECT_STREQ(names(0), "Comments");
    EXPECT_STREQ(menu(0), "Misc");
    EXPECT_STREQ(names(1), "");
}

}  // namespace
