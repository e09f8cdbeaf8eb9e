// The kinds come from the component scan, one item per object module with
// its "IMAGE0" icon (magenta is transparent); the templates are the "*.kvp"
// files of the "Templates" folder beside the program, listed once.
#include "newobfrm.h"

#include <QBitmap>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "abstrfactory.h"
#include "kvfactry.h"

namespace {

// The item's index into ImageList is kept under its own role, so Qt::UserRole stays free for the
// kind's unique ID on Types items; ImageIndexOf reads it back.
const int imageRole = Qt::UserRole + 1;

// Draws on a transparent IconSize square: with page true a white sheet with three text lines for
// template entries, otherwise a grey rounded tile with a filled ellipse and a stem for kinds
// without a usable icon.
QPixmap placeholderIcon(bool page)
{
    QPixmap image(TNewObjectForm::IconSize, TNewObjectForm::IconSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::darkGray);
    if (page) {
        painter.setBrush(Qt::white);
        painter.drawRect(9, 4, 24, 33);
        painter.drawLine(13, 12, 28, 12);
        painter.drawLine(13, 18, 28, 18);
        painter.drawLine(13, 24, 24, 24);
    } else {
        painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
        painter.drawRoundedRect(5, 5, 31, 31, 4, 4);
        painter.setBrush(Qt::black);
        painter.drawEllipse(13, 23, 8, 6);
        painter.drawLine(20, 26, 20, 11);
    }
    return image;
}

// Both pages share this setup: a static, wrapping icon grid that reflows when resized and allows
// one selected item.
QListWidget* makeIconList(QWidget* owner)
{
    auto* list = new QListWidget(owner);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(TNewObjectForm::IconSize, TNewObjectForm::IconSize));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

TNewObjectForm::TNewObjectForm(TAbstrFactory* factory, const QString& programFolder)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), Factory(factory)
{
    setWindowTitle(QStringLiteral("Composition Components"));
    setMinimumSize(376, 276);

    // The order is binding: these two must land at indices 0 and 1 to match imgPlaceholder and
    // imgTemplate, and AddImage appends after them.
    ImageList.push_back(placeholderIcon(false));
    ImageList.push_back(placeholderIcon(true));

    PageControl = new QTabWidget(this);
    Types = makeIconList(PageControl);
    Types->setToolTip(QStringLiteral("Right-click on component for help."));
    // The filter watches both the list and its viewport, since key presses reach the list widget
    // while mouse presses reach the viewport; eventFilter tells them apart by the watched object.
    Types->installEventFilter(this);
    Types->viewport()->installEventFilter(this);
    Templates = makeIconList(PageControl);
    PageControl->addTab(Types, QStringLiteral("Types"));
    PageControl->addTab(Templates, QStringLiteral("Templates"));

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setToolTip(QStringLiteral("Create selected component"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setToolTip(QStringLiteral("Close without creating component"));
    connect(ok, &QPushButton::clicked, this, &TNewObjectForm::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &TNewObjectForm::CancelClicked);
    connect(Types, &QListWidget::itemDoubleClicked, this, &TNewObjectForm::KindDoubleClicked);
    connect(Templates, &QListWidget::itemDoubleClicked, this, &TNewObjectForm::TemplateDoubleClicked);
    // Only Templates copies its selection into TemplatePath; Types is read from its current item
    // when the dialog closes.
    connect(Templates, &QListWidget::currentRowChanged, this, &TNewObjectForm::TemplateSelected);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // An empty result means no Templates folder, and the Templates page stays empty.
    const QString folder = KVFindSubfolder(programFolder, QStringLiteral("Templates"));
    if (!folder.isEmpty()) {
        // The files come sorted by name, and TemplateFiles is filled in the same loop, so row n of
        // the list is entry n of TemplateFiles, which TemplateSelected relies on.
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            auto* item = new QListWidgetItem(QIcon(ImageList[imgTemplate]), file.fileName(), Templates);
            item->setData(imageRole, int(imgTemplate));
            TemplateFiles << file.absoluteFilePath();
        }
    }
}

// The new image's index is its position after the push: the first call after the two placeholders
// answers 2.
int TNewObjectForm::AddImage(const QPixmap& image)
{
    ImageList.push_back(image);
    return int(ImageList.size()) - 1;
}

void TNewObjectForm::AddKind(int uniqueID, const QString& name, const QPixmap& icon)
{
    // Only an exact IconSize square gets its own image; a 32 by 32 icon, for example, adds nothing
    // and shows index 0.
    int index = imgPlaceholder;
    if (!icon.isNull() && icon.width() == IconSize && icon.height() == IconSize) {
        QPixmap transparent = icon;
        // Every pure magenta pixel is masked out, so it draws transparent.
        transparent.setMask(icon.createMaskFromColor(QColor(0xFF, 0x00, 0xFF), Qt::MaskInColor));
        index = AddImage(transparent);
    }
    auto* item = new QListWidgetItem(QIcon(ImageList[size_t(index)]), name, Types);
    item->setData(Qt::UserRole, uniqueID);
    item->setData(imageRole, index);
}

int TNewObjectForm::ImageIndexOf(const QListWidgetItem* item)
{
    return item ? item->data(imageRole).toInt() : -1;
}

// With no current item SelectedID is 0, and the dialog still closes with mrKindChosen.
void TNewObjectForm::KindDoubleClicked()
{
    QListWidgetItem* item = Types->currentItem();
    SelectedID = item ? item->data(Qt::UserRole).toInt() : 0;
    done(mrKindChosen);
}

void TNewObjectForm::OkClicked()
{
    // On the Types page Ok acts as a double-click; on Templates it closes with mrTemplateChosen,
    // leaving TemplatePath as TemplateSelected last stored it.
    if (PageControl->currentWidget() == Types)
        KindDoubleClicked();
    else
        done(mrTemplateChosen);
}

void TNewObjectForm::CancelClicked() { done(mrCancelled); }

void TNewObjectForm::TemplateDoubleClicked() { done(mrTemplateChosen); }

// Row -1, sent when the selection is cleared, is ignored, so TemplatePath keeps its previous
// value.
void TNewObjectForm::TemplateSelected(int row)
{
    if (row >= 0 && row < TemplateFiles.size())
        TemplatePath = TemplateFiles[row];
}

// Nothing happens when no kind is current.
void TNewObjectForm::ShowHelpOfSelection()
{
    if (QListWidgetItem* item = Types->currentItem())
        Factory->ShowHelp(item->data(Qt::UserRole).toInt());
}

// A right-button press and release on the viewport each show help, and the event is passed on, so
// the list still handles the click; F1 on the list is consumed.
bool TNewObjectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Types->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        ShowHelpOfSelection();
    } else if (watched == Types && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        ShowHelpOfSelection();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
