// Every editor form of every kind, opened from a sample as the user opens
// it (the row's popup, or a right click on an event): a change made in it
// marks the composition changed at once, so Save is enabled and closing the
// project asks; a visit that changes nothing marks nothing.
#include "programfixture.h"

#include "editorsteps.h"

#include "attackgridview.h"
#include "blockbytes.h"
#include "drawingview.h"
#include "typedtext.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

namespace {

using namespace editorsteps;

// How the user reaches the editor.
enum class Via { Properties, Instrument, Loop, Seed, Event };

struct Case {
    const char* name;
    const char* sample;  // the start of the sample's file name
    const char* row;
    Via via;
    TStep change;
    int eventTime = 0;  // Via::Event: where the event is right-clicked
};

TStep clickButton(const char* text)
{
    return [text](QWidget* editor) {
        QAbstractButton* b = buttonOf(editor, text);
        ASSERT_NE(b, nullptr) << "no button " << text;
        click(b);
    };
}

// An item of the editor's menu bar, clicked where the bar shows it.
TStep clickMenuBarItem(const char* text)
{
    return [text](QWidget* editor) {
        auto* bar = visibleChild<QMenuBar>(editor);
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions())
            if (plain(a->text()) == QLatin1String(text)) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "no menu bar item " << text;
    };
}

// Text typed at the end of the editor's first line box: the event's name
// in most event editors.
TStep typeIntoFirstLine(const char* text)
{
    return [text](QWidget* editor) {
        auto* line = visibleChild<QLineEdit>(editor);
        ASSERT_NE(line, nullptr);
        click(line);
        QTest::keyClick(line, Qt::Key_End);
        QTest::keyClicks(line, QLatin1String(text));
        QCoreApplication::processEvents();
    };
}

