// The picture scan's algorithm: the channels of a pixel, Map's scaling and
// quantising, where the point samples the picture, the tracks and the
// control variables under the parent, loading pictures, the editor's kinds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "attractorworld.h"
#include "algoparms.h"
#include "fakecompenv.h"
#include "freeattractor.h"
#include "qtenvironment.h"

using namespace kvpicturescan;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_picturescan"));

// Adds a temporary folder to AttractorWorld's tracks, factory and message sink, so each test can
// write its own pictures and remove them afterwards.
class PictureScan : public AttractorWorld {
protected:
    // A picture of the given colours in one row.
    QString Picture(const char* file, std::initializer_list<QRgb> colours, const char* format = "BMP")
    {
        // Each colour becomes one pixel, left to right, so the x of a colour is its position in
        // the list.
        QImage image(int(colours.size()), 1, QImage::Format_RGB32);
        int x = 0;
        for (QRgb c : colours)
            image.setPixel(x++, 0, c);
        const QString path = Folder.filePath(QString::fromLatin1(file));
        // A failed save fails the test but still returns the path, so later steps see a missing
        // file.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // These tests call it only on algorithms built with kAfre.
    static TFreeAttractor& Orbit(TAlgoParms& algo) { return *static_cast<TFreeAttractor*>(algo.GetAttractor()); }

    QTemporaryDir Folder;
};

}  // namespace

TEST_F(PictureScan, APureRedPixelGivesTheFourteenChannels)
{
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    ASSERT_TRUE(algo.LoadPicture(Picture("red.bmp", {qRgb(255, 0, 0)})));
    algo.SamplePicture();
    // Pixel holds the red byte in the low position, the reverse of QRgb, where red 255 reads as
    // 0x00FF0000.
    EXPECT_EQ(algo.Pixel, 0x000000FFu);
    // The fourteen expected values are checked by position, and each failure names the channel
    // from kChannelNames.
    const double expected[kChannelCount] = {1, 0, 0, 0.5, 0.5, 0, 1.0 / 3, 0, 1, 1, 0.5, 0.5, 1, 2.0 / 3};
    for (int i = 0; i < kChannelCount; ++i)
        EXPECT_DOUBLE_EQ(algo.Channels[i], expected[i]) << kChannelNames[i];
}

TEST_F(PictureScan, MapScalesTheChannelIntoTheRangeAndQuantises)
{
    TestTrack& track = AddTrack({QStringLiteral("Pitch")});
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    Place(algo);
    ASSERT_TRUE(algo.LoadPicture(Picture("red.bmp", {qRgb(255, 0, 0)})));
    algo.SamplePicture();
    // Ties Pitch on this track to channel 4, which reads 0.5 for pure red.
    algo.SetMapping({{{Index("Pitch"), &track}, 4}});  // RG: 0.5
    FakeCompEnvironment env;
    struct Case {
        const char* name;
        int step;
        uint32_t flags;
        int expected;
    };
    const Case cases[] = {
        {"40..100 at 0.5", 1, 0, 70},
        {"Step 12", 12, 0, 60},
        {"just reset", 1, vfJustReset, 55},
    };
    // 0.5 of the range 40..100 gives 40 + 30 = 70. With Step 12 the same value comes out as 60.
    // With vfJustReset, Map ignores the channel and returns SetStart, 55.
    for (const Case& c : cases) {
        TVariableProperties v;
        v.Owner = &track;
        v.VariableIndex = Index("Pitch");
        v.Low = 40;
        v.High = 100;
        v.Step = c.step;
        v.Flags = c.flags;
        v.SetStart = 55;
        EXPECT_EQ(algo.Map(env, v), c.expected) << c.name;
    }
    TVariableProperties other;
    other.Owner = &track;
    other.VariableIndex = Index("Volume");
    other.SetStart = 33;
    // Volume was never mapped to a channel, so Map falls back to SetStart.
    EXPECT_EQ(algo.Map(env, other), 33);  // no channel: the start value
}

