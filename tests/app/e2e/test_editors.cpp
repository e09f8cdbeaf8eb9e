// Event editors in the program, by the user's path: algorithms put in from
// the palette, their editors opened by drawing an event or by a right click
// on it in the time line. Opening an editor changes neither the event nor
// the composition's changed mark; a modeless editor follows the tree while
// it is open; every editor opens wholly on the screen.
#include "programfixture.h"

#include "blockbytes.h"
#include "datarange.h"
#include "palette.h"
#include "runtime/forms/rangemouse.h"

#include <QMenu>
#include <QTableWidget>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <map>

namespace {

constexpr int kFixedVoicing = 0x63567846;  // "FxVc"
constexpr int kArpeggio = 0x31707261;      // "arp1"
constexpr int kRhythmMaker = 0x306D7244;   // "Drm0"
constexpr int kRhythm = 0x6D796852;        // "Rhym"
constexpr int kFreeMeter = 0x30746D46;     // "Fmt0"
constexpr int kMeter = 0x6372744D;         // "Mtrc"

class EventEditors : public LostWork {
protected:
    // The algorithm put in before the clicked track from its palette button;
    // its parameter object.
    TAbstrParameters* InsertFromPalette(int uniqueID, const char* before = "Track 1")
    {
        ClickRow(before);
        auto* palette = Form->findChild<TAlgorithmPalette*>();
        QToolButton* button = palette ? palette->ButtonOf(uniqueID) : nullptr;
        if (!button) {
            ADD_FAILURE() << "no palette button for " << std::hex << uniqueID;
            return nullptr;
        }
        palette->setCurrentIndex(palette->TabOf(button));
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != Form.get() && window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();  // an object editor opened on the new algorithm
        TAbstrMusicObject* selected = View->GetSelectedObject();
        TAbstrParameters* parms = selected ? selected->GetParameters() : nullptr;
        EXPECT_TRUE(parms && parms->GetParmTypeID() == uniqueID);
        return parms;
    }
    void Mouse(const QString& row, QEvent::Type type, int time, Qt::MouseButton button = Qt::LeftButton)
    {
        QTreeWidgetItem* item = RowNamed(row);
        ASSERT_NE(item, nullptr) << row.toStdString();
        MouseOnRow(item, type, TimeLineX(time), button);
    }
    // A press, a drag and a release on the row: a new event there.
    void Draw(const QString& row, int from, int to)
    {
        Mouse(row, QEvent::MouseButtonPress, from);
        for (int t = from + 120; t <= to; t += 120)
            Mouse(row, QEvent::MouseMove, t);
        Mouse(row, QEvent::MouseButtonRelease, to);
    }
    // A click on the row to select it, then a right click on the event at
    // `time`: its editor.
    void OpenEditorAt(const QString& row, int time)
    {
        ClickRow(RowNamed(row));
        Mouse(row, QEvent::MouseButtonPress, time, Qt::RightButton);
        Mouse(row, QEvent::MouseButtonRelease, time, Qt::RightButton);
        QCoreApplication::processEvents();
    }
    // A modal editor shown and closed with its button of that name.
    static std::function<int(QDialog*)> CloseWith(const char* button, QStringList* titles)
    {
        return [button, titles](QDialog* dialog) {
            titles->append(dialog->windowTitle());
            dialog->show();
            QTest::qWaitForWindowExposed(dialog);
            if (auto* ok = dialog->findChild<QPushButton*>(QLatin1String(button)))
                QTest::mouseClick(ok, Qt::LeftButton);
            dialog->hide();
            return dialog->result();
        };
    }
};

// The Fixed Voicing's editor stays open while the user puts a track in,
// renames one and deletes one: its list names the tracks as they are.
TEST_F(EventEditors, TheVoicingEditorListsTheTracksAsTheyAreWhileItIsOpen)
{
    TAbstrParameters* voicing = InsertFromPalette(kFixedVoicing);
    ASSERT_NE(voicing, nullptr);
    Draw(QStringLiteral("Fixed Voicing"), 0, 960);
    QListWidget* list = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == QLatin1String("Voicing"))
            list = window->findChild<QListWidget*>(QStringLiteral("TracksList"));
    ASSERT_NE(list, nullptr) << "the editor opens on the new voicing";
    auto names = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text().simplified().section(QLatin1Char(' '), 1);
        return out;
    };
    const QStringList eight{"Track 1", "Track 2", "Track 3", "Track 4",
                            "Track 5", "Track 6", "Track 7", "Track 8"};
    ASSERT_EQ(names(), eight);

    // The view's command, the editor staying open beside the view.
    ClickRow("Track 3");
    Sink.OnModal = ChooseKind(QStringLiteral("Track"));
    ViewCommand("Insert Component...")->trigger();
    QCoreApplication::processEvents();
    Sink.OnModal = nullptr;
    EXPECT_EQ(names(), (QStringList{"Track 1", "Track 2", "Track", "Track 3", "Track 4", "Track 5", "Track 6",
                                    "Track 7", "Track 8"}));

    RenameRow("Track 4", "Bass");
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Track 1", "Track 2", "Track", "Track 3", "Bass", "Track 5", "Track 6",
                                    "Track 7", "Track 8"}));

    ClickRow("Track 1");
    Sink.Answer = 0;  // "OK"
    ViewCommand("Delete")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(),
              (QStringList{"Track 2", "Track", "Track 3", "Bass", "Track 5", "Track 6", "Track 7", "Track 8"}));
}

