// Reading and writing project files. Every integer is 32-bit little-endian;
// a record is its tag, its payload size and the payload. The reader walks the
// records in file order as the writer left them: a "CNTR" opens a container
// that lasts to the end of its record, an "OBJT" is a leaf of the innermost
// open container, and any other tag is the parameter record of the node read
// last, the tag being its kind's id.
#include "projectfiler.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "factory.h"
#include "musiccontainer.h"
#include "regularfile.h"
#include "savefile.h"
#include "typeid.h"

namespace {

const char* const notProjectFile = "Not Korvane Project File...";

const int32_t tagContainer = kvTypeId("CNTR");
const int32_t tagLeaf = kvTypeId("OBJT");
const int32_t tagData = kvTypeId("DATA");
const int32_t projectMagic = kvTypeId("KVPR");

constexpr int64_t maxFileSize = TProjectFiler::kMaxFileSize;
constexpr int64_t headerSize = 8;
// A state block this large or larger is a piece of the file of its own.
constexpr int largeBlock = 64 * 1024;

int32_t readI32(const QByteArray& bytes, int64_t at)
{
    return qFromLittleEndian<int32_t>(bytes.constData() + at);
}

void putI32(QByteArray& bytes, int64_t at, int32_t value)
{
    qToLittleEndian<int32_t>(value, bytes.data() + at);
}

void appendI32(QByteArray& bytes, int32_t value)
{
    char raw[4];
    qToLittleEndian<int32_t>(value, raw);
    bytes.append(raw, 4);
}

[[noreturn]] void damaged(const QString& what, int64_t offset)
{
    throw EFilerError(QStringLiteral("Damaged project file: %1 at offset %2").arg(what).arg(offset));
}

}  // namespace

TProjectFiler::TProjectFiler(TFactory* factory) : Factory(factory) {}

void TProjectFiler::SetFileName(const QString& path) { FileName = path; }

void TProjectFiler::Read(TAbstrMusicObject* root)
{
    // A file that cannot be opened is an error: an empty composition in its
    // place would look like a successful open.
    QByteArray bytes;
    QString reason;
    KVFileStamp stamp;
    if (kvReadRegularFile(FileName, maxFileSize, bytes, reason, &stamp) != KVFileRefusal::None)
        throw EFilerError(FileName + QStringLiteral(": ") + reason);
    // What is wrong with the bytes is said of the file, as a file that
    // cannot be read is: an empty or cut-off file names itself too.
    try {
        ReadBytes(root, bytes);
    } catch (const EFilerError& e) {
        throw EFilerError(FileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    KVContentHash content;
    content.Add(bytes.constData(), bytes.size());
    stamp.Content = content.Result();
    Stamp = stamp;
}

void TProjectFiler::CloseGroups(int64_t offset)
{
    while (!Groups.empty() && Groups.back().End <= offset)
        Groups.pop_back();
}

bool TProjectFiler::OptionalData(const QByteArray& bytes, int64_t pos, int64_t end, int64_t& dataPos,
                                 int& dataSize) const
{
    if (end - pos < headerSize || readI32(bytes, pos) != tagData)
        return false;
    const int32_t size = readI32(bytes, pos + 4);
    if (size < 0 || size > end - pos - headerSize)
        damaged(QStringLiteral("a DATA record of %1 bytes runs past its record").arg(size), pos);
    dataPos = pos + headerSize;
    dataSize = size;
    return true;
}

TAbstrMusicObject* TProjectFiler::AddNode(int kind)
{
    if (++NodesMade > kMaxNodes)
        throw EFilerError(QStringLiteral("Damaged project file: more than %1 objects").arg(kMaxNodes));
    TAbstrMusicObject* parent = Groups.back().Container;
    TAbstrMusicObject* node = Factory->NewMusicObjectOfKind(kind);
    try {
        if (auto* container = dynamic_cast<TMusicContainer*>(parent))
            container->AppendUnannounced(node);
        else
            parent->AddChild(node, nullptr, cpLast);
        if (node->GetParent() != parent)
            throw EFilerError(QStringLiteral("An object could not be placed in its container"));
    } catch (...) {
        delete node;
        throw;
    }
    return node;
}

void TProjectFiler::ReadNameRecord(TAbstrMusicObject* node, const QByteArray& bytes, int64_t dataPos,
                                   int dataSize)
{
    try {
        node->LoadFromStream(reinterpret_cast<const unsigned char*>(bytes.constData() + dataPos), dataSize);
    } catch (const std::exception& e) {
        damaged(QStringLiteral("the name record cannot be read (%1)").arg(QString::fromLocal8Bit(e.what())),
                dataPos - headerSize);
    }
}

void TProjectFiler::ReadParameterRecord(TAbstrMusicObject* root, TAbstrMusicObject* node, int32_t tag,
                                        const QByteArray& bytes, int64_t begin, int64_t end)
{
    if (!node)
        return;
    TAbstrParameters* parms = node->GetParameters();
    if (parms) {
        // Only the root takes a block into the object it already has (the
        // composition object of the tree a file or template is read into).
        if (node != root)
            return;
    } else {
        parms = Factory->CreateParameters(tag, node);
        if (!parms)
            return;  // a kind that is not registered, or a refused second instance
    }
    int64_t dataPos = 0;
    int dataSize = 0;
    if (!OptionalData(bytes, begin, end, dataPos, dataSize))
        return;
    // The object may keep or change the buffer it is handed: give it a copy.
    QByteArray block(bytes.constData() + dataPos, dataSize);
    try {
        parms->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), dataSize);
    } catch (const std::exception& e) {
        damaged(QStringLiteral("the state block of a '%1' object cannot be read (%2)")
                    .arg(kvTypeIdText(tag), QString::fromLocal8Bit(e.what())),
                begin);
    } catch (...) {
        damaged(QStringLiteral("the state block of a '%1' object cannot be read").arg(kvTypeIdText(tag)),
                begin);
    }
}

