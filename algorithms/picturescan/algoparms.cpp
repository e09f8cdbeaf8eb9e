// The picture scan: see algoparms.h.
#include "algoparms.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <memory>

#include "abstrcompenv.h"
#include "algoparmsform.h"
#include "abstrfactory.h"
#include "freeattractor.h"
#include "ifsattractor.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "quadattractor.h"
#include "regularfile.h"

namespace kvpicturescan {

// Index i holds the text of channel code i + 1; the first seven are colour mixes and the last
// seven their complements, in the order SetChannels fills Channels.
const char* const kChannelNames[kChannelCount] = {"R",   "G",   "B",    "RG",   "RB",   "GB",   "RGB",
                                                  "1-R", "1-G", "1-B",  "1-RG", "1-RB", "1-GB", "1-RGB"};
const char* const kUnableToLoadImage = "Unable to load image: ";
const char* const kStartingBitmap = ":/PictureScan/STARTINGBITMAP";

namespace {

// The largest picture file read: a bitmap of 8000 by 8000 pixels in full
// colour stays below it, and a larger one would not be decoded anyway.
constexpr qint64 kMaxPictureFileSize = qint64(256) << 20;

// Any type id other than Aqrd or Afre, Aifs included, gets the IFS attractor; GetAttractorKind
// keeps the same split as 0, 1 and 2.
std::unique_ptr<TAttractor> attractorFor(int typeID)
{
    if (typeID == kAqrd)
        return std::make_unique<TQuadraticAttractor>();
    if (typeID == kAfre)
        return std::make_unique<TFreeAttractor>();
    return std::make_unique<TIFSAttractor>();
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVAttractorAlgo(factory, parmTypeID, parmTypeFlags, attractorFor(parmTypeID))
{
    // Converting to RGB32 means pixel() in SamplePicture reads every picture the same way,
    // whatever format the resource had.
    Picture = kvKindPicture(QString::fromLatin1(kStartingBitmap)).convertToFormat(QImage::Format_RGB32);
}

TAlgoParms::~TAlgoParms() = default;

TAbstrParameters* TAlgoParms::Clone() const { return CloneAs<TAlgoParms>(); }

int TAlgoParms::GetAttractorKind() const
{
    return ParmTypeID == kAqrd ? 1 : ParmTypeID == kAfre ? 2 : 0;
}

QWidget* TAlgoParms::NewEditorForm() { return new TAlgoParmsForm(this, GetAttractorKind()); }

void TAlgoParms::SamplePicture()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!Attractor)
        return;
    // The attractor advances before the pixel is read, so the channels always describe the point
    // just reached.
    Attractor->Advance();
    const double u = UnitPosition(Attractor->X, Attractor->XMin, Attractor->XRange);
    const double v = UnitPosition(Attractor->Y, Attractor->YMin, Attractor->YRange);
    // With no picture the pixel counts as black: the first seven channels become 0 and their
    // complements become 1.
    if (Picture.isNull()) {
        PixelX = PixelY = 0;
        SetChannels(0);
        return;
    }
    // Scaling by the size minus one keeps the last column reachable. On the 544-pixel-wide
    // starting picture, u = 0.5 gives int(0.5 * 543) = 271.
    PixelX = int(u * (Picture.width() - 1));
    PixelY = int(v * (Picture.height() - 1));
    const QRgb rgb = Picture.pixel(PixelX, PixelY);
    // The pixel is packed as 0x00BBGGRR, the layout SetChannels unpacks.
    SetChannels(uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16);
}

void TAlgoParms::SetChannels(uint32_t pixel)
{
    Pixel = pixel;
    const double r = double(pixel & 0xFF) / 255;
    const double g = double((pixel >> 8) & 0xFF) / 255;
    const double b = double((pixel >> 16) & 0xFF) / 255;
    // For pure red (r 1, g 0, b 0) this gives RG 0.5, RB 0.5, GB 0 and RGB 1/3; channels 8 to 14
    // hold one minus each of these.
    const double mixes[7] = {r, g, b, (r + g) * 0.5, (r + b) * 0.5, (g + b) * 0.5, (r + g + b) / 3};
    for (int i = 0; i < 7; ++i) {
        Channels[i] = mixes[i];
        Channels[i + 7] = 1 - mixes[i];
    }
}

int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    int code = 0;
    // A variable with no channel keeps its start value and does not advance the walk.
    if (!FindChannel(v, code))
        return v.SetStart;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    int result = 0;
    // With Low 0, High 127 and a channel of 0.5, this gives trunc(127 * 0.5) = 63. The 64-bit
    // difference keeps High - Low from overflowing int, and a code outside 1..14 yields 0.
    if (code >= 1 && code <= kChannelCount)
        result = v.Low + int(std::trunc(double(int64_t(v.High) - v.Low) * Channels[code - 1]));
    // This rounds toward zero to a multiple of Step, so 63 with Step 12 becomes 60.
    if (v.Step > 1)
        result = result / v.Step * v.Step;
    // The walk advances after the value is taken, so this request reads the earlier sample and the
    // next request reads the new point.
    if (AdvancePerRequest)
        AdvanceWalk();
    return result;
}

bool TAlgoParms::LoadPicture(const QString& path, QString* refused)
{
    QByteArray bytes;
    QString reason;
    // Only a refusal by the file reader fills refused; a file that reads but does not decode
    // returns false with refused untouched.
    if (kvReadRegularFile(path, kMaxPictureFileSize, bytes, reason) != KVFileRefusal::None) {
        if (refused)
            *refused = reason;
        return false;
    }
    QImage image;
    // The test is case-sensitive, so a ".JPG" file is decoded as a bitmap.
    const bool jpeg = path.endsWith(QLatin1String(".jpg"), Qt::CaseSensitive);
    if (!image.loadFromData(bytes, jpeg ? "JPEG" : "BMP") || image.isNull())
        return false;
    // The picture and its name change together under the lock, and only after a good decode, so a
    // failed load leaves both as they were.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Picture = image.convertToFormat(QImage::Format_RGB32);
    PictureFileName = path;
    return true;
}

void TAlgoParms::LoadPictureFile(const QString& stored)
{
    QString path = stored;
    // The search runs only when the stored path is not an existing file and a factory exists;
    // otherwise the stored path is loaded as it is.
    if (!QFileInfo(path).isFile() && d_factory) {
        // A path written on another machine may use either separator.
        QString name = stored;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = QFileInfo(name).fileName();
        const QString besideLast = QDir(d_factory->GetPictureFileName(nullptr)).filePath(name);
        // The same file name joined to what GetPictureFileName(nullptr) returns is tried first;
        // failing that, the factory's GetPictureFileName is asked with the name.
        path = QFileInfo(besideLast).isFile() ? besideLast : d_factory->GetPictureFileName(&name);
    }
    // A cancelled picture dialog hands back the factory's last answer (a
    // folder, as often as not): the message then names the stored picture.
    if (!LoadPicture(path))
        kvShowMessage(QString::fromLatin1(kUnableToLoadImage) + (QFileInfo(path).isFile() ? path : stored));
}

}  // namespace kvpicturescan
