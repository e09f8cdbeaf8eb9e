// A full repaint of the general view's time line: eight tracks of 10,000
// notes each, drawn the way a note track draws them (a forward pass over its
// notes, one DrawEventLine per sounding note, then its row title). The goal
// is a full repaint within 16 ms.
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <vector>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "child.h"

// Reaches into the form: Paint runs the time line's paint directly, Zoom sets the ticks per pixel
// and then updates the scroll bar to the new scale, and ScrollTo sets the scroll bar's value to a
// time.
struct TChildFormProbe {
    TChildForm& F;
    void Paint() { F.PaintTimeLine(); }
    void Zoom(double ticksPerPixel) { F.FTicksPerPixel = ticksPerPixel; F.UpdateScrollBar(); }
    void ScrollTo(int time) { F.ScrollBar->setValue(time); }
};

namespace {

// Articulation is the percent of Duration that sounds; Display uses it to shorten each drawn line.
struct Note : TMEvent {
    int Pitch = 60;
    int Articulation = 90;
};

// A music object with a note list and the note track's way of drawing it.
class NoteRow : public TAbstrMusicObject {
public:
    // Notes start at 0 and are spaced evenly, so they stay sorted by time, which Display's early
    // stop relies on; pitches run 36 to 83, e.g. seed 1 gives 41, 48, 55 for the first three
    // notes.
    NoteRow(const QString& name, int spacing, int duration, int seed) : Name(name)
    {
        Notes.resize(10000);
        for (int i = 0; i < 10000; ++i) {
            Notes[size_t(i)].Time = i * spacing;
            Notes[size_t(i)].Duration = duration;
            Notes[size_t(i)].Pitch = 36 + (i * 7 + seed * 5) % 48;
        }
    }
    QString Name, FileName;
    TAbstrMusicObject* Parent = nullptr;
    std::vector<Note> Notes;
    std::vector<TAbstrMusicObject*> Children;
    std::vector<QWidget*> Views;
    std::map<QString, QVariant> Attributes;

    // Draws each note whose sounding span overlaps from..to and stops at the first note starting
    // at or after to; with duration 240 and articulation 90 a note at 1000 ends at 1216. y puts
    // higher pitches higher in the row, less 5 pixels: a row from 0 to 40 draws pitch 64 at 40 -
    // 35 * 64 / 128 = 22.5, cut to 22.
    void Display(TAbstrMusicForm& view, QRect& row, int from, int to) override
    {
        TTimelineInfo info;
        view.GetTimelineInfo(info);
        if (!info.Canvas)
            return;
        // The pen is changed around the note lines only and put back before the row title is
        // drawn.
        const QPen old = info.Canvas->pen();
        info.Canvas->setPen(Qt::blue);
        const int top = row.top(), bottom = row.bottom();
        for (const Note& n : Notes) {
            const int end = n.Time + n.Duration * n.Articulation / 100;
            if (end > from && n.Time < to) {
                const int y = int(bottom - double(bottom - top - 5) * n.Pitch / 128);
                view.DrawEventLine(row, &n, n.Time, end, y);
            } else if (n.Time >= to) {
                break;
            }
        }
        info.Canvas->setPen(old);
        view.DrawRowTitle(row, QStringLiteral("Acoustic Grand Piano"));
    }