class EditorMarks : public LostWork {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Form.get() && w->isVisible() && !qobject_cast<QMenu*>(w))
                w->close();
        LostWork::TearDown();
    }

    // The editor's "Ok" when it has one, else its close box.
    static void CloseEditor(QWidget* window)
    {
        QPointer<QWidget> editor = window;
        QAbstractButton* ok = buttonOf(editor, "Ok");
        if (!ok)
            ok = buttonOf(editor, "OK");
        if (ok)
            click(ok);
        if (editor && editor->isVisible())
            editor->close();
        QCoreApplication::processEvents();
    }

    // Opens the case's editor, makes its change (none without one) and
    // closes it, or leaves a modeless one open in `LeftOpen`; the name of the
    // editor's window.
    QString Visit(TAbstrMusicForm* view, const Case& c, const TStep& change, bool leaveOpen = false)
    {
        LeftOpen = nullptr;
        QWidget* editor = nullptr;
        QString title;
        // A modal editor is worked while it is shown; dialogs it opens in
        // turn are answered by `Nested`.
        Sink.OnModal = [&](QDialog* dialog) {
            if (editor)
                return Nested ? Nested(dialog) : int(QDialog::Rejected);
            editor = dialog;
            title = dialog->windowTitle();
            dialog->show();
            QTest::qWaitForWindowExposed(dialog);
            if (change)
                change(dialog);
            CloseEditor(dialog);
            return dialog->result();
        };
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        switch (c.via) {
        case Via::Properties: PopupCommand(view, c.row, "Properties..."); break;
        case Via::Instrument: PopupCommand(view, c.row, "Instrument..."); break;
        case Via::Loop: PopupCommand(view, c.row, "Loop"); break;
        case Via::Seed: PopupCommand(view, c.row, "Random Seed..."); break;
        case Via::Event: RightClickEvent(view, c.row, c.eventTime); break;
        }
        if (!editor) {
            editor = OpenedSince(before);
            if (!editor) {
                ADD_FAILURE() << "no editor opened";
                return {};
            }
            title = editor->windowTitle();
            QApplication::setActiveWindow(editor);
            QTest::qWaitForWindowExposed(editor);
            // The change may close the editor (Return), which frees it.
            const QPointer<QWidget> open = editor;
            if (change)
                change(editor);
            QCoreApplication::processEvents();
            MarkedOpen = Changed(view->GetRootObject());
            if (leaveOpen)
                LeftOpen = open;
            else if (open)
                CloseEditor(open);
        }
        Sink.OnModal = nullptr;
        Nested = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return title;
    }

    // The window a command opened: visible now and not among `before`.
    static QWidget* OpenedSince(const QList<QWidget*>& before)
    {
        QWidget* opened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
                opened = w;
        return opened;
    }
    // A modeless event editor, opened by a right click on its event and left
    // open, active as the user leaves it.
    QWidget* OpenEventEditor(TAbstrMusicForm* view, const char* row, int time)
    {
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        RightClickEvent(view, row, time);
        QWidget* editor = OpenedSince(before);
        if (editor) {
            QApplication::setActiveWindow(editor);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        }
        return editor;
    }

    QImage Picture() const
    {
        QImage picture(32, 24, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 8, y * 10, 255 - x * 8));
        return picture;
    }
    // "Load Image" from the menu bar, the file dialog answered with a
    // picture of the test's own.
    TStep LoadImage()
    {
        return [this](QWidget* editor) {
            const QString path = Dir.filePath(QStringLiteral("stripes.bmp"));
            ASSERT_TRUE(Picture().save(path));
            Nested = [path](QDialog* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                if (!files)
                    return int(QDialog::Rejected);
                files->selectFile(path);
                return int(QDialog::Accepted);
            };
            const qsizetype before = Sink.Dialogs.size();
            clickMenuBarItem("Load Image")(editor);
            EXPECT_EQ(Sink.Dialogs.size(), before + 1) << "the file dialog";
            EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
        };
    }

    std::vector<Case> Cases()
    {
        return {
            {"Composition", "Composition - ", "Composition",
             Via::Properties, keyOn<QSlider>(Qt::Key_Right)},
            {"12-tone Composition Group", "12-tone", "12-tone Composition Group", Via::Properties,
             clickMenuBarItem("Generate")},
            {"Note track", "Note Tracks", "Flute (eighths)", Via::Properties, chooseAnotherRadio()},
            {"2D-IFS Attractor Walk", "2D-IFS Attractor Walk", "2D-IFS Attractor Walk", Via::Properties,
             clickButton("New")},
            {"2D-Quadratic Attractor Walk", "2D-Quadratic Attractor Walk", "2D-Quadratic Attractor Walk",
             Via::Properties, clickButton("New")},
            {"2D-IFS Picture Scan", "2D-IFS Picture Scan", "2D-IFS Picture Scan", Via::Properties, LoadImage()},
            {"2D-Quadratic Picture Scan", "2D-Quadratic Picture Scan", "2D-Quadratic Picture Scan",
             Via::Properties, LoadImage()},
            {"Free-Form Picture Scan", "Free-Form Picture Scan", "Free-Form Picture Scan", Via::Properties,
             LoadImage()},
            {"Fourier Mapper", "Dynamics - ", "Fourier Mapper", Via::Properties, tickItem("UseList", "Volume")},
            {"Letter Scan", "Letter Scan", "Letter Scan", Via::Properties, typeInto("RichEdit", " la")},
            {"MIDI Controllers", "Midi Controllers", "Pan and Modulation", Via::Properties,
             keyOn<QComboBox>(Qt::Key_Down)},
            {"Sustain Note", "Sustain Note", "Sustain Note", Via::Properties, tickItem("TracksList", nullptr)},
            {"Instrument window", "Note Tracks", "Flute (eighths)", Via::Instrument, keyOn<QSlider>(Qt::Key_Right)},
            {"Loop", "Dynamics - ", "Dynamics", Via::Loop, chooseAnotherRadio()},
            {"Random Seed", "2D-IFS Attractor Walk", "2D-IFS Attractor Walk", Via::Seed, clickButton("Lock")},
            // The event editors, opened by a right click on an event.
            {"Tone row section", "12-tone", "12-tone Composition Group", Via::Event, typeInto("Name", "x"), 3840},
            {"Composition section", "Composition - ", "Composition",
             Via::Event, chooseAnotherRadio(), 480},
            {"Chord progression", "Chord Progression", "I vi IV V", Via::Event, clickButton("Clear"), 1440},
            {"Scale track", "Scale Track", "Scales", Via::Event, chooseAnotherRadio(), 480},
            {"Algo Texture", "Algo Texture", "Algo Texture", Via::Event, typeInto("EventName", "x"), 1920},
            {"Algorithmic Attack Group", "Algorithmic Attack Group", "Algorithmic Attack Group", Via::Event,
             keyOn<QSlider>(Qt::Key_Right, "MultiplierBar"), 3840},
            {"Algorithmic Chords", "Algorithmic Chords", "Algorithmic Chords", Via::Event,
             typeInto("EventName", "x"), 3840},
            {"Algorithmic Duration Group", "Algorithmic Duration Group", "Algorithmic Duration Group", Via::Event,
             keyOn<QSlider>(Qt::Key_Right, "MultiplierBar"), 3840},
            {"Algorithmic Scales", "Algorithmic Scales", "Algorithmic Scales", Via::Event,
             typeInto("EventName", "x"), 3840},
            {"Arpeggio", "Arpeggio", "Arpeggio", Via::Event, chooseAnotherRadio(), 3840},
            {"Attack Group", "Attack Group", "Attack Group", Via::Event,
             keyOn<QSlider>(Qt::Key_Right, "MultiplierBar"), 3840},
            {"Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator",
             Via::Event, typeInto("txtName", "x"), 3840},
            {"Canon", "Canon", "Canon", Via::Event, typeInto("EventName", "x"), 3840},
            {"Comments", "Comments", "Comments", Via::Event, typeInto("Name", "x"), 1920},
            {"Duration Group", "Duration Group", "Duration Group", Via::Event,
             keyOn<QSlider>(Qt::Key_Right, "MultiplierBar"), 3840},
            {"Dynamics", "Dynamics - ", "Dynamics", Via::Event, keyOn<QSlider>(Qt::Key_Left, "EndP"), 3840},
            {"Envelopes Algorithm", "Envelopes Algorithm", "Envelopes Algorithm", Via::Event, typeIntoFirstLine("x"),
             3840},
            {"Envelopes Group", "Envelopes Group", "Envelopes Group", Via::Event, typeIntoFirstLine("x"), 3840},
            {"Fixed Voicing", "Fixed Voicing", "Fixed Voicing", Via::Event, clickButton("+12"), 960},
            {"Fixed Voicing's name", "Fixed Voicing", "Fixed Voicing", Via::Event, typeInto("VoiceName", "x"), 960},
            {"Free Meter", "Free Meter", "Free Meter", Via::Event, typeInto("RhythmName", "x"), 3840},
            {"Hierarchical Meter", "Hierarchical Meter", "Hierarchical Meter", Via::Event,
             typeInto("RhythmName", "x"), 3840},
            {"Instrumental Texture", "Instrumental Texture", "Instrumental Texture", Via::Event, clickButton("New"),
             960},
            {"Melodic Contours", "Melodic Contours", "Melodic Contours", Via::Event, clickButton("Reverse"),
             3840},
            {"Pattern Generator", "Pattern Generator", "Pattern Generator", Via::Event, typeInto("txtName", "x"),
             3840},
            {"Percussion Pattern", "Percussion Pattern", "Percussion Pattern", Via::Event,
             typeInto("PatternName", "x"), 3840},
            {"Rhythm", "Rhythm - ", "Rhythm", Via::Event, clickLastGridColumn(), 3840},
            {"Thematic Sequence", "Thematic Sequence", "Thematic Sequence", Via::Event, clickButton("New"), 960},
            {"Variables Control Algorithm", "Variables Control Algorithm", "Variables Control Algorithm",
             Via::Event, typeInto("Name", "x"), 960},
            {"Variables Control Group", "Variables Control Group", "Variables Control Group", Via::Event,
             typeInto("Name", "x"), 960},
        };
    }

    std::function<int(QDialog*)> Nested;
    QPointer<QWidget> LeftOpen;
    // A modeless editor's: the mark after the change, before it closed. A
    // modal editor's edits are the object's when it closes.
    bool MarkedOpen = false;
};

