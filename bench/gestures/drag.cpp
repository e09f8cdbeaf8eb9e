// What a click that selects a duration group's event and a drag of that
// event cost in the general view, the group's three tracks holding ~200
// notes in one project and ~1,000,000 in the other. Neither gesture touches
// a note: the goal is the large project within twice the small one.
#include <QMouseEvent>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <vector>

#include "benchworld.h"
#include "child.h"
#include "childparts.h"
#include "gestures.h"
#include "kvundo.h"
#include "typeid.h"

struct TChildFormProbe {
    TChildForm& F;
    int X(int time) const { return F.TimeToX(time); }
    int RowMiddle(TAbstrMusicObject* obj) const { return F.RowRect(F.FindNode(obj)).center().y(); }
    QWidget* TimeLine() const { return F.Image1; }
    const TMEvent* Selected() const { return F.FSelectedEvent; }
};

namespace {

constexpr int kTracks = 3;
constexpr int kGroupLength = 4 * 960;

// The real undo buffer and the composition engine behind the view's
// factory, as the program has them.
struct World : TBenchWorld {
    TKVUndoBuffer Undo;

    World() : TBenchWorld({"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVDurGrs.so"})
    {
        Factory->RegisterService(QStringLiteral("UndoBuffer"), &Undo);
    }
    ~World() { Factory->RegisterService(QStringLiteral("UndoBuffer"), nullptr); }
};

World* world = nullptr;

// A new composition cut to three tracks, moved under a duration group whose
// one event spans its first four measures; the tracks share `notes` eighth
// notes. The view is open on it, the group's row selected.
struct Project {
    TAbstrMusicObject* Root = nullptr;
    TAbstrMusicObject* Group = nullptr;
    TChildForm* View = nullptr;
    long Notes = 0;

    explicit Project(int notes)
    {
        Root = world->Factory->NewComposition();
        if (!Root)
            return;
        std::vector<TAbstrMusicObject*> tracks = World::NoteTracks(Root);
        for (size_t i = kTracks; i < tracks.size(); ++i) {
            Root->RemoveChild(tracks[i]);
            delete tracks[i];
        }
        tracks.resize(std::min<size_t>(tracks.size(), kTracks));
        Group = world->Factory->InsertAlgorithm(Root, kvTypeId("DrGp"));
        if (!Group || tracks.size() != size_t(kTracks))
            return;
        QByteArray block = benchDurationGroupBlock(kGroupLength);
        Group->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        for (size_t k = 0; k < tracks.size(); ++k) {
            Group->AddChild(tracks[k], nullptr, cpLast);
            TAbstrParameters* parms = tracks[k]->GetParameters();
            for (int i = int(k); i < notes; i += kTracks, ++Notes)
                parms->NewTMEvent(i / kTracks * 120, 120);
        }
        View = new TChildForm(world->Factory.get(), 0, Root);
        View->resize(1600, 500);
        View->show();
        QCoreApplication::processEvents();
        View->RebuildView();
        QCoreApplication::processEvents();
        View->SelectObject(Group);
        QCoreApplication::processEvents();
    }
    ~Project()
    {
        delete View;
        delete Root;
    }
    bool Ready() const { return View && Notes > 0; }

    // The left button at `time` on the group's row, as the mouse sends it.
    void Mouse(QEvent::Type type, int time)
    {
        TChildFormProbe probe{*View};
        const QPointF at(probe.X(time) + 2, probe.RowMiddle(Group));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, View->mapToGlobal(at.toPoint()), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(probe.TimeLine(), &e);
    }
    void Click(int time)
    {
        Mouse(QEvent::MouseButtonPress, time);
        Mouse(QEvent::MouseButtonRelease, time);
    }
    void Drag(int from, int to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, (from + to) / 2);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }
};

// One project of each size for the whole run.
Project* projectOf(int notes)
{
    static std::map<int, Project*> made;
    if (!world) {
        world = new World;
        kvAtBenchEnd([] {
            for (auto& [n, project] : made)
                delete project;
            made.clear();
            delete world;
            world = nullptr;
        });
    }
    Project*& p = made[notes];
    if (!p)
        p = new Project(notes);
    return p;
}

// The click that selects the event; an untimed click on empty space of the
// row before each takes the selection away again.
void BM_ClickSelectsGroupEvent(benchmark::State& state)
{
    Project* p = projectOf(int(state.range(0)));
    if (!p->Ready()) {
        state.SkipWithError("no project: are the modules built?");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        p->Click(8000);
        state.ResumeTiming();
        p->Click(480);
    }
    state.counters["notes"] = double(p->Notes);
    state.counters["selected"] = TChildFormProbe{*p->View}.Selected() ? 1 : 0;
}

// The selected event dragged two measures right and, the next time, back.
void BM_DragSelectedGroupEvent(benchmark::State& state)
{
    Project* p = projectOf(int(state.range(0)));
    if (!p->Ready()) {
        state.SkipWithError("no project: are the modules built?");
        return;
    }
    p->Click(480);
    int at = 0;
    for (auto _ : state) {
        const int to = at == 0 ? 1920 : 0;
        p->Drag(at + 480, to);
        at = to;
    }
    const TMEvent* e = TChildFormProbe{*p->View}.Selected();
    state.counters["notes"] = double(p->Notes);
    state.counters["moved"] = e && e->Time == at ? 1 : 0;
}

BENCHMARK(BM_ClickSelectsGroupEvent)->Arg(200)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragSelectedGroupEvent)->Arg(200)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