void TProjectFiler::ReadBytes(TAbstrMusicObject* root, const QByteArray& bytes)
{
    if (!root)
        throw EFilerError(QStringLiteral("No composition to read the project into"));
    const int64_t fileSize = bytes.size();
    if (fileSize < 4 || readI32(bytes, 0) != projectMagic)
        throw EFilerError(QString::fromLatin1(notProjectFile));
    if (fileSize < headerSize)
        damaged(QStringLiteral("the header is cut off"), 4);
    const int64_t total = readI32(bytes, 4);
    if (total < headerSize || total > fileSize)
        damaged(QStringLiteral("the length field says %1 bytes, the file holds %2").arg(total).arg(fileSize), 4);

    Groups.clear();
    NodesMade = 0;
    TAbstrMusicObject* current = nullptr;
    int64_t pos = headerSize;
    while (pos < total) {
        const int64_t at = pos;
        if (total - at < headerSize)
            damaged(QStringLiteral("a record header is cut off"), at);
        const int32_t tag = readI32(bytes, at);
        const int32_t size = readI32(bytes, at + 4);
        if (size < 0 || size > total - at - headerSize)
            damaged(QStringLiteral("a '%1' record of %2 bytes runs past the end of the file")
                        .arg(kvTypeIdText(tag))
                        .arg(size),
                    at);
        CloseGroups(at);
        const int64_t end = at + headerSize + size;
        if (!Groups.empty() && end > Groups.back().End)
            damaged(QStringLiteral("a '%1' record runs past the container that holds it").arg(kvTypeIdText(tag)), at);

        if (tag == tagContainer || tag == tagLeaf) {
            const bool container = tag == tagContainer;
            if (Groups.empty() && !container) {
                // A leaf outside every container has no place in the tree.
                pos = end;
                continue;
            }
            if (Groups.empty()) {
                current = root;
            } else {
                if (container && int(Groups.size()) >= kMaxDepth)
                    damaged(QStringLiteral("containers nested deeper than %1").arg(kMaxDepth), at);
                current = AddNode(container ? 1 : 0);
            }
            if (container)
                Groups.push_back(TGroupChunk{current, end});
            pos = at + headerSize;
            int64_t dataPos = 0;
            int dataSize = 0;
            if (OptionalData(bytes, pos, end, dataPos, dataSize)) {
                if (dataSize > 0)
                    ReadNameRecord(current, bytes, dataPos, dataSize);
                pos = dataPos + dataSize;
            }
        } else if (tag == tagData) {
            pos = end;  // a stray block belongs to nobody
        } else {
            ReadParameterRecord(root, current, tag, bytes, at + headerSize, end);
            pos = end;
        }
    }
    Groups.clear();
    // The nodes went in unannounced: the tree hears of them once.
    if (NodesMade > 0)
        RootOf(root)->Signal(TAMOCodes::amoStructureChanged, 0);
}