// One change in each kind's editor marks the composition at once: Save is
// enabled and closing the project asks.
TEST_F(EditorMarks, AChangeInAnyEditorMarksTheComposition)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        ASSERT_FALSE(Changed(root));
        const QString question = CloseQuestion(root);
        MarkedOpen = true;
        const QString title = Visit(view, c, c.change);
        EXPECT_TRUE(MarkedOpen) << "marked while the editor is still open";
        EXPECT_FALSE(title.isEmpty());
        EXPECT_TRUE(Changed(root)) << title.toStdString();
        EXPECT_TRUE(Action("FileSaveItem")->isEnabled()) << title.toStdString();
        EXPECT_EQ(CloseProject(), QStringList{question}) << title.toStdString();
        EXPECT_EQ(OpenedView(), nullptr) << "the project closes";
        Sink.Messages.clear();
    }
}

// A modeless editor left open while the project is closed: its change was
// the composition's already, so closing asks, and the editor goes with the
// project. (A modal editor is closed before the project can be.)
TEST_F(EditorMarks, ClosingTheProjectWithAnEditorOpenAsksAfterItsChange)
{
    int modeless = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        ASSERT_FALSE(Changed(root));
        const QString question = CloseQuestion(root);
        const QString title = Visit(view, c, c.change, true);
        EXPECT_FALSE(title.isEmpty());
        const QPointer<QWidget> editor = LeftOpen;
        if (editor) {
            ++modeless;
            EXPECT_TRUE(editor->isVisible()) << title.toStdString();
        }
        EXPECT_TRUE(Changed(root)) << title.toStdString();
        EXPECT_EQ(CloseProject(), QStringList{question}) << title.toStdString();
        EXPECT_EQ(OpenedView(), nullptr) << "the project closes";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_TRUE(!editor || !editor->isVisible()) << title.toStdString() << ": the editor goes with its project";
        Sink.Messages.clear();
    }
    EXPECT_GE(modeless, 18) << "the modeless editors were left open";
}