TEST_F(PictureScan, TracksReadOnePointPerStepOrSuccessivePointsPerRequest)
{
    TestTrack& first = AddTrack({QStringLiteral("Volume")});
    TestTrack& second = AddTrack({QStringLiteral("Volume")});
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    Place(algo);
    // Red at column 0 and black at column 1, matching the orbit points (0, 0) and (1, 0) added
    // next.
    ASSERT_TRUE(algo.LoadPicture(Picture("two.bmp", {qRgb(255, 0, 0), qRgb(0, 0, 0)})));
    Orbit(algo).AddPoint(0, 0);
    Orbit(algo).AddPoint(1, 0);
    // Selecting the variable makes composing register a controller for it. The fixed-seed test
    // leaves it unselected and sees none.
    algo.SetControlVariableSelected(0, true);
    algo.SetMapping({{{Index("Volume"), &first}, 1}, {{Index("Volume"), &second}, 1}});
    FakeCompEnvironment env;
    auto requests = [&] {
        std::vector<int> values;
        for (TestTrack* track : {&first, &second}) {
            TVariableProperties v;
            v.Owner = track;
            v.VariableIndex = Index("Volume");
            v.High = 100;
            values.push_back(algo.Map(env, v));
        }
        return values;
    };
    for (const auto& [advance, expected] :
         {std::pair<bool, std::vector<int>>{false, {0, 0}}, {true, {0, 100}}}) {
        algo.SetAdvancePerRequest(advance);
        // Each pass restarts from PreCompose, so the two modes begin at the same point.
        algo.PreCompose(env, 0, 960);
        algo.Compose(env, 0);  // the second point drawn: black
        // Both tracks share the Volume variable, yet only one controller is registered.
        EXPECT_EQ(env.Controllers.count(Index("Volume")), 1u);
        // Per step, both tracks read the drawn black point and get 0. Per request, the second
        // request moves on to another point and gets 100.
        EXPECT_EQ(requests(), expected) << "advance per request " << advance;
    }
}

TEST_F(PictureScan, APointBeyondTheLimitsSamplesTheEdgeColumns)
{
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    ASSERT_TRUE(algo.LoadPicture(Picture("three.bmp", {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)})));
    TFreeAttractor& orbit = Orbit(algo);
    orbit.AddPoint(-0.5f, 0.5f);
    orbit.AddPoint(1.5f, 0.5f);
    // As the free attractor tests show, the first sample after Initialize takes the second point.
    // So x = 1.5 is read first and clamps to column 2 (blue); then x = −0.5 clamps to column 0
    // (red).
    orbit.Initialize();
    algo.SamplePicture();
    EXPECT_EQ(algo.PixelX, 2);
    // Blue reads 0x00FF0000 because Pixel swaps red and blue relative to QRgb.
    EXPECT_EQ(algo.Pixel, 0x00FF0000u);
    algo.SamplePicture();
    EXPECT_EQ(algo.PixelX, 0);
    EXPECT_EQ(algo.Pixel, 0x000000FFu);
}

TEST_F(PictureScan, TracksAndVariablesFollowTheParentsTracks)
{
    TestTrack& first = AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
    TestTrack& second = AddTrack({QStringLiteral("volume"), QStringLiteral("Duration")});
    TAlgoParms algo(&Factory, kAifs, kPictureScanFlags);
    Place(algo);
    // Tracks are listed in the parent's order of adding.
    EXPECT_EQ(algo.GetTracks(), (std::vector<TAbstrParameters*>{&first, &second}));
    QStringList names;
    for (int i = 0; i < algo.GetControlVariableCount(); ++i)
        names << algo.GetControlVariableName(i);
    // The lowercase "volume" of the second track joins the first track's "Volume". Names keep the
    // spelling first seen and the order of first appearance.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Pitch"), QStringLiteral("Volume"), QStringLiteral("Duration")}));

    // A track added later has no channel until the user gives it one.
    algo.SetMapping({{{Index("Volume"), &first}, 1}});
    TestTrack& third = AddTrack({QStringLiteral("Volume")});
    FakeCompEnvironment env;
    algo.PreCompose(env, 0, 960);
    // PreCompose picks up the track added after placing.
    EXPECT_EQ(algo.GetTracks().size(), 3u);
    TVariableProperties v;
    v.Owner = &third;
    v.VariableIndex = Index("Volume");
    v.SetStart = 90;
    // The new track's Volume has no entry in the mapping, so Map returns its SetStart of 90.
    EXPECT_EQ(algo.Map(env, v), 90);
}

TEST_F(PictureScan, AFixedSeedRepeatsTheWalk)
{
    AddTrack({QStringLiteral("Pitch")});
    TAlgoParms algo(&Factory, kAqrd, kPictureScanFlags);
    Place(algo);
    algo.SetAttributeValue(QStringLiteral("SeedValue"), 41);
    FakeCompEnvironment env;
    std::vector<int> runs[2];
    for (auto& run : runs) {
        algo.PreCompose(env, 0, 960);
        for (int step = 0; step < 20; ++step) {
            algo.Compose(env, step * 60);
            // Packs column and row into one number for comparison; this assumes a row below 1000,
            // true of any picture used here.
            run.push_back(algo.PixelX * 1000 + algo.PixelY);
        }
    }
    // With seed 41, restarting through PreCompose repeats the same 20 sampled positions.
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(env.Controllers.count(Index("Pitch")), 0u);  // not selected: not controlled
}

