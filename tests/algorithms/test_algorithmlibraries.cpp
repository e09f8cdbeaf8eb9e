// The exports of the built PictureScan and AttractorWalk modules, loaded from
// the build's "Plugins" folder as the palette scan and the factory load them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <memory>

#include "abstrparameters.h"
#include "attractorworld.h"
#include "kvalgorithmscan.h"
#include "kvtestpaths.h"
#include "typeid.h"

namespace {

using TEnum = const char* (*)(int);
using TID = int (*)(int);
using TCreate = TAbstrAlgoParameters* (*)(TAbstrFactory*, int);

// Tests the C functions exported by the built algorithm libraries in the build's "Plugins" folder.
// Library loads one file with QLibrary and resolves EnumAlgorithms, AssignMenu, GetUniqueID,
// GetObjectFlags and CreateAlgorithm into function pointers, and also requires ShowHelp. A failed
// load or lookup is only recorded, leaving a null pointer, so every test asserts on Create before
// calling anything. Objects are created with the AttractorWorld factory. The tests walk the two
// multi-algorithm libraries past their last index, run the module scan for names and 24×24
// pictures, and check each single-algorithm library and its picture.
struct Library {
    // The path is KV_BIN_DIR, then "/Plugins/", then the file name, for example
    // "/Plugins/rhythm.so".
    explicit Library(const char* file) : Module(QStringLiteral(KV_BIN_DIR "/Plugins/") + QLatin1String(file))
    {
        EXPECT_TRUE(Module.load()) << qPrintable(Module.errorString());
        // resolve gives null for a missing symbol, so the check below catches every export absent
        // from the file.
        Enum = reinterpret_cast<TEnum>(Module.resolve("EnumAlgorithms"));
        Menu = reinterpret_cast<TEnum>(Module.resolve("AssignMenu"));
        ID = reinterpret_cast<TID>(Module.resolve("GetUniqueID"));
        Flags = reinterpret_cast<TID>(Module.resolve("GetObjectFlags"));
        Create = reinterpret_cast<TCreate>(Module.resolve("CreateAlgorithm"));
        EXPECT_TRUE(Enum && Menu && ID && Flags && Create && Module.resolve("ShowHelp"));
    }
    QLibrary Module;
    TEnum Enum = nullptr;
    TEnum Menu = nullptr;
    TID ID = nullptr;
    TID Flags = nullptr;
    TCreate Create = nullptr;
};

// The factory and engine the created objects register with.
using AlgorithmLibraries = AttractorWorld;

}  // namespace

// Every index within a library's list gives its name, its ID and the menu "General". At the count,
// and at 5 or -1, Enum and Menu return empty strings and ID returns 0. Both libraries give the
// same flags.
TEST_F(AlgorithmLibraries, EachLibraryListsItsAlgorithmsAndStopsAfterTheLast)
{
    struct Case {
        const char* file;
        std::vector<std::pair<int, const char*>> algorithms;
    };
    const Case cases[] = {
        {"PictureScan.so",
         {{kvTypeId("Aifs"), "2D-IFS Picture Scan"}, {kvTypeId("Aqrd"), "2D-Quadratic Picture Scan"}, {kvTypeId("Afre"), "Free-Form Picture Scan"}}},
        {"AttractorWalk.so", {{kvTypeId("MIFS"), "2D-IFS Attractor Walk"}, {kvTypeId("MQRD"), "2D-Quadratic Attractor Walk"}}},
    };
    for (const Case& c : cases) {
        Library library(c.file);
        ASSERT_TRUE(library.Create) << c.file;
        const int count = int(c.algorithms.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_STREQ(library.Enum(i), c.algorithms[size_t(i)].second) << c.file << " " << i;
            EXPECT_EQ(library.ID(i), c.algorithms[size_t(i)].first) << c.file << " " << i;
            EXPECT_STREQ(library.Menu(i), "General") << c.file << " " << i;
        }
        EXPECT_STREQ(library.Enum(count), "") << c.file;
        EXPECT_STREQ(library.Menu(count), "") << c.file;
        EXPECT_STREQ(library.Menu(5), "") << c.file;
        EXPECT_EQ(library.ID(count), 0) << c.file;
        EXPECT_EQ(library.ID(-1), 0) << c.file;
        EXPECT_EQ(library.Flags(0), 0x002B0020) << c.file;
        // Each listed ID creates an object with that name and type ID.
        for (const auto& [id, name] : c.algorithms) {
            std::unique_ptr<TAbstrAlgoParameters> made(library.Create(&Factory, id));
            ASSERT_TRUE(made) << name;
            EXPECT_EQ(made->GetName(), QString::fromLatin1(name));
            EXPECT_EQ(made->GetParmTypeID(), id);
        }
    }
    Library pictureScan("PictureScan.so");
    // Each library returns null for an ID that belongs to the other library.
    EXPECT_EQ(pictureScan.Create(&Factory, kvTypeId("MIFS")), nullptr);
    Library attractorWalk("AttractorWalk.so");
    EXPECT_EQ(attractorWalk.Create(&Factory, kvTypeId("Afre")), nullptr);
}