// Opening each kind's editor and closing it without a change marks nothing,
// and leaves what it edits byte for byte as it was.
TEST_F(EditorMarks, AVisitWithoutAChangeMarksNothing)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, c.row);
        ASSERT_NE(parms, nullptr) << c.row;
        const auto state = [&] {
            if (c.via != Via::Instrument)
                return kvblock::blockOf(*parms);
            char* record = nullptr;
            const int size = parms->GetInstrument()->SaveToStream(&record);
            const QByteArray bytes(record, size);
            delete[] record;
            return bytes;
        };
        const QByteArray before = state();
        root->SetAttributeValue(QStringLiteral("Changed"), false);  // writing the root's block counts as saving
        QCoreApplication::processEvents();
        const QString title = Visit(view, c, nullptr);
        EXPECT_FALSE(title.isEmpty());
        EXPECT_FALSE(Changed(root)) << title.toStdString();
        EXPECT_FALSE(Action("FileSaveItem")->isEnabled()) << title.toStdString();
        EXPECT_EQ(state(), before) << title.toStdString();
        EXPECT_TRUE(CloseProject().isEmpty()) << title.toStdString();
        EXPECT_EQ(OpenedView(), nullptr) << "the project closes";
        Sink.Messages.clear();
    }
}

// The rhythm editor stays open beside the view, so its edits are the
// event's as they are made: a grid click marks the composition while it is
// open and a Save then writes it, the editor still open; a Pattern Length
// change made after the Save brings the close question when the project is
// closed with the editor open, which then goes with the project.
TEST_F(EditorMarks, TheRhythmEditorsEditsAreTheCompositionsWhileItIsOpen)
{
    TAbstrMusicForm* view = OpenSampleStarting("Rhythm - ");
    ASSERT_NE(view, nullptr);
    TAbstrMusicObject* root = view->GetRootObject();
    TAbstrParameters* rhythm = ParametersOf(root, "Rhythm");
    ASSERT_NE(rhythm, nullptr);
    const QByteArray stored = kvblock::blockOf(*rhythm);
    QPointer<QWidget> editor = OpenEventEditor(view, "Rhythm", 3840);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(Changed(root)) << "opening changes nothing";

    clickLastGridColumn()(editor);
    EXPECT_TRUE(Changed(root)) << "marked while the editor is open";
    EXPECT_TRUE(Action("FileSaveItem")->isEnabled());
    const QByteArray clicked = kvblock::blockOf(*rhythm);
    EXPECT_NE(clicked, stored);

    // The sample has no file of its own: Save asks for a name.
    const QString path = Dir.filePath(QStringLiteral("habanera.kvp"));
    Sink.OnModal = TypeName(path);
    Action("FileSaveItem")->trigger();
    QCoreApplication::processEvents();
    Sink.OnModal = nullptr;
    ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_FALSE(Changed(root));
    ASSERT_TRUE(editor && editor->isVisible()) << "the editor stays open through the Save";

    keyOn<QSlider>(Qt::Key_Left, "LengthBar")(editor);
    EXPECT_TRUE(Changed(root)) << "marked while the editor is open";
    const QByteArray shortened = kvblock::blockOf(*rhythm);
    EXPECT_NE(shortened, clicked);
    const QString question = CloseQuestion(root);  // before the project, and its root, go
    EXPECT_EQ(CloseProject(), QStringList{question});
    EXPECT_EQ(OpenedView(), nullptr) << "the project closes";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor) << "the editor goes with its project";

    // What the Save wrote is the grid as clicked.
    Factory->OpenFile(path);
    QCoreApplication::processEvents();
    TAbstrMusicForm* reopened = OpenedView();
    ASSERT_NE(reopened, nullptr) << Sink.Messages.join(" | ").toStdString();
    TAbstrParameters* read = ParametersOf(reopened->GetRootObject(), "Rhythm");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(kvblock::blockOf(*read), clicked);
}