// A stored arpeggio span wider, a percussion pattern taller and a rhythm
// longer than their editors' bars reach, opened and closed with their "OK"
// unchanged: the blocks stay byte for byte and the composition is not
// marked changed.
TEST_F(EventEditors, OpeningAnEditorChangesNeitherTheEventNorTheMark)
{
    using kvblock::i16;
    using kvblock::i32;
    using kvblock::text;
    // One span of 8 rows and 40 columns, every other column empty.
    QByteArray cells(8 * 40, '\0');
    for (int c = 0; c < 40; c += 2)
        cells[(c % 8) * 40 + c] = 1;
    const QByteArray arpeggio = i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) +
                                i16(3) + i16(5) + i16(100) + i16(0) + i16(0) + i16(0) + i32(0x95B8FF) + i32(0) +
                                i32(0) + text("Wide") + i32(8) + i32(40) + cells;
    // One pattern of 100 rows and 16 columns.
    QByteArray hits(100 * 16, '\0');
    hits[0] = 1;
    hits[99 * 16 + 15] = 1;
    const QByteArray rhythm = i32(402) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) + i16(0) + i16(0) +
                              i16(0) + i16(0) + text("Tall") + i32(0xFFFFC8) + i32(100) + i32(16) + hits;
    // One rhythm of lengths 30, 10, 20 and 20: 80 grid units.
    const QByteArray lengths = i32(401) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) + text("Beat") + i32(4) +
                               i16(30) + i16(10) + i16(20) + i16(20);
    struct Case {
        const char* name;
        int kind;
        QString row;
        QByteArray block;
        const char* okButton;
        const char* title;
        bool modeless = false;
    };
    const Case cases[] = {
        {"Arpeggiator", kArpeggio, QStringLiteral("Arpeggio"), arpeggio, "BitBtn1", "Wide"},
        {"Rhythm Maker", kRhythmMaker, QStringLiteral("Percussion Pattern"), rhythm, "OkayBtn", "Rhythm Maker"},
        {"Rhythm", kRhythm, QStringLiteral("Rhythm"), lengths, "BitBtn1", "Beat", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAbstrParameters* parms = InsertFromPalette(c.kind);
        ASSERT_NE(parms, nullptr);
        ASSERT_NE(RowNamed(c.row), nullptr) << RowNames().join(", ").toStdString();
        kvblock::load(*parms, c.block);
        ASSERT_EQ(kvblock::blockOf(*parms), c.block) << "the block reads back as written";
        MarkSaved();
        QStringList titles;
        Sink.OnModal = CloseWith(c.okButton, &titles);
        OpenEditorAt(c.row, 480);
        Sink.OnModal = nullptr;
        if (c.modeless)
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible() && window->windowTitle() == QLatin1String(c.title)) {
                    titles << window->windowTitle();
                    QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(c.okButton)), Qt::LeftButton);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    break;  // the list still holds the window just freed
                }
        EXPECT_EQ(titles, QStringList{QString::fromLatin1(c.title)});
        EXPECT_EQ(kvblock::blockOf(*parms), c.block);
        EXPECT_FALSE(Changed());
    }
}

