// The project file: bytes written out by hand from the file's tables, round
// trips of nested trees, and damaged files refused with no tree left.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <memory>

#include "absmusicform.h"
#include "blockbytes.h"
#include "filerworld.h"
#include "musiccontainer.h"
#include "projectfiler.h"

namespace {

class ProjectFilerTest : public FilerTest {
protected:
    // A parentless root of the composition kind without views.
    std::unique_ptr<TAbstrMusicObject> Root(const char* name = "Song", const QByteArray& block = {})
    {
        return std::unique_ptr<TAbstrMusicObject>(Node(kComp, QString::fromLatin1(name), nullptr, block));
    }
    QByteArray Written(TAbstrMusicObject* root)
    {
        TProjectFiler filer(Factory.get());
        return filer.WriteBytes(root);
    }
    // Reads bytes into a new root and describes it; the error's text when
    // the reading fails.
    QString ReadBack(const QByteArray& bytes)
    {
        auto root = Root("Fresh");
        TProjectFiler filer(Factory.get());
        try {
            filer.ReadBytes(root.get(), bytes);
        } catch (const std::exception& e) {
            return QStringLiteral("error: ") + QString::fromLocal8Bit(e.what());
        }
        return Describe(root.get());
    }
};

// The root container "Song" of the composition kind (state block 01 02 03,
// no view open) holding the leaf "Lead" of a kind whose SaveToStream gives
// no buffer:
//   KVPR 93
//   CNTR 77
//     DATA 17: n=5 "Song\0", "XXx0", slot count 0
//     COMP 11: DATA 3: 01 02 03
//     OBJT 25
//       DATA 9: n=5 "Lead\0"
//       LEAF 0
TEST_F(ProjectFilerTest, TheExampleTreeIsWrittenByteForByte)
{
    auto root = Root("Song", QByteArray("\x01\x02\x03", 3));
    Node(kLeaf, QStringLiteral("Lead"), root.get());
    const QByteArray expected = Hex("'KVPR' 5D000000"
                                    "'CNTR' 4D000000"
                                    "  'DATA' 11000000 05000000 'Song' 00 'XXx0' 00000000"
                                    "  'COMP' 0B000000 'DATA' 03000000 010203"
                                    "  'OBJT' 19000000"
                                    "    'DATA' 09000000 05000000 'Lead' 00"
                                    "    'LEAF' 00000000");
    EXPECT_EQ(Written(root.get()).toHex(' '), expected.toHex(' '));
}

// The example tree with state blocks on both sides of the size a block is
// written apart from the bytes around it: the same bytes from memory and on
// disk, the record sizes before the block set after it was written.
TEST_F(ProjectFilerTest, LargeStateBlocksAreWrittenByteForByte)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const int n : {65535, 65536, 70001}) {
        SCOPED_TRACE(n);
        QByteArray block(n, '\0');
        for (int i = 0; i < n; ++i)
            block[i] = char(i * 7 + i / 251);
        auto root = Root("Song", block);
        Node(kLeaf, QStringLiteral("Lead"), root.get());
        using kvblock::i32;
        const QByteArray expected = QByteArray("KVPR") + i32(90 + n) + QByteArray("CNTR") + i32(74 + n) +
                                    Hex("'DATA' 11000000 05000000 'Song' 00 'XXx0' 00000000") +
                                    QByteArray("COMP") + i32(8 + n) + QByteArray("DATA") + i32(n) + block +
                                    Hex("'OBJT' 19000000"
                                        "  'DATA' 09000000 05000000 'Lead' 00"
                                        "  'LEAF' 00000000");
        ASSERT_EQ(expected.size(), 90 + n);
        EXPECT_TRUE(Written(root.get()) == expected);

        const QString path = folder.filePath(QStringLiteral("large.kvp"));
        TProjectFiler filer(Factory.get());
        filer.SetFileName(path);
        filer.Write(root.get());
        EXPECT_TRUE(ReadFile(path) == expected);
    }
}