    QString& GetName() override { return Name; }
    QString& GetFileName() override { return FileName; }
    TAbstrMusicObject* GetParent() override { return Parent; }
    TAbstrParameters* GetParameters() override { return nullptr; }
    TAbstrMusicObject* Clone() override { return nullptr; }
    void CollectParameters(TParametersVector&, int) override {}
    // Lists this object first, then each child's objects, depth first.
    void CollectObjects(std::vector<TAbstrMusicObject*>& out) override
    {
        out.push_back(this);
        for (TAbstrMusicObject* c : Children)
            c->CollectObjects(out);
    }
    bool IsContainer() override { return !Children.empty(); }
    bool HasViews() override { return !Views.empty(); }
    TAbstrMusicForm* FindView(int) override { return nullptr; }
    void SetParent(TAbstrMusicObject* p) override { Parent = p; }
    void SetName(const QString& n) override { Name = n; }
    void SetFileName(const QString& n) override { FileName = n; }
    void SetParameters(TAbstrParameters*) override {}
    // Returns 1 and the stored value, or 0 with value left untouched when no such attribute was
    // set.
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        auto it = Attributes.find(name);
        if (it == Attributes.end())
            return 0;
        value = it->second;
        return 1;
    }
    int SetAttributeValue(const QString&, const QVariant&) override { return 0; }
    int Signal(AMOEvent, int) override { return 0; }
    // Ignores the position and the second object: each child is appended and gets this row as its
    // parent.
    int AddChild(TAbstrMusicObject* c, TAbstrMusicObject*, TChildPosition) override
    {
        Children.push_back(c);
        c->SetParent(this);
        return 1;
    }
    void RemoveChild(TAbstrMusicObject*) override {}
    void AddView(QWidget* v) override { Views.push_back(v); }
    void RemoveView(QWidget* v) override
    {
        Views.erase(std::remove(Views.begin(), Views.end(), v), Views.end());
    }
    void RefreshViews() override {}
    void SetDisplayInfo(const TDataDisplayInfo&) override {}
    void GetDisplayInfo(TDataDisplayInfo&) override {}
    int Save(TAbstrKVFiler&) override { return 0; }
    int SaveToStream(unsigned char**) override { return 0; }
    void LoadFromStream(const unsigned char*, int) override {}
    void PreCompose(TAbstrCompEnvironment&, int, int) override {}
    int Compose(TAbstrCompEnvironment&, int) override { return 0; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
};

QApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_view";
    static char* argv[] = {name, nullptr};
    // Created on the first call and never deleted, so every run shares one application.
    static QApplication* instance = new QApplication(argc, argv);
    return instance;
}

// spacing and duration of the notes, the zoom, and where the view is scrolled
// to (0 start, 1 end of the notes).
void RepaintEightTracks(benchmark::State& state)
{
    app();
    const int spacing = int(state.range(0));
    const int duration = int(state.range(1));
    const double zoom = double(state.range(2));
    const bool atEnd = state.range(3) != 0;
    // The song row holds no notes of its own; its attributes give the length and meter, and the
    // eight track rows become its children.
    auto root = std::make_unique<NoteRow>(QStringLiteral("Song"), 1, 1, 0);
    root->Notes.clear();
    // Slightly past the last note's end: at spacing 120 and duration 240 the last note starts at
    // 1,199,880 and ends at 1,200,120, while length is 1,200,240.
    const int length = spacing * 10000 + duration;
    root->Attributes[QStringLiteral("Length")] = length;
    root->Attributes[QStringLiteral("TicksPerBeat")] = 240;
    root->Attributes[QStringLiteral("BeatsPerMeasure")] = 4;
    std::vector<std::unique_ptr<NoteRow>> tracks;
    for (int i = 0; i < 8; ++i) {
        tracks.push_back(std::make_unique<NoteRow>(QStringLiteral("Track %1").arg(i + 1), spacing,
                                                   duration, i));
        root->AddChild(tracks.back().get(), nullptr, cpLast);
    }
    auto* view = new TChildForm(nullptr, 0, root.get());
    view->resize(1600, 340);
    // Shown and given passes of the event loop before and after RebuildView, so the paints timed
    // below find the view already set up.
    view->show();
    QCoreApplication::processEvents();
    view->RebuildView();
    QCoreApplication::processEvents();
    TChildFormProbe probe{*view};
    probe.Zoom(zoom);
    probe.ScrollTo(atEnd ? length : 0);
    int64_t lines = 0;
    // Only the time line's paint is timed; ClobberMemory keeps its drawing from being treated as
    // unused.
    for (auto _ : state) {
        probe.Paint();
        benchmark::ClobberMemory();
    }
    TTimelineInfo info;
    view->GetTimelineInfo(info);
    // Counts track one's notes overlapping the visible span, LeftTime to LeftTime plus Width times
    // ticks per pixel, using full durations; all eight tracks share times and durations, so the
    // count is multiplied by eight.
    for (const Note& n : tracks[0]->Notes)
        if (n.Time < info.LeftTime + info.Width * zoom && n.Time + n.Duration > info.LeftTime)
            ++lines;
    state.counters["notes_drawn"] = double(lines * 8);
    state.counters["width_px"] = info.Width;
    delete view;
    // tracks is destroyed before root, so the children list is emptied first to leave root with no
    // pointers to freed rows.
    root->Children.clear();
}

}  // namespace

// Notes every 120 ticks (an eighth), 20 ticks per pixel: a usual screen.
BENCHMARK(RepaintEightTracks)->Args({120, 240, 20, 0})->Args({120, 240, 20, 1})
    // Dense notes (every 10 ticks) zoomed out to 40: thousands of lines per row.
    ->Args({10, 30, 40, 0})->Args({10, 30, 40, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
