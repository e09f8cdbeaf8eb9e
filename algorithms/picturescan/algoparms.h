// The picture scan: an attractor wanders over a picture, and the colour under
// its point, split into fourteen channels, drives the control variables each
// track has given a channel. One class for the three algorithms; the type id
// picks the attractor.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "kvattractoralgo.h"
#include "typeid.h"

namespace kvpicturescan {

constexpr int kAifs = kvTypeId("Aifs");
constexpr int kAqrd = kvTypeId("Aqrd");
constexpr int kAfre = kvTypeId("Afre");
constexpr int kPictureScanFlags = 0x002B0020;
constexpr int kChannelCount = 14;

// The grid's texts of channel codes 1..14.
extern const char* const kChannelNames[kChannelCount];
extern const char* const kUnableToLoadImage;
// The resource the picture starts from (544 x 350).
extern const char* const kStartingBitmap;

class TAlgoParms : public TKVAttractorAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // 0 IFS, 1 quadratic, 2 free-form: what the editor shows.
    int GetAttractorKind() const;

    // One step of the attractor and the channels of the pixel under it.
    void SamplePicture();

    // Under DataLock():
    const QImage& GetPicture() const { return Picture; }
    const QString& GetPictureFileName() const { return PictureFileName; }
    // ".jpg" exactly reads JPEG, anything else a bitmap; false, and the
    // picture as it was, when the file cannot be read.
    // False when the file is no picture; a path that is no regular file,
    // or too large, also sets `refused` to why.
    bool LoadPicture(const QString& path, QString* refused = nullptr);

    uint32_t Pixel = 0;  // 0x00BBGGRR
    double Channels[kChannelCount] = {};
    int PixelX = 0, PixelY = 0;

protected:
    void AdvanceWalk() override { SamplePicture(); }
    bool HasPicture() const override { return true; }
    QString GetPicturePath() const override { return PictureFileName; }
    // Searches beside the last file opened, then asks the user.
    void LoadPictureFile(const QString& path) override;
    QWidget* NewEditorForm() override;

private:
    void SetChannels(uint32_t pixel);

    QImage Picture;
    QString PictureFileName;
};

}  // namespace kvpicturescan