TEST_F(ProjectFilerTest, NamesAndViewSlotsAreWrittenAsTheTablesSay)
{
    struct Case {
        const char* name;
        bool view;        // a view open on the root
        bool closeView;   // and closed again
        const char* expected;
    };
    const Case cases[] = {
        // An empty name is n = 1 and one zero byte.
        {"", false, false,
         "'KVPR' 2D000000 'CNTR' 1D000000 'DATA' 0D000000 01000000 00 'XXx0' 00000000"
         "'COMP' 00000000"},
        // A view leaves its slot and the spare slot behind it.
        {"V", true, false,
         "'KVPR' 43000000 'CNTR' 33000000 'DATA' 23000000 02000000 'V' 00 'XXx0' 02000000"
         "'FVW0' 05000000 'VIEW0' 00000000 00000000 'COMP' 00000000"},
        // A closed view leaves an empty slot: id 0, size 0, no bytes.
        {"V", true, true,
         "'KVPR' 3E000000 'CNTR' 2E000000 'DATA' 1E000000 02000000 'V' 00 'XXx0' 02000000"
         "00000000 00000000 00000000 00000000 'COMP' 00000000"},
    };
    for (const Case& c : cases) {
        TAbstrMusicObject* root = c.view ? Factory->CreateComponent(kComp, nullptr, false)
                                         : Node(kComp, QString(), nullptr);
        ASSERT_TRUE(root) << c.name;
        root->SetName(QString::fromLatin1(c.name));
        if (c.closeView) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* view = dynamic_cast<TAbstrMusicForm*>(w))
                    if (view->GetRootObject() == root)
                        view->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(Written(root).toHex(' '), Hex(c.expected).toHex(' ')) << c.name << c.view << c.closeView;
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ProjectFilerTest, NestedContainersAndTheirSiblingsReadBackInPlace)
{
    auto root = Root("Song", "settings");
    TAbstrMusicObject* a = Node(kBox, QStringLiteral("A"), root.get(), "box a");
    Node(kLeaf, QStringLiteral("a1"), a, "one");
    TAbstrMusicObject* b = Node(kBox, QStringLiteral("B"), a);
    Node(kLeaf, QStringLiteral("b1"), b, "deep");
    Node(kLeaf, QString(), b);
    Node(kLeaf, QStringLiteral("a2"), a);
    Node(kLeaf, QStringLiteral("C"), root.get(), "after");
    const QString tree = Describe(root.get());
    EXPECT_EQ(tree, QStringLiteral("Song[COMP]{settings}(A[CONT]{box a}(a1[LEAF]{one}, "
                                   "B[CONT](b1[LEAF]{deep}, [LEAF]), a2[LEAF]), C[LEAF]{after})"));
    // The root, made as "Fresh", takes the name of the file's root record.
    EXPECT_EQ(ReadBack(Written(root.get())), tree);

    // The read tree hears of its new structure once, not once per node.
    auto fresh = Root("Fresh");
    TProjectFiler filer(Factory.get());
    filer.ReadBytes(fresh.get(), Written(root.get()));
    std::vector<TAbstrMusicObject*> nodes;
    fresh->CollectObjects(nodes);
    for (TAbstrMusicObject* node : nodes)
        EXPECT_EQ(AttributeOf(node, "Structure"), QStringLiteral("1")) << qPrintable(node->GetName());
}

// Records written out by hand: a container whose records are followed by a
// sibling leaf, a parameter record of an unknown kind, a second parameter
// record, and the root's block under another kind's tag.
TEST_F(ProjectFilerTest, RecordsByHandReadAsTheReaderWalksThem)
{
    struct Case {
        const char* name;
        const char* bytes;  // after the header, which the case gets
        const char* tree;
    };
    const Case cases[] = {
        {"sibling after a closed container",
         "'CNTR' 49000000 'DATA' 05000000 01000000 00"
         "  'CNTR' 1E000000 'DATA' 06000000 02000000 'A' 00 'OBJT' 08000000 'DATA' 00000000"
         "  'OBJT' 0E000000 'DATA' 06000000 02000000 'B' 00",
         "[COMP](A[-]([-]), B[-])"},
        {"unknown kind and second parameter record skipped",
         "'CNTR' 50000000 'DATA' 05000000 01000000 00"
         "  'OBJT' 3B000000 'DATA' 06000000 02000000 'L' 00"
         "    'ZZZZ' 0B000000 'DATA' 03000000 'zzz'"
         "    'LEAF' 0A000000 'DATA' 02000000 'ok'"
         "    'LEAF' 00000000",
         "[COMP](L[LEAF]{ok})"},
        {"the root loads its block under any tag",
         "'CNTR' 20000000 'DATA' 05000000 01000000 00 'LEAF' 0B000000 'DATA' 03000000 'xyz'",
         "[COMP]{xyz}()"},
        {"a leaf outside every container is passed over",
         "'OBJT' 0E000000 'DATA' 06000000 02000000 'Z' 00",
         "Fresh[COMP]()"},
        {"a length of 8 reads nothing", "", "Fresh[COMP]()"},
    };
    for (const Case& c : cases) {
        const QByteArray body = Hex(c.bytes);
        QByteArray file = Hex("'KVPR' 00000000") + body;
        const int32_t total = int32_t(file.size());
        std::memcpy(file.data() + 4, &total, 4);
        EXPECT_EQ(ReadBack(file), QString::fromLatin1(c.tree)) << c.name;
    }
}

