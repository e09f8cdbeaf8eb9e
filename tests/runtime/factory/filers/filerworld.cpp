/*
 * Shared parts for the filer tests. FilerInstrument writes Csound text whose amount is set by its
 * settings. FilerSink records every modal dialog and answers it from a script or a fixed result.
 * The fixture builds a factory together with a fresh MIDI toolkit object and the controller, with
 * Sink installed first. The free helpers build trees, read their attributes, describe them as
 * text, write bytes by hand and run outside programs.
 */
#include "filerworld.h"

#include <QDialog>
#include <QFile>
#include <QProcess>

#include "kvfactry.h"
#include "musiccontainer.h"
#include "programfactory.h"
#include "qtenvironment.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_filers", true));

}  // namespace

int FilerInstrument::WriteCSTables(int firstTable, FILE* score)
{
    // With "Tables" = 3 and firstTable 10, this writes tables 10, 11 and 12 and returns 3. The
    // caller can then advance past them.
    const int count = Settings.value(QStringLiteral("Tables"), 1);
    for (int i = 0; i < count; ++i)
        std::fprintf(score, "\nf\t%d\t0\t8192\t10\t1", firstTable + i);
    return count;
}

int FilerInstrument::WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra)
{
    const int count = Settings.value(QStringLiteral("Instruments"), 1);
    // Every block refers to firstTable itself, not to firstTable + i.
    for (int i = 0; i < count; ++i)
        std::fprintf(orchestra,
                     "\n\n\tinstr\t%d\t;%s\na1\toscili\tp4*100, cpspch(p5), %d\n\touts\ta1, a1\n\tendin",
                     firstInstrument + i, Name.toUtf8().constData(), firstTable);
    return count;
}

int FilerSink::ExecModal(QDialog* dialog)
{
    Dialogs << dialog;
    // The dialog is recorded before it is answered. Script decides the result when one is set;
    // otherwise ModalResult is returned.
    return Script ? Script(dialog) : ModalResult;
}

void FilerTest::SetUp()
{
    // Path() names files inside Temp, so a test cannot go on without it.
    ASSERT_TRUE(Temp.isValid());
    OldSink = kvSetMessageSink(&Sink);
    BuildFactory();
}

void FilerTest::BuildFactory(const QString& folder)
{
    DropFactory();
    // A new SMF is made for each factory. DropFactory frees the factory before the SMF, so the SMF
    // is still there while the factory it was handed goes away.
    SMF = std::make_unique<TMaxMidiSMF>();
    Factory = NewProgramFactory(folder, SMF.get());
    // Registering again after every rebuild hands the new factory the same Controller.
    Factory->RegisterService(QStringLiteral("AudioController"), &Controller);
}

void FilerTest::DropFactory()
{
    FreeProgramFactory(Factory);
    SMF.reset();
}

void FilerTest::TearDown()
{
    DropFactory();
    KV_SetWithoutViews(0);
    kvSetMessageSink(OldSink);
}

TAbstrMusicObject* FilerTest::Node(int kind, const QString& name, TAbstrMusicObject* parent,
                                   const QByteArray& block)
{
    TAbstrMusicObject* node = NewNodeOfKind(*Factory, kind);
    node->SetName(name);
    // An empty block leaves the parameter object as it was made.
    if (!block.isEmpty() && node->GetParameters())
        node->GetParameters()->SetAttributeValue(QStringLiteral("Block"), block);
    if (parent)
        parent->AddChild(node, nullptr, cpLast);
    return node;
}

int FilerTest::Live(int kind)
{
    auto count = reinterpret_cast<int (*)()>(KindModuleProc(*Factory, kind, "FkLiveCount"));
    return count ? count() : -1;
}

QByteArray BlockOf(TAbstrMusicObject* node)
{
    QVariant value;
    if (node && node->GetParameters())
        node->GetParameters()->GetAttributeValue(QStringLiteral("Block"), value);
    return value.toByteArray();
}

QString AttributeOf(TAbstrMusicObject* node, const char* name)
{
    QVariant value;
    if (node && node->GetParameters())
        node->GetParameters()->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toString();
}

QString Describe(TAbstrMusicObject* node)
{
    if (!node)
        return QStringLiteral("null");
    QString text = node->GetName();
    TAbstrParameters* parms = node->GetParameters();
    // Nodes without parameters show "-" as their kind. Containers recurse into their children, and
    // an empty container shows "()".
    text += QStringLiteral("[%1]").arg(parms ? kvTypeIdText(parms->GetParmTypeID()) : QStringLiteral("-"));
    const QByteArray block = BlockOf(node);
    if (!block.isEmpty())
        text += QStringLiteral("{%1}").arg(QString::fromLatin1(block));
    if (auto* container = dynamic_cast<TMusicContainer*>(node)) {
        QStringList children;
        for (int i = 0; i < container->GetChildCount(); ++i)
            children << Describe(container->GetChild(i));
        text += QStringLiteral("(%1)").arg(children.join(QStringLiteral(", ")));
    }
    return text;
}

QByteArray Hex(const char* text)
{
    QByteArray out;
    QByteArray digits;
    // Characters that are not hex digits, such as blanks, are skipped. Digits pair up across
    // quoted text. Hex("4D 'Th' 6") gives 0x4D, 'T', 'h', and the lone trailing 6 is dropped.
    for (const char* p = text; *p; ++p) {
        if (*p == '\'') {
            const char* end = p + 1;
            while (*end && *end != '\'')
                ++end;
            out.append(p + 1, int(end - p - 1));
            // When the quote is unterminated, p is set one before the terminator, so ++p stops the
            // loop there. Otherwise ++p steps past the closing quote.
            p = *end ? end : end - 1;
        } else if (std::isxdigit(static_cast<unsigned char>(*p))) {
            digits.append(*p);
            if (digits.size() == 2) {
                out.append(char(digits.toInt(nullptr, 16)));
                digits.clear();
            }
        }
    }
    return out;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // The result is true only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool RunProgram(const QString& program, const QStringList& arguments, int& exitCode, QString& errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    // This waits without a time limit. A crashed program reports -1.
    process.waitForFinished(-1);
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    errors = QString::fromLocal8Bit(process.readAllStandardError());
    return true;
}

QStringList FilerTest::Headlines() const
{
    QStringList lines;
    for (const QString& message : Sink.Messages)
        lines << message.section(QLatin1Char('\n'), 0, 0);
    return lines;
}

QStringList FilerTest::Reasons() const
{
    QStringList reasons;
    for (const QString& message : Sink.Messages)
        reasons << message.section(QLatin1Char('\n'), 1);
    return reasons;
}