TEST_F(AlgorithmLibraries, TheScanRegistersFiveAlgorithmsWithTheirPictures)
{
    struct Seen {
        QString Module;
        int ID;
        QString Name, Menu;
        QSize Picture;
    };
    std::vector<Seen> seen;
    kvplugin::ScanAlgorithmModules(QStringLiteral(KV_BIN_DIR "/Plugins"), nullptr,
                                   [&](const kvplugin::TAlgorithmListing& a) {
                                       // The listing's picture is loaded from the resource
                                       // ":/<module>/IMAGE<index>", for example
                                       // ":/PictureScan/IMAGE2".
                                       const QImage picture(QStringLiteral(":/%1/IMAGE%2")
                                                                .arg(a.ModuleBaseName)
                                                                .arg(a.Index));
                                       seen.push_back({a.ModuleBaseName, a.UniqueID, a.Name, a.Menu, picture.size()});
                                   });
    std::vector<QString> names;
    // Only these two modules are kept. The expected order lists AttractorWalk's algorithms before
    // PictureScan's, each in index order.
    for (const Seen& s : seen)
        if (s.Module == QLatin1String("PictureScan") || s.Module == QLatin1String("AttractorWalk")) {
            names.push_back(s.Name);
            EXPECT_EQ(s.Menu, QStringLiteral("General")) << qPrintable(s.Name);
            EXPECT_EQ(s.Picture, QSize(24, 24)) << qPrintable(s.Name);
        }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("2D-IFS Attractor Walk"),
                                           QStringLiteral("2D-Quadratic Attractor Walk"),
                                           QStringLiteral("2D-IFS Picture Scan"),
                                           QStringLiteral("2D-Quadratic Picture Scan"),
                                           QStringLiteral("Free-Form Picture Scan")}));
}

