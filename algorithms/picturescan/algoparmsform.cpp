// The picture scan's editor form: see algoparmsform.h.
#include "algoparmsform.h"

#include <QAction>
#include <QFileDialog>
#include <QMenuBar>
#include <QPainter>
#include <QTabWidget>
#include <mutex>

#include "algoparms.h"
#include "freeattractor.h"
#include "kvmappinggrid.h"
#include "kvmessages.h"

namespace kvpicturescan {

namespace {

const char* const kAboutText = "PictureScan v3.0";
// These are menu texts for the same fourteen codes as kChannelNames, in the same order, with
// spaces around the minus.
const char* const kMenuCaptions[kChannelCount] = {"R",     "G",     "B",      "RG",     "RB",     "GB",     "RGB",
                                                  "1 - R", "1 - G", "1 - B",  "1 - RG", "1 - RB", "1 - GB", "1 - RGB"};
// R red, G lime, B blue, RG yellow, RB fuchsia, GB aqua, RGB white.
const QRgb kColours[kChannelCount / 2] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),    qRgb(255, 255, 0),
                                          qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
const TChannelSet kChannels{kChannelCount, kChannelNames, kMenuCaptions, kColours, "iRGB"};
const TAttractorFormStyle kStyle{QSize(560, 474), kChannels, "Iterate once per composition time step", 70,
                                 kAboutText};

// The "Image" page: the picture stretched over the whole page.
class TPicturePage : public QWidget {
public:
    explicit TPicturePage(TAlgoParms* algo) : Algo(algo) { setObjectName(QStringLiteral("ImagePage")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // GetPicture is read only under DataLock, so a load cannot swap the image while it is
        // being drawn.
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        // Drawing into rect() stretches the picture over the page without keeping its aspect
        // ratio.
        painter.drawImage(rect(), Algo->GetPicture());
    }

private:
    TAlgoParms* Algo;
};

}  // namespace

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* algo, int attractorKind)
    : TKVAttractorForm(algo, attractorKind, kStyle), Parms(algo), Image(new TPicturePage(algo)),
      LoadImage(new QAction(QStringLiteral("&Load Image"), this))
{
    // Index 1 puts the page second among the shared form's tabs.
    Pages()->insertTab(1, Image, QStringLiteral("Image"));
    LoadImage->setObjectName(QStringLiteral("LoadImageItem"));
    // Inserting before the first existing action puts the item first on the menu bar; on an empty
    // bar, value(0) is null and Qt appends the action.
    MenuBar()->insertAction(MenuBar()->actions().value(0), LoadImage);
    connect(LoadImage, &QAction::triggered, this, &TAlgoParmsForm::LoadImageFromDialog);
}

void TAlgoParmsForm::LoadImageFromDialog()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Images (*.bmp *.jpg)"), QStringLiteral("Bitmaps (*.bmp)"),
                           QStringLiteral("JPEGs (*.jpg)")});
    // Cancelling, or choosing nothing, leaves the picture unchanged.
    if (kvExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QString refused;
    // The reason is appended only when the reader refused the file; an undecodable picture reports
    // just the path.
    if (!Parms->LoadPicture(path, &refused))
        kvShowMessage(QString::fromLatin1(kUnableToLoadImage) + path +
                      (refused.isEmpty() ? QString() : QStringLiteral(": ") + refused));
    // The page repaints whether or not the load worked.
    Image->update();
}

void TAlgoParmsForm::AddOrbitPoint(float x, float y)
{
    // Only the free-form attractor takes drawn points; with the IFS or quadratic attractor the
    // click does nothing.
    if (auto* orbit = dynamic_cast<TFreeAttractor*>(Parms->GetAttractor()))
        orbit->AddPoint(x, y);
}

}  // namespace kvpicturescan