TEST_F(ProjectFilerTest, DamagedFilesAreRefusedWithAClearError)
{
    const QByteArray valid = Hex("'KVPR' 36000000 'CNTR' 26000000 'DATA' 05000000 01000000 00"
                                 "'OBJT' 11000000 'DATA' 09000000 05000000 'Lead' 00");
    ASSERT_EQ(ReadBack(valid), QStringLiteral("[COMP](Lead[-])"));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    const Case cases[] = {
        {"wrong magic", Hex("'KVPX' 08000000"), "Not Korvane Project File..."},
        {"shorter than the magic", Hex("'KV'"), "Not Korvane Project File..."},
        {"header cut off", Hex("'KVPR' 08"), "header is cut off"},
        {"length field below the header", Hex("'KVPR' 04000000"), "length field"},
        {"length field beyond the file", Hex("'KVPR' 09000000"), "length field"},
        {"record header cut off", Hex("'KVPR' 0C000000 'CNTR'"), "header is cut off"},
        {"record larger than the file", Hex("'KVPR' 10000000 'CNTR' FFFFFF7F"), "runs past the end"},
        {"negative record size", Hex("'KVPR' 10000000 'CNTR' FFFFFFFF"), "runs past the end"},
        {"child past its container",
         Hex("'KVPR' 18000000 'CNTR' 04000000 'OBJT' 00000000"),
         "runs past the container"},
        {"DATA past its record", Hex("'KVPR' 18000000 'CNTR' 08000000 'DATA' 64000000"),
         "DATA record of 100 bytes"},
        {"name longer than its block",
         Hex("'KVPR' 1A000000 'CNTR' 0A000000 'DATA' 02000000 6400"), "name record"},
        {"name count beyond its block",
         Hex("'KVPR' 1E000000 'CNTR' 0E000000 'DATA' 06000000 64000000 'ab'"), "exceeds the block"},
        {"view slots beyond the block",
         Hex("'KVPR' 25000000 'CNTR' 15000000 'DATA' 0D000000 01000000 00 'XXx0' FFFFFF0F"),
         "exceeds"},
        {"view state beyond the block",
         Hex("'KVPR' 2D000000 'CNTR' 1D000000 'DATA' 15000000 01000000 00 'XXx0' 01000000"
             "'FVW0' 10000000"),
         "exceeds"},
        {"a state block that throws",
         Hex("'KVPR' 40000000 'CNTR' 30000000 'DATA' 05000000 01000000 00"
             "'OBJT' 1B000000 'DATA' 00000000 'LEAF' 0B000000 'DATA' 03000000 'BAD'"),
         "state block of a 'LEAF' object"},
    };
    for (const Case& c : cases) {
        const QString result = ReadBack(c.bytes);
        EXPECT_TRUE(result.startsWith(QStringLiteral("error: "))) << c.name << ": " << qPrintable(result);
        EXPECT_TRUE(result.contains(QString::fromLatin1(c.error))) << c.name << ": " << qPrintable(result);
    }
    // Every prefix of a valid file is refused.
    for (int size = 0; size < valid.size(); ++size)
        EXPECT_TRUE(ReadBack(valid.left(size)).startsWith(QStringLiteral("error: "))) << size;
}

TEST_F(ProjectFilerTest, ChangedBytesNeverCrashTheReader)
{
    auto root = Root("Song", "settings");
    TAbstrMusicObject* a = Node(kBox, QStringLiteral("A"), root.get(), "box");
    Node(kLeaf, QStringLiteral("a1"), a, "one");
    Node(kLeaf, QStringLiteral("C"), root.get());
    const QByteArray valid = Written(root.get());
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = valid;
        const int changes = 1 + int(next() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[int(next() % uint32_t(bytes.size()))] = char(next() >> 16);
        ReadBack(bytes);  // an error or a tree, never a crash
    }
    EXPECT_EQ(Live(kLeaf), 2);
}

TEST_F(ProjectFilerTest, DeepNestingIsRefused)
{
    // Containers nested one level deeper than the reader takes.
    const int depth = TProjectFiler::kMaxDepth + 1;
    QByteArray body;
    for (int i = 0; i < depth; ++i) {
        body += Hex("'CNTR'");
        const int32_t size = int32_t(8 * (depth - i - 1));
        body.append(reinterpret_cast<const char*>(&size), 4);
    }
    QByteArray file = Hex("'KVPR'");
    const int32_t total = int32_t(8 + body.size());
    file.append(reinterpret_cast<const char*>(&total), 4);
    file += body;
    EXPECT_TRUE(ReadBack(file).contains(QStringLiteral("nested deeper"))) << qPrintable(ReadBack(file));
}

TEST_F(ProjectFilerTest, ASecondSingleInstanceIsRefusedAndTheNodeStaysEmpty)
{
    auto root = Root();
    Node(kSingle, QStringLiteral("one"), root.get(), "first");
    // Made by hand: the factory refuses a second instance in one tree.
    TAbstrMusicObject* second = Node(kSingle, QStringLiteral("two"), nullptr, "second");
    root->AddChild(second, nullptr, cpLast);
    const QByteArray bytes = Written(root.get());
    Sink.Messages.clear();
    EXPECT_EQ(ReadBack(bytes), QStringLiteral("Song[COMP](one[SING]{first}, two[-])"));
    EXPECT_TRUE(Sink.Messages.contains(QStringLiteral("Only one instance of this component type allowed!")));
}

TEST_F(ProjectFilerTest, RecordIndexesAreChecked)
{
    TProjectFiler filer(Factory.get());
    const int first = filer.BeginChunk(kvTypeId("TEST"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(filer.WriteData("abc", 3), 3);
    EXPECT_EQ(filer.EndChunk(first), 3);
    EXPECT_THROW(filer.EndChunk(1), std::out_of_range);
    EXPECT_THROW(filer.EndChunk(-1), std::out_of_range);
}

}  // namespace