TEST_F(AlgorithmLibraries, SingleAlgorithmLibrariesAnswerTheirOneAlgorithm)
{
    struct Case {
        const char* file;
        int id;
        const char* name;
        const char* menu;
        int flags;
        // Left at 0 when omitted. The libraries that fill it in return their own ID for index 1 as
        // well.
        int idPastLast = 0;  // GetUniqueID of index 1
    };
    const Case cases[] = {
        {"LetterScan.so", kvTypeId("t2mM"), "Letter Scan", "General", 0x000B0020},
        {"KVFourier.so", kvTypeId("Wav0"), "Fourier Mapper", "General", 0x000B0020},
        {"SustainNote.so", kvTypeId("hold"), "Sustain Note", "Control", 0x00030020},
        {"dynamics.so", kvTypeId("Dyn0"), "Dynamics", "Control", 0x00130020},
        {"voicing.so", kvTypeId("FxVc"), "Fixed Voicing", "Melody / Harmony", 0x00130020},
        {"KVTextures.so", kvTypeId("TXTR"), "Instrumental Texture", "Arrange", 0x00130020, kvTypeId("TXTR")},
        {"KVThemes.so", kvTypeId("THem"), "Thematic Sequence", "Arrange", 0x00130020, kvTypeId("THem")},
        {"KVMixedChords01.so", kvTypeId("mxch"), "Algorithmic Chords", "Melody / Harmony", 0x20330020,
         kvTypeId("mxch")},
        {"KVAlgoScales01.so", kvTypeId("Kych"), "Algorithmic Scales", "Melody / Harmony", 0x20130020,
         kvTypeId("Kych")},
        {"KVFreeMeter.so", kvTypeId("Fmt0"), "Free Meter", "Rhythm / Meter", 0x00130020, kvTypeId("Fmt0")},
        {"KVEnvGrp.so", kvTypeId("eNgP"), "Envelopes Group", "Control", 0x00130022, kvTypeId("eNgP")},
        {"KVEnvAlgo.so", kvTypeId("eNal"), "Envelopes Algorithm", "Control", 0x00130020, kvTypeId("eNal")},
        {"KVAlgoText01.so", kvTypeId("Atx0"), "Algo Texture", "Arrange", 0x20130020, kvTypeId("Atx0")},
        {"KVContGrp.so", kvTypeId("cgRP"), "Variables Control Group", "Control", 0x00130022},
        {"KVContAlgo.so", kvTypeId("cntA"), "Variables Control Algorithm", "Control", 0x00130020},
        {"KVMetric.so", kvTypeId("Mtrc"), "Hierarchical Meter", "Rhythm / Meter", 0x00130020, kvTypeId("Mtrc")},
        {"KVCanon.so", kvTypeId("Fug0"), "Canon", "Arrange", 0x20330022, kvTypeId("Fug0")},
        {"KVDurGrs.so", kvTypeId("DrGp"), "Duration Group", "Arrange", 0x00130022, kvTypeId("DrGp")},
        {"KVAttGrps.so", kvTypeId("AtKs"), "Attack Group", "Arrange", 0x00130022, kvTypeId("AtKs")},
        {"KVAlgoDurGrs.so", kvTypeId("aDrG"), "Algorithmic Duration Group", "Arrange", 0x20130022, kvTypeId("aDrG")},
        {"KVAlgoAttGrps.so", kvTypeId("AKgs"), "Algorithmic Attack Group", "Arrange", 0x20130022, kvTypeId("AKgs")},
        {"rhythm.so", 0x6D796852, "Rhythm", "Rhythm / Meter", 0x00130020},
        {"KVPatterns02.so", kvTypeId("pat1"), "Pattern Generator", "Patterns", 0x00130022},
        {"KVPatterns01.so", kvTypeId("PAt0"), "Bass-Relative Pattern Generator", "Patterns", 0x00130022},
        {"KVRhythmMaker.so", kvTypeId("Drm0"), "Percussion Pattern", "Patterns", 0x00130022},
        {"Contours.so", kvTypeId("Cntr"), "Melodic Contours", "Melody / Harmony", 0x00130020},
    };
    for (const Case& c : cases) {
        Library library(c.file);
        ASSERT_TRUE(library.Create) << c.file;
        const int id = c.id;
        EXPECT_EQ(library.ID(0), id) << c.file;
        EXPECT_EQ(library.ID(1), c.idPastLast) << c.file;
        EXPECT_STREQ(library.Enum(0), c.name) << c.file;
        EXPECT_STREQ(library.Enum(1), "") << c.file;
        EXPECT_STREQ(library.Menu(0), c.menu) << c.file;
        EXPECT_STREQ(library.Menu(1), "") << c.file;
        EXPECT_EQ(library.Flags(0), c.flags) << c.file;
        // The flags do not depend on the index: index 7 answers the same as index 0.
        EXPECT_EQ(library.Flags(7), c.flags) << c.file;
        const auto objectName = reinterpret_cast<const char* (*)()>(library.Module.resolve("GetObjectName"));
        ASSERT_TRUE(objectName) << c.file;
        EXPECT_STREQ(objectName(), c.name) << c.file;
        std::unique_ptr<TAbstrAlgoParameters> made(library.Create(&Factory, id));
        ASSERT_TRUE(made) << c.file;
        EXPECT_EQ(made->GetName(), QString::fromLatin1(c.name)) << c.file;
        EXPECT_EQ(made->GetParmTypeFlags(), c.flags) << c.file;
        // Each library refuses an ID from AttractorWalk.
        EXPECT_EQ(library.Create(&Factory, kvTypeId("MIFS")), nullptr) << c.file;
        // The picture of the palette and of the object's blocks.
        EXPECT_EQ(QImage(QStringLiteral(":/%1/IMAGE0").arg(QFileInfo(QLatin1String(c.file)).baseName())).size(),
                  QSize(24, 24))
            << c.file;
    }
}