TEST_F(PictureScan, PicturesAreFoundBesideTheLastFileOrNamedInTheMessage)
{
    const QString red = Picture("red.bmp", {qRgb(255, 0, 0)});
    // Points the factory at the folder, which is where a stored path that no longer exists is
    // looked for by file name.
    Factory.PictureFileName = Folder.path();
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    // Before any picture is loaded, the algorithm holds a 544×350 starting picture.
    EXPECT_EQ(algo.GetPicture().size(), QSize(544, 350));  // the starting picture

    struct Case {
        const char* name;
        QString stored;
        QString loaded;  // empty: not loaded
    };
    const QString jpeg = Picture("photo.jpg", {qRgb(0, 0, 255)}, "JPEG");
    // The same JPEG bytes under an uppercase extension. The case list expects this copy to be read
    // as a bitmap and fail.
    QFile::copy(jpeg, Folder.filePath(QStringLiteral("upper.JPG")));
    const Case cases[] = {
        {"where it was stored", red, red},
        {"beside the last file", QStringLiteral("C:\\pictures\\red.bmp"), red},
        {".jpg as JPEG", jpeg, jpeg},
        {".JPG read as a bitmap", Folder.filePath(QStringLiteral("upper.JPG")), QString()},
        {"nowhere", QStringLiteral("/no/such/gone.bmp"), QString()},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the check for exactly one message counts only this load.
        Sink.Messages.clear();
        TAlgoParms target(&Factory, kAfre, kPictureScanFlags);
        // A block naming the picture; the marker is missing, so the
        // attractor stays as it was.
        load(target, head(410, 0, true) + i32(0) + i32(0) + i32(0) + i32(c.stored.toLocal8Bit().size() + 1) +
                         c.stored.toLocal8Bit() + '\0' + name("") + f32(0.5f) + f32(0.5f) + i32(3) + i32(0));
        if (c.loaded.isEmpty()) {
            EXPECT_EQ(target.GetPictureFileName(), QString()) << c.name;
            // A failed load keeps the starting picture and clears the stored file name.
            EXPECT_EQ(target.GetPicture().size(), QSize(544, 350)) << c.name;
            ASSERT_EQ(Sink.Messages.size(), 1) << c.name;
            // The stored picture is named, not the folder the dialog handed back.
            EXPECT_EQ(Sink.Messages[0], QStringLiteral("Unable to load image: ") + c.stored) << c.name;
        } else {
            EXPECT_EQ(target.GetPictureFileName(), c.loaded) << c.name;
            EXPECT_EQ(target.GetPicture().size(), QSize(1, 1)) << c.name;
            EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name;
        }
    }
}

TEST_F(PictureScan, TheEditorKindFollowsTheIdAndTheFormOpensOnce)
{
    AddTrack({QStringLiteral("Pitch")});
    // Attractor kinds are 0, 1 and 2 for kAifs, kAqrd and kAfre.
    const std::pair<int, int> kinds[] = {{kAifs, 0}, {kAqrd, 1}, {kAfre, 2}};
    for (const auto& [id, kind] : kinds)
        EXPECT_EQ(TAlgoParms(&Factory, id, kPictureScanFlags).GetAttractorKind(), kind);

    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    algo.SetName(QStringLiteral("Free-Form Picture Scan"));
    Place(algo);
    algo.ShowEditor();
    algo.ShowEditor();
    int forms = 0;
    // Counts visible top-level windows carrying the algorithm's name. Two ShowEditor calls must
    // leave just one.
    for (QWidget* w : QApplication::topLevelWidgets())
        forms += w->isVisible() && w->windowTitle() == QLatin1String("Free-Form Picture Scan");
    EXPECT_EQ(forms, 1);
    // Opening the editor does not change the control variables taken from the single Pitch track.
    EXPECT_EQ(algo.GetControlVariableCount(), 1);
}

TEST_F(PictureScan, ACloneCarriesTheWholeStateThroughTheBlock)
{
    TestTrack& track = AddTrack({QStringLiteral("Pitch")});
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    Place(algo);
    algo.SetControlVariableSelected(0, true);
    algo.SetMapping({{{Index("Pitch"), &track}, 7}});
    Orbit(algo).AddPoint(0.25f, 0.5f);
    algo.SetAdvancePerRequest(false);
    std::unique_ptr<TAbstrParameters> copy(algo.Clone());
    ASSERT_TRUE(copy);
    // The copy's saved block matches the original's byte for byte. The checks below then confirm
    // that the advance setting and the orbit point came across.
    EXPECT_EQ(blockOf(*copy), blockOf(algo));
    auto* typed = dynamic_cast<TAlgoParms*>(copy.get());
    ASSERT_TRUE(typed);
    EXPECT_FALSE(typed->GetAdvancePerRequest());
    EXPECT_EQ(Orbit(*typed).Orbit.size(), 1u);
}