void TProjectFiler::Write(TAbstrMusicObject* root)
{
    WritePieces(root);
    // The pieces go to the file in order; only the last write commits it.
    // Each piece is hashed as it is written, while it is in the cache.
    KVSaveFile file(FileName);
    QString reason;
    KVContentHash content;
    bool written = kvOpenSaveFile(file, reason);
    for (size_t i = 0; written && i + 1 < Pieces.size(); ++i) {
        written = kvWriteSaveFile(file, Pieces[i], reason);
        content.Add(Pieces[i].constData(), Pieces[i].size());
    }
    const QByteArray last = Pieces.empty() ? QByteArray() : Pieces.back();
    content.Add(last.constData(), last.size());
    written = written && kvCommitSaveFile(file, last, reason);
    if (written) {
        Stamp = file.stamp();
        Stamp.Content = content.Result();
    }
    ForgetPieces();
    if (!written)
        throw EFilerError(FileName + QStringLiteral(": ") + reason);
}

void TProjectFiler::ForgetPieces()
{
    Pieces.clear();
    OwnedBlocks.clear();
    PieceStarts.clear();
    PiecesSize = 0;
}

QByteArray TProjectFiler::WriteBytes(TAbstrMusicObject* root)
{
    WritePieces(root);
    QByteArray bytes;
    if (Pieces.size() == 1 && OwnedBlocks.empty()) {
        bytes.swap(Pieces.front());
    } else {
        bytes.reserve(qsizetype(PiecesSize));
        for (const QByteArray& piece : Pieces)
            bytes.append(piece);
    }
    ForgetPieces();
    return bytes;
}

void TProjectFiler::WritePieces(TAbstrMusicObject* root)
{
    if (!root)
        throw EFilerError(QStringLiteral("No composition to write"));
    ForgetPieces();
    Output.clear();
    ChunkStarts.clear();
    appendI32(Output, projectMagic);
    appendI32(Output, 0);
    root->Save(*this);
    ClosePiece();
    ChunkStarts.clear();
    if (PiecesSize > maxFileSize)
        throw EFilerError(QStringLiteral("The composition is too large for a project file"));
    PutField(4, int32_t(PiecesSize));
}

void TProjectFiler::ClosePiece()
{
    if (Output.isEmpty())
        return;
    PieceStarts.push_back(PiecesSize);
    PiecesSize += Output.size();
    Pieces.push_back(std::move(Output));
    Output = QByteArray();
}

void TProjectFiler::PutField(int64_t offset, int32_t value)
{
    if (offset >= PiecesSize) {
        putI32(Output, offset - PiecesSize, value);
        return;
    }
    // The last piece that starts at or before the offset holds the field.
    const auto next = std::upper_bound(PieceStarts.begin(), PieceStarts.end(), offset);
    const size_t piece = size_t(next - PieceStarts.begin()) - 1;
    putI32(Pieces[piece], offset - PieceStarts[piece], value);
}

int TProjectFiler::BeginChunk(int tag)
{
    ChunkStarts.push_back(Written());
    appendI32(Output, tag);
    appendI32(Output, 0);
    return int(ChunkStarts.size() - 1);
}

int TProjectFiler::WriteData(const void* bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes))
        throw std::invalid_argument("WriteData: no bytes behind the count");
    // A large block is copied once into a piece of its own; the small ones
    // go into the open piece, which makes room by doubling.
    if (count >= largeBlock) {
        ClosePiece();
        Output = QByteArray(static_cast<const char*>(bytes), count);
        ClosePiece();
        return count;
    }
    Output.append(static_cast<const char*>(bytes), count);
    return count;
}

int TProjectFiler::WriteOwnedData(std::unique_ptr<unsigned char[]> bytes, int count)
{
    if (count < largeBlock || !bytes)
        return WriteData(bytes.get(), count);
    // The block is kept as it is until the file is written: a piece that
    // only looks at it.
    ClosePiece();
    Output = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.get()), count);
    OwnedBlocks.push_back(std::move(bytes));
    ClosePiece();
    return count;
}

int TProjectFiler::EndChunk(int index)
{
    if (index < 0 || size_t(index) >= ChunkStarts.size())
        throw std::out_of_range("EndChunk: no record was opened with index " + std::to_string(index));
    const int64_t start = ChunkStarts[size_t(index)];
    const int64_t size = Written() - start - headerSize;
    if (size > maxFileSize)
        throw EFilerError(QStringLiteral("A record is too large for a project file"));
    PutField(start + 4, int32_t(size));
    return int(size);
}
