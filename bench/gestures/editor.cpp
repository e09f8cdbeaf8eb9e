// A click and a key press in the letter scan's text editor, on a project
// whose text is about a million characters (a block of some 5 MB) against
// the same gestures on the shipped sample's short text, in one run. The
// editor's watch compares the object's state around every click and key in
// the form; the goal: the long text's gestures within 2x the short one's.
//
//   bench_gestures --benchmark_filter=Editor
//
// The project is the shipped sample opened twice through the runtime
// libraries (as kvtool opens it, without view windows); the long text is
// the sample's own repeated, set in the editor as a pasted text is. The same
// gestures in a bare text box holding the same texts, with no object and no
// watch behind it, show what the text box itself costs.
#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "toolruntime.h"
#include "typeid.h"

namespace {

constexpr int kLongText = 1000000;

int blockSize(const TAbstrParameters& parms)
{
    unsigned char* bytes = nullptr;
    const int size = parms.SaveToStream(&bytes, 0);
    delete[] bytes;
    return size;
}

// One opened project and its letter scan's editor, on the text page.
struct TLetterScanEditor {
    std::unique_ptr<TAbstrMusicObject> Root;
    TAbstrParameters* Parms = nullptr;
    QPointer<QWidget> Form;
    QPointer<QPlainTextEdit> Text;
    int Block = 0;
    QPointer<QPlainTextEdit> Bare;  // a text box alone, holding the same text
};

class TEditorWorld {
public:
    TEditorWorld()
    {
        kvSetMessageSink(&Sink);
        KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
        if (!Runtime.Load()) {
            Error = Runtime.Error.toStdString();
            return;
        }
        Open(Short);
        Open(Long);
        if (!Error.empty())
            return;
        QString text = Long.Text->toPlainText();
        const QString line = text.simplified();
        while (text.size() < kLongText)
            text += QLatin1Char('\n') + line;
        Long.Text->setPlainText(text);
        // The transfer turns the text into the value list on its own
        // thread, four bytes a character: the block is whole once it holds
        // them and its size stops changing.
        QDeadlineTimer deadline(120000);
        for (int last = -1; !deadline.hasExpired();) {
            QCoreApplication::processEvents();
            QThread::msleep(200);
            const int now = blockSize(*Long.Parms);
            if (now == last && now > 3 * text.size())
                break;
            last = now;
        }
        Short.Block = blockSize(*Short.Parms);
        Long.Block = blockSize(*Long.Parms);
        for (TLetterScanEditor* editor : {&Short, &Long}) {
            auto* bare = new QPlainTextEdit;
            bare->setLineWrapMode(QPlainTextEdit::NoWrap);
            bare->resize(editor->Text->size());
            bare->setPlainText(editor->Text->toPlainText());
            bare->show();
            (void)QTest::qWaitForWindowExposed(bare);
            editor->Bare = bare;
        }
    }

    KVRecordingSink Sink;
    TToolRuntime Runtime{QStringLiteral(KV_BIN_DIR)};
    std::string Error;
    TLetterScanEditor Short;
    TLetterScanEditor Long;

private:
    void Open(TLetterScanEditor& editor)
    {
        const QString path = TToolRuntime::FindProgramFile(
            QStringLiteral(KV_SAMPLE_PROJECTS), QStringLiteral("Letter Scan - a sentence spelled as a melody.kvp"));
        editor.Root.reset(path.isEmpty() ? nullptr : Runtime.Factory->OpenFile(path));
        if (!editor.Root) {
            Error = "the letter scan sample did not open";
            return;
        }
        std::vector<TAbstrMusicObject*> nodes;
        editor.Root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && node->GetParameters()->GetParmTypeID() == kvTypeId("t2mM"))
                editor.Parms = node->GetParameters();
        if (!editor.Parms) {
            Error = "the sample has no letter scan";
            return;
        }
        const QWidgetList before = QApplication::topLevelWidgets();
        editor.Parms->ShowEditor();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w))
                editor.Form = w;
        if (!editor.Form) {
            Error = "no letter scan editor opened";
            return;
        }
        QTest::qWaitForWindowExposed(editor.Form);
        if (auto* pages = editor.Form->findChild<QTabWidget*>())
            pages->setCurrentIndex(1);
        editor.Text = editor.Form->findChild<QPlainTextEdit*>(QStringLiteral("RichEdit"));
        if (!editor.Text)
            Error = "the editor has no text";
    }
};

TEditorWorld& world()
{
    // Lives as long as the process, as the libraries it loaded do.
    static auto* made = new TEditorWorld;
    return *made;
}

// The editor's text box, or with `bare` the text box alone, active and
// with the keyboard.
QPlainTextEdit* prepare(benchmark::State& state, bool bare)
{
    TEditorWorld& w = world();
    if (!w.Error.empty()) {
        state.SkipWithError(w.Error.c_str());
        return nullptr;
    }
    TLetterScanEditor& editor = state.range(0) ? w.Long : w.Short;
    QPlainTextEdit* text = bare ? editor.Bare.data() : editor.Text.data();
    QApplication::setActiveWindow(text->window());
    text->setFocus();
    QCoreApplication::processEvents();
    state.SetLabel(QStringLiteral("%1 characters%2")
                       .arg(text->document()->characterCount())
                       .arg(bare ? QString() : QStringLiteral(", block %1 bytes").arg(editor.Block))
                       .toStdString());
    return text;
}

// A click in the text, and the comparison the watch posts after it.
void click(benchmark::State& state, bool bare)
{
    QPlainTextEdit* text = prepare(state, bare);
    if (!text)
        return;
    for (auto _ : state) {
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
        QCoreApplication::processEvents();
    }
}

// A key press in the text: a letter typed, then taken back with Backspace,
// one key per iteration, so that the text keeps its length. In the editor
// each changes the object's text and starts a new transfer.
void key(benchmark::State& state, bool bare)
{
    QPlainTextEdit* text = prepare(state, bare);
    if (!text)
        return;
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    bool typed = false;
    for (auto _ : state) {
        QTest::keyClick(text, typed ? Qt::Key_Backspace : Qt::Key_X);
        QCoreApplication::processEvents();
        typed = !typed;
    }
}

void EditorClick(benchmark::State& state) { click(state, false); }
void EditorKey(benchmark::State& state) { key(state, false); }
void TextBoxAloneClick(benchmark::State& state) { click(state, true); }
void TextBoxAloneKey(benchmark::State& state) { key(state, true); }

BENCHMARK(EditorClick)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditorKey)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TextBoxAloneClick)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TextBoxAloneKey)->Arg(0)->Arg(1)->ArgName("long")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