// A box of an editor whose text the project file keeps (a name, a comment,
// a text), found in the editor's window.
struct TextBox {
    const char* name;
    const char* sample;
    const char* row;
    Via via;
    std::function<QWidget*(QWidget* editor)> find;
    int eventTime = 0;
    // The box's text is shown in the band as the event's name; false where
    // it is not, and where the box only names a database record.
    bool inBand = true;
    bool inFile = true;
    bool pasted = false;  // the box takes only some keys: the text is pasted
};

std::function<QWidget*(QWidget*)> boxNamed(const char* name)
{
    return [name](QWidget* editor) { return editor->findChild<QWidget*>(QLatin1String(name)); };
}

std::function<QWidget*(QWidget*)> firstLineBox()
{
    return [](QWidget* editor) { return static_cast<QWidget*>(visibleChild<QLineEdit>(editor)); };
}

// Where the user clicks to type into the box: a combo box's line, a text
// box's viewport. (The keys go to the box: a combo box hands them on.)
QWidget* clickTarget(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->lineEdit();
    if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        return text->viewport();
    return box;
}

// The tab that holds the box brought up by a click on its tab.
void bringUp(QWidget* box)
{
    for (QWidget* w = box; w && !w->isWindow(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
            const int index = tabs->indexOf(w);
            if (index >= 0 && tabs->currentIndex() != index) {
                QTabBar* bar = tabs->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
                QCoreApplication::processEvents();
            }
        }
}

// The label's words each fit its width, and its lines its height.
bool linesFit(QLabel* label)
{
    const int width = label->contentsRect().width() - 2 * label->margin();
    for (const QString& word : label->text().split(QLatin1Char(' ')))
        if (label->fontMetrics().horizontalAdvance(word) > width)
            return false;
    return label->heightForWidth(label->width()) <= label->height();
}

std::vector<TextBox> textBoxes()
{
    return {
        {"Tone row section", "12-tone", "12-tone Composition Group", Via::Event, boxNamed("Name"), 3840},
        {"Algo Texture", "Algo Texture", "Algo Texture", Via::Event, boxNamed("EventName"), 1920},
        {"Algorithmic Chords", "Algorithmic Chords", "Algorithmic Chords", Via::Event, boxNamed("EventName"),
         3840},
        {"Algorithmic Scales", "Algorithmic Scales", "Algorithmic Scales", Via::Event, boxNamed("EventName"),
         3840},
        {"Arpeggio (a pattern record's name)", "Arpeggio", "Arpeggio", Via::Event, boxNamed("EventName"), 3840,
         false, false},
        {"Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator",
         Via::Event, boxNamed("txtName"), 3840},
        {"Canon", "Canon", "Canon", Via::Event, boxNamed("EventName"), 3840},
        {"Comment's name", "Comments", "Comments", Via::Event, boxNamed("Name"), 1920},
        {"Comment's text", "Comments", "Comments", Via::Event, boxNamed("Memo"), 1920, false},
        {"Envelopes Algorithm", "Envelopes Algorithm", "Envelopes Algorithm", Via::Event, firstLineBox(), 3840},
        {"Envelopes Group", "Envelopes Group", "Envelopes Group", Via::Event, firstLineBox(), 3840},
        {"Fixed Voicing", "Fixed Voicing", "Fixed Voicing", Via::Event, boxNamed("VoiceName"), 960},
        {"Free Meter", "Free Meter", "Free Meter", Via::Event, boxNamed("RhythmName"), 3840},
        {"Hierarchical Meter", "Hierarchical Meter", "Hierarchical Meter", Via::Event, boxNamed("RhythmName"),
         3840},
        {"Instrumental Texture", "Instrumental Texture", "Instrumental Texture", Via::Event,
         boxNamed("TextureCombo"), 960},
        {"Melodic Contours (a pattern record's name)", "Melodic Contours", "Melodic Contours", Via::Event,
         boxNamed("EventName"), 3840, false, false},
        {"Pattern Generator", "Pattern Generator", "Pattern Generator", Via::Event, boxNamed("txtName"), 3840},
        {"Percussion Pattern", "Percussion Pattern", "Percussion Pattern", Via::Event, boxNamed("PatternName"),
         3840},
        {"Rhythm", "Rhythm - ", "Rhythm", Via::Event, boxNamed("Edit1"), 3840},
        {"Thematic Sequence", "Thematic Sequence", "Thematic Sequence", Via::Event, boxNamed("ThemeCombo"), 960},
        {"Variables Control Algorithm", "Variables Control Algorithm", "Variables Control Algorithm", Via::Event,
         boxNamed("Name"), 960},
        {"Variables Control Group", "Variables Control Group", "Variables Control Group", Via::Event,
         boxNamed("Name"), 960},
        {"Letter Scan's text", "Letter Scan", "Letter Scan", Via::Properties, boxNamed("RichEdit"), 0, false},
        {"Note track's rhythm string", "Note Tracks", "Flute (eighths)", Via::Properties, boxNamed("RhythmTxt"),
         0, false, true, true},
    };
}

// Every box whose text the project file keeps, in every editor that has
// one (and, without a note, the boxes that name database records): a
// character the file cannot store, typed at the end of the box,
// brings the note beside it, whose shown lines fit inside the form (a note
// shortened there carries the whole of it in its tooltip). Once the form is
// closed and the project saved, the band and the rows show the text as the
// file holds it.
TEST_F(EditorMarks, EveryTextBoxTellsWhatTheFileCannotStoreAndShowsWhatItStores)
{
    const QString typed = QStringLiteral(u"\u03B1\u03B2");
    const QString note = QStringLiteral(u"\u03B1\u03B2 cannot be stored in the file: saved as \"?\"");
    int saved = 0;
    for (const TextBox& c : textBoxes()) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, c.row);
        ASSERT_NE(parms, nullptr);
        QStringList notes;
        QStringList cutOff;
        const Case visit{c.name, c.sample, c.row, c.via, nullptr, c.eventTime};
        Visit(view, visit, [&](QWidget* editor) {
            QWidget* box = c.find(editor);
            ASSERT_NE(box, nullptr) << "no box";
            bringUp(box);
            click(clickTarget(box));
            const bool text = qobject_cast<QPlainTextEdit*>(box) != nullptr;
            QTest::keyClick(box, Qt::Key_End, text ? Qt::ControlModifier : Qt::NoModifier);
            if (c.pasted) {
                // Ctrl+V as the keyboard gives it: its text is the control character.
                QGuiApplication::clipboard()->setText(typed);
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
            } else {
                kvTypeText(box, typed);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            QWidget* window = editor->window();
            const QString picture = QStringLiteral("kv-note-%1.png").arg(QLatin1String(c.name));
            window->grab().save(Dir.filePath(picture));
            for (QLabel* shown : window->findChildren<QLabel*>(QStringLiteral("kvUnstorableNote"))) {
                if (!shown->isVisible())
                    continue;
                notes << shown->toolTip();
                const QRect at(shown->mapTo(window, QPoint(0, 0)), shown->size());
                const bool whole = QString(shown->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')) == note;
                if (!window->rect().contains(at) || !linesFit(shown) || (!whole && shown->toolTip() != note))
                    cutOff << shown->text();
            }
        });
        // A pattern record's name goes to the database, which keeps it as typed.
        EXPECT_EQ(notes, c.inFile ? QStringList{note} : QStringList());
        EXPECT_EQ(cutOff, QStringList());
        if (!c.inFile) {
            EXPECT_TRUE(CloseProject().isEmpty()) << "nothing to save";
            continue;
        }
        const QString path = Dir.filePath(QStringLiteral("names%1.kvp").arg(++saved));
        Sink.OnModal = TypeName(path);
        Action("FileSaveAsItem")->trigger();
        QCoreApplication::processEvents();
        Sink.OnModal = nullptr;
        ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
        EXPECT_FALSE(Changed(root));
        EXPECT_TRUE(kvblock::blockOf(*parms).contains("??")) << "the file holds \"?\" for each";

        DrawingView drawing;
        TDataDisplayInfo info;
        parms->GetOwner()->GetDisplayInfo(info);
        QRect band(0, 0, 400, 40);
        parms->Display(drawing, info, band, 0, 16000);
        QStringList withStored, withTyped;
        for (const QString& t : drawing.Texts) {
            if (t.contains(QStringLiteral("??")))
                withStored << t;
            if (t.contains(typed.at(0)) || t.contains(typed.at(1)))
                withTyped << t;
        }
        EXPECT_EQ(withTyped, QStringList()) << "the band";
        if (c.inBand) {
            EXPECT_GE(withStored.size(), 1) << drawing.Texts.join(" | ").toStdString();
        }
        EXPECT_TRUE(CloseProject().isEmpty()) << "saved";
        Sink.Messages.clear();
    }
}

// The text a box shows: a combo box's line, a line's text.
QString shownText(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return {};
}

// Every name box: a click into it (no pick from a combo box's list first),
// "X" typed at the end, and the form closed with its "Ok" or with Return in
// the box (a form that Return does not close is closed by its close box).
// The name as typed is the object's: the band shows it, the form opened
// again shows it and the saved file holds it.
TEST_F(EditorMarks, ANameTypedIntoEveryNameBoxIsKeptByOkAndByReturn)
{
    int boxes = 0;
    for (const TextBox& c : textBoxes()) {
        if (!c.inBand || c.pasted || !c.inFile)
            continue;  // not a name of the object: a text, or a database record's name
        ++boxes;
        for (const bool byReturn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byReturn ? ", Return" : ", Ok"));
            TAbstrMusicForm* view = OpenSampleStarting(c.sample);
            ASSERT_NE(view, nullptr);
            TAbstrParameters* parms = ParametersOf(view->GetRootObject(), c.row);
            ASSERT_NE(parms, nullptr);
            const Case visit{c.name, c.sample, c.row, c.via, nullptr, c.eventTime};
            QString typed;
            Visit(view, visit, [&](QWidget* editor) {
                QWidget* box = c.find(editor);
                ASSERT_NE(box, nullptr) << "no box";
                bringUp(box);
                click(clickTarget(box));
                QTest::keyClick(box, Qt::Key_End);
                QTest::keyClicks(box, QStringLiteral("X"));
                QCoreApplication::processEvents();
                typed = shownText(box);
                if (byReturn) {
                    QPointer<QWidget> window = editor->window();
                    QTest::keyClick(box, Qt::Key_Return);
                    QCoreApplication::processEvents();
                    if (window && window->isVisible())
                        window->close();
                    QCoreApplication::processEvents();
                }
            });
            ASSERT_TRUE(typed.endsWith(QLatin1Char('X'))) << typed.toStdString();

            DrawingView drawing;
            TDataDisplayInfo info;
            parms->GetOwner()->GetDisplayInfo(info);
            QRect band(0, 0, 400, 40);
            parms->Display(drawing, info, band, 0, 16000);
            EXPECT_TRUE(std::any_of(drawing.Texts.begin(), drawing.Texts.end(),
                                    [&](const QString& t) { return t.contains(typed); }))
                << "the band: " << drawing.Texts.join(" | ").toStdString();

            QString again;
            Visit(view, visit, [&](QWidget* editor) {
                QWidget* box = c.find(editor);
                ASSERT_NE(box, nullptr) << "no box";
                again = shownText(box);
            });
            EXPECT_EQ(again, typed) << "the form opened again";
            const QString path = Dir.filePath(QStringLiteral("name%1.kvp").arg(boxes));
            Factory->Save(path, view->GetRootObject());
            EXPECT_TRUE(ReadFile(path).contains(typed.toLatin1())) << "the saved file";
            CloseProject();
            Sink.Messages.clear();
        }
    }
    EXPECT_EQ(boxes, 19);
}

}  // namespace
