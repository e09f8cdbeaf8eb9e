// What every fuzz target sets up once before its first input: the offscreen
// platform, private folders for the files Qt and the program write, a widget
// application (forms and drawing need one), and a message sink that shows
// nothing and answers every question and dialog with "no".
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "kvmessages.h"

class TQuietSink : public KVMessageSink {
public:
    void ShowMessage(const QString&) override {}
    void Beep() override {}
    int Ask(const QString&, const QStringList&) override { return -1; }
    int ExecModal(QDialog*) override { return 0; }
};

inline QApplication& kvFuzzApplication()
{
    static QTemporaryDir home;
    static bool prepared = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString path = home.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(name, QFile::encodeName(path));
        }
        return true;
    }();
    (void)prepared;
    static int argc = 1;
    static char name[] = "korvane-fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
    static TQuietSink sink;
    kvSetMessageSink(&sink);
    return *app;
}

// The input as a block the readers may not write to beyond its end.
inline QByteArray kvFuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Reads the input as a state block into a new object of make(), refusing a
// damaged block as the project reader does; then saves what was read with
// each of saveFlags and reads every saved block into another new object,
// which must take it: a block the writer gives that its reader refuses is
// a project that cannot be opened again.
template <class TMake>
void kvFuzzBlockRoundTrip(const uint8_t* data, size_t size, TMake make, std::initializer_list<int> saveFlags = {0})
{
    QByteArray bytes = kvFuzzBytes(data, size);
    auto object = make();
    try {
        object->LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    } catch (const std::exception&) {
        // Refused with an error the project reader shows; the object stays whole.
    }
    for (int flags : saveFlags) {
        unsigned char* raw = nullptr;
        const int savedSize = object->SaveToStream(&raw, flags);
        std::unique_ptr<unsigned char[]> saved(raw);
        if (saved && savedSize > 0)
            make()->LoadFromStream(saved.get(), savedSize);
    }
}