// The meters' editors opened on what their menus and bars cannot show - a
// base unit of 100 ticks, a free pattern of 40 weights, one of a single
// weight - and closed unchanged by "OK", by Escape and by the close box:
// the composition is not marked changed, and Ctrl+S writes the project's
// file again byte for byte. A change made after such a visit
// is written as before: a unit chosen, the length bar moved.
TEST_F(EventEditors, TheMetersEditorsWriteNothingTheyCannotShowUntilTheUserChangesIt)
{
    using kvblock::i16;
    using kvblock::i32;
    using kvblock::text;
    QByteArray free = i32(401) + i32(0) + i32(0) + i32(2);
    free += text("Forty") + i32(0) + i32(1920) + i32(100) + i32(0x9F9FFF) + i32(7) + i32(40);
    for (int i = 0; i < 40; ++i)
        free += i16(int16_t(1 + i % 7));
    free += text("Single") + i32(1920) + i32(1920) + i32(240) + i32(0x9F9FFF) + i32(5) + i32(1) + i16(5);
    const QByteArray meter = i32(401) + i32(0) + i32(0) + i32(1) + text("Odd") + i32(0) + i32(1920) + i32(100) +
                             i32(0x9F9FFF) + i32(2) + i32(1) + i32(1) + i32(3) + i32(2);
    TAbstrParameters* freeMeter = InsertFromPalette(kFreeMeter);
    ASSERT_NE(freeMeter, nullptr);
    kvblock::load(*freeMeter, free);
    ASSERT_EQ(kvblock::blockOf(*freeMeter), free) << "the block reads back as written";
    TAbstrParameters* hierarchical = InsertFromPalette(kMeter);
    ASSERT_NE(hierarchical, nullptr);
    kvblock::load(*hierarchical, meter);
    ASSERT_EQ(kvblock::blockOf(*hierarchical), meter) << "the block reads back as written";

    const QString path = Dir.filePath(QStringLiteral("meters.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveAsItem")->trigger();
    QCoreApplication::processEvents();
    Sink.OnModal = nullptr;
    const QByteArray saved = ReadFile(path);
    ASSERT_FALSE(saved.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    ASSERT_FALSE(Changed());

    struct Closing {
        const char* how;
        std::function<void(QDialog*)> close;
    };
    const Closing closings[] = {
        {"OK",
         [](QDialog* d) {
             QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
         }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }},
        {"the close box", [](QDialog* d) { d->close(); }},
    };
    struct Event {
        const char* row;
        int time;
        const char* title;
    };
    const Event events[] = {{"Free Meter", 480, "Free Meter"},
                            {"Free Meter", 2400, "Free Meter"},
                            {"Hierarchical Meter", 480, "Hierarchical Meter"}};
    for (const Event& e : events)
        for (const Closing& c : closings) {
            SCOPED_TRACE(std::string(e.row) + " at " + std::to_string(e.time) + ", " + c.how);
            QStringList titles;
            bool closed = false;
            Sink.OnModal = [&](QDialog* dialog) {
                titles << dialog->windowTitle();
                dialog->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
                c.close(dialog);
                closed = !dialog->isVisible();
                dialog->hide();
                return dialog->result();
            };
            OpenEditorAt(QString::fromLatin1(e.row), e.time);
            Sink.OnModal = nullptr;
            EXPECT_EQ(titles, QStringList{QString::fromLatin1(e.title)});
            EXPECT_TRUE(closed);
            EXPECT_FALSE(Changed());
            EXPECT_EQ(kvblock::blockOf(*freeMeter), free);
            EXPECT_EQ(kvblock::blockOf(*hierarchical), meter);
            Type(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(ReadFile(path), saved) << "saved again byte for byte";
        }

    // A unit chosen from the menu, then the length bar moved a step left:
    // the unit and the first 31 weights are the event's.
    Sink.OnModal = [](QDialog* dialog) {
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* unit = dialog->findChild<QToolButton*>(QStringLiteral("BaseDuration"));
        unit->menu()->actions()[10]->trigger();  // "Eighth Note (120)"
        auto* bar = dialog->findChild<QSlider*>(QStringLiteral("LengthBar"));
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Left);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        dialog->hide();
        return dialog->result();
    };
    OpenEditorAt(QStringLiteral("Free Meter"), 480);
    Sink.OnModal = nullptr;
    QByteArray changed = i32(401) + i32(0) + i32(0) + i32(2);
    changed += text("Forty") + i32(0) + i32(1920) + i32(120) + i32(0x9F9FFF) + i32(7) + i32(31);
    for (int i = 0; i < 31; ++i)
        changed += i16(int16_t(1 + i % 7));
    changed += free.mid(free.indexOf(text("Single")));
    EXPECT_EQ(kvblock::blockOf(*freeMeter), changed);
    EXPECT_TRUE(Changed());
    Type(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Changed());
    EXPECT_NE(ReadFile(path), saved);
    EXPECT_TRUE(ReadFile(path).contains(changed));
}

// The samples' variable-control editors, opened by a right click on their
// span. Every cell clicked in turn shows its limit beside the bar, as the
// bar shows it, and the value under the mouse on the range control is gone
// once the next cell is clicked; closed with "OK", the span and the
// composition's mark are as they were. Then the first cell's limit set to
// 35 with the bar's keys reads "35%" after every other cell was shown, and
// marks the composition.
TEST_F(EventEditors, TheVariableControlEditorShowsEachCellsLimitAndWritesNothing)
{
    struct Controls {
        QTableWidget* grid;
        QSlider* bar;
        QLabel* label;
        TDataRange* range;
    };
    const auto controlsOf = [](QDialog* dialog) {
        return Controls{dialog->findChild<QTableWidget*>(QStringLiteral("Grid")),
                        dialog->findChild<QSlider*>(QStringLiteral("LimitBar")),
                        dialog->findChild<QLabel*>(QStringLiteral("ChangeLabel")),
                        dialog->findChild<TDataRange*>(QStringLiteral("DataRange"))};
    };
    const auto click = [](const Controls& c, int row, int column) {
        const QRect cell = c.grid->visualRect(c.grid->model()->index(row, column));
        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    };
    const auto readsBar = [](const Controls& c) { return c.label->text() == QString::number(c.bar->value()) + "%"; };
    for (const char* kind : {"Variables Control Group", "Variables Control Algorithm"}) {
        SCOPED_TRACE(kind);
        TAbstrMusicForm* view = OpenSampleStarting(kind);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, kind);
        ASSERT_NE(parms, nullptr);
        const QByteArray before = kvblock::blockOf(*parms);
        int cells = 0, stale = 0, unread = 0;
        Sink.OnModal = [&](QDialog* dialog) {
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            const Controls c = controlsOf(dialog);
            for (int row = 1; row < c.grid->rowCount(); ++row)
                for (int column = 1; column < c.grid->columnCount(); ++column) {
                    if (c.range->isEnabled()) {
                        hoverRange(c.range, c.range->Min);
                        EXPECT_GT(hoverPixels(c.range), 0);
                    }
                    click(c, row, column);
                    ++cells;
                    unread += !readsBar(c);
                    stale += hoverPixels(c.range) > 0;
                }
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            dialog->hide();
            return dialog->result();
        };
        RightClickEvent(view, kind, 960);
        EXPECT_GE(cells, 2);
        EXPECT_EQ(unread, 0) << "labels not reading the bar";
        EXPECT_EQ(stale, 0) << "cells showing the value under the mouse from the cell before";
        EXPECT_EQ(kvblock::blockOf(*parms), before);
        EXPECT_FALSE(Changed(root));

        QStringList labels;
        Sink.OnModal = [&](QDialog* dialog) {
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            const Controls c = controlsOf(dialog);
            std::pair<int, int> first{0, 0};
            for (int row = 1; row < c.grid->rowCount() && !first.first; ++row)
                for (int column = 1; column < c.grid->columnCount() && !first.first; ++column) {
                    click(c, row, column);
                    if (c.bar->isEnabled())
                        first = {row, column};
                }
            if (!first.first) {
                ADD_FAILURE() << "no cell holds a setting";
                return int(QDialog::Rejected);
            }
            c.bar->setFocus();
            QTest::keyClick(c.bar, Qt::Key_Home);
            for (int i = 0; i < 35; ++i)
                QTest::keyClick(c.bar, Qt::Key_Right);
            for (int row = 1; row < c.grid->rowCount(); ++row)
                for (int column = 1; column < c.grid->columnCount(); ++column)
                    if (std::make_pair(row, column) != first) {
                        click(c, row, column);
                        labels << c.label->text();
                        EXPECT_TRUE(readsBar(c));
                    }
            click(c, first.first, first.second);
            labels << c.label->text();
            EXPECT_TRUE(readsBar(c));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            dialog->hide();
            return dialog->result();
        };
        RightClickEvent(view, kind, 960);
        Sink.OnModal = nullptr;
        ASSERT_GE(labels.size(), 2);
        EXPECT_EQ(labels.back(), QStringLiteral("35%"));
        EXPECT_NE(labels[labels.size() - 2], QStringLiteral("35%")) << "the cell before has its own limit";
        EXPECT_NE(kvblock::blockOf(*parms), before);
        EXPECT_TRUE(Changed(root));
        Sink.Answer = 2;  // "&Close": the change is not saved
        Action("CloseProject")->trigger();
        QCoreApplication::processEvents();
    }
}

