// The project file (".kvp"): the whole music object tree as a nest of tagged
// records, every node with its name, every parameter object with its own
// state block, and the root's view states. Objects write their records
// through the chunk operations; the reader rebuilds the tree, creating each
// parameter object through the factory by its kind's id.
//
// The file is built in memory and put in place of the old one only when it
// is complete; the reader takes the whole file and checks every record
// against the file and the record that encloses it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "abstrkvfiler.h"
#include "filestamp.h"
#include "filererror.h"
#include "kvexport.h"

class TAbstrMusicObject;
class TFactory;

// A container whose record is open while a file is read.
struct TGroupChunk {
    TAbstrMusicObject* Container = nullptr;
    int64_t End = 0;  // offset where the container's record ends
};

class KV_API TProjectFiler : public TAbstrKVFiler {
public:
    explicit TProjectFiler(TFactory* factory);

    void SetFileName(const QString& path) override;
    // Fills the tree under root from the file; EFilerError when the file
    // cannot be read or is damaged (the caller discards what was read).
    void Read(TAbstrMusicObject* root) override;
    // Writes the tree; EFilerError when the file cannot be written, in which
    // case the old file is left as it was.
    void Write(TAbstrMusicObject* root) override;
    int BeginChunk(int tag) override;
    int WriteData(const void* bytes, int count) override;
    int WriteOwnedData(std::unique_ptr<unsigned char[]> bytes, int count) override;
    // The payload size of the record; std::out_of_range for an index that
    // BeginChunk did not give.
    int EndChunk(int index) override;

    // What the file system said of the file Read read or Write wrote, and
    // the hash of its bytes; unknown before either succeeded.
    const KVFileStamp& GetStamp() const { return Stamp; }

    // The two halves of Read and Write without the disk.
    void ReadBytes(TAbstrMusicObject* root, const QByteArray& bytes);
    QByteArray WriteBytes(TAbstrMusicObject* root);

    // A hostile file must not build a tree that fills the memory or that
    // overflows the stack when it is freed.
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxNodes = 32768;
    // The length fields are signed 32-bit values.
    static constexpr int64_t kMaxFileSize = INT32_MAX;

private:
    // Pops the containers whose records end at or before offset.
    void CloseGroups(int64_t offset);
    // Reads the "DATA" record at pos when there is one inside [pos, end):
    // true with its payload's place, else false.
    bool OptionalData(const QByteArray& bytes, int64_t pos, int64_t end, int64_t& dataPos,
                      int& dataSize) const;
    TAbstrMusicObject* AddNode(int kind);
    // The pieces of the file for the tree under root (Write and WriteBytes).
    void WritePieces(TAbstrMusicObject* root);
    int64_t Written() const { return PiecesSize + Output.size(); }
    void ClosePiece();
    void ForgetPieces();
    // Overwrites the 32-bit field at `offset`, written earlier in one piece.
    void PutField(int64_t offset, int32_t value);
    void ReadNameRecord(TAbstrMusicObject* node, const QByteArray& bytes, int64_t dataPos, int dataSize);
    void ReadParameterRecord(TAbstrMusicObject* root, TAbstrMusicObject* node, int32_t tag,
                             const QByteArray& bytes, int64_t begin, int64_t end);

    std::vector<TGroupChunk> Groups;
    std::vector<int64_t> ChunkStarts;
    QString FileName;
    TFactory* Factory;
    // The file being written, in order: the pieces done and the one open
    // (Output). A large state block is a piece of its own, so that it is
    // copied once (or not at all, when the filer is handed it) and the bytes
    // before it are never moved to make room.
    std::vector<QByteArray> Pieces;
    std::vector<std::unique_ptr<unsigned char[]>> OwnedBlocks;  // behind pieces made from them
    std::vector<int64_t> PieceStarts;  // each piece's offset in the file
    int64_t PiecesSize = 0;
    QByteArray Output;
    int NodesMade = 0;
    KVFileStamp Stamp;
};
