// Whole files through a save file: every byte reaches the disk or the old
// file stays, with the system's reason. Short writes are made by a limit on
// the size of the files the test writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "filesizelimit.h"
#include "savefile.h"

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

TEST(SaveFile, AShortWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("song.bin"));
    struct Case {
        const char* name;
        int size;
        bool written;
    };
    // Below QFile's 16 KiB buffer a plain QSaveFile would put the cut-off
    // file in place; above it, it would notice.
    const Case cases[] = {
        {"fits", 4000, true}, {"small, past the limit", 6000, false}, {"large, past the limit", 40000, false},
    };
    for (const Case& c : cases) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const QByteArray bytes(c.size, 'x');
        QString reason;
        bool written = false;
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.IsSet());
            QSaveFile file(path);
            written = kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, bytes, reason);
        }
        EXPECT_EQ(written, c.written) << c.name;
        EXPECT_EQ(Contents(path), c.written ? bytes : QByteArray("old")) << c.name;
        EXPECT_EQ(reason, c.written ? QString() : QStringLiteral("File too large")) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.bin")})
            << c.name << ": no temporary file stays";
    }
}

TEST(SaveFile, AFileThatCannotBeMadeSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSaveFile file(folder.filePath(QStringLiteral("no/such/folder/song.bin")));
    QString reason;
    EXPECT_FALSE(kvOpenSaveFile(file, reason));
    EXPECT_FALSE(reason.isEmpty());
}