// Work not yet saved keeps its mark when a section's editor is opened on
// the composition and closed with nothing changed: comparing the states
// writes the composition's block, which counts as saving for it.
TEST_F(EventEditors, OpeningASectionsEditorKeepsTheUnsavedMark)
{
    const QString root = Tree()->topLevelItem(0)->text(0);
    Draw(root, 0, 1920);
    ASSERT_TRUE(Changed());
    QStringList titles;
    Sink.OnModal = CloseWith("OkayBtn", &titles);
    OpenEditorAt(root, 480);
    Sink.OnModal = nullptr;
    EXPECT_EQ(titles, QStringList{QStringLiteral("Composition Event Editor")});
    EXPECT_TRUE(Changed());
}

// The main window near the bottom right corner of the screen, most of it
// past the edge, as a user may leave it: every object editor the palette
// opens on a new algorithm, modal or not, and the event editors opened by
// drawing an event on a row, open wholly on the screen.
TEST_F(EventEditors, EveryEditorOpensWhollyOnTheScreen)
{
    const QRect available = Form->screen()->availableGeometry();
    Form->move(available.bottomRight() - QPoint(200, 150));
    QCoreApplication::processEvents();
    QStringList seen, offScreen;
    const auto check = [&](QWidget* window) {
        const QRect frame = window->frameGeometry();
        seen << window->windowTitle();
        if (!available.contains(frame))
            offScreen << QStringLiteral("%1 at %2,%3 %4x%5")
                             .arg(window->windowTitle())
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height());
    };
    const auto checkOpened = [&] {
        QCoreApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != Form.get() && window->isVisible() && !qobject_cast<QMenu*>(window)) {
                check(window);
                window->close();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    Sink.OnModal = [&](QDialog* dialog) {
        dialog->show();
        QTest::qWaitForWindowExposed(dialog);
        check(dialog);
        dialog->hide();
        return int(QDialog::Rejected);
    };
    // Every algorithm of the palette, put in before Track 1: its editor.
    auto* palette = Form->findChild<TAlgorithmPalette*>();
    ASSERT_NE(palette, nullptr);
    std::map<int, QString> rows;  // the new row of each kind
    for (QToolButton* button : palette->findChildren<QToolButton*>()) {
        const QVariant kind = button->property("kvUniqueID");
        if (!kind.isValid())
            continue;
        ClickRow("Track 1");
        palette->setCurrentIndex(palette->TabOf(button));
        QTest::mouseClick(button, Qt::LeftButton);
        checkOpened();
        if (TAbstrMusicObject* made = View->GetSelectedObject())
            rows[kind.toInt()] = made->GetName();
    }
    // The event editors: an event drawn on the row opens its editor.
    const struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"Rhythm", kRhythm},
        {"Envelope Group", 0x50674E65},  // "eNgP"
        {"Twelve-tone group", 0x30726573},  // "ser0"
        {"Arpeggiator", kArpeggio},
        {"Rhythm Maker", kRhythmMaker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rows.count(c.kind)) << "the palette has the kind";
        Draw(rows[c.kind], 0, 960);
        checkOpened();
    }
    Sink.OnModal = nullptr;
    for (const char* title : {"Rhythm", "Hold Last Pitch", "Korvane 12-Tone Composer", "Envelope Event Editor",
                              "Tone Row Event"})
        EXPECT_TRUE(seen.contains(QLatin1String(title))) << title << " in " << seen.join(", ").toStdString();
    EXPECT_GT(seen.size(), 12) << seen.join(", ").toStdString();
    EXPECT_TRUE(offScreen.isEmpty()) << offScreen.join("; ").toStdString();
}

}  // namespace
