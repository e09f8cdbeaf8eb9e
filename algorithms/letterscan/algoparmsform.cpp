// The letter scan's editor: see algoparmsform.h.
#include "algoparmsform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextStream>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ansitext.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "regularfile.h"
#include "savefile.h"
#include "storabletext.h"

namespace kvletterscan {

namespace {

const char* const kTextFilter = "Text files (*.txt)";
// A text to scan is typed or read into the editor; no such text comes near
// this, and a larger file is not read into memory.
constexpr qint64 kMaxTextFileSize = qint64(16) << 20;
// Windows colour 0x8080FF (red in the low byte): a light red.
const QColor kOffColour(0xFF, 0x80, 0x80);
constexpr int kRandomTextLength = 20;

// Refuses any input with a character `refused` picks out.
class TCharacterValidator : public QValidator {
public:
    TCharacterValidator(std::function<bool(QChar)> refused, QObject* parent)
        : QValidator(parent), Refused(std::move(refused))
    {
    }
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input)
            if (Refused(c))
                return Invalid;
        return Acceptable;
    }

private:
    std::function<bool(QChar)> Refused;
};

// The grid's cells: keys refused by column, a value cell kept a number, and
// the rows switched off painted light red.
class TMappingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (index.column() == TAlgoParmsForm::ValueColumn)
                line->setValidator(new TCharacterValidator([](QChar c) { return c.isLetter(); }, line));
            else if (index.column() == TAlgoParmsForm::RewriteColumn)
                line->setValidator(new TCharacterValidator([](QChar c) { return c.unicode() > 127; }, line));
        }
        return editor;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && index.column() == TAlgoParmsForm::ValueColumn)
            model->setData(index, TAlgoParmsForm::EditedValue(line->text()));
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QModelIndex switchCell = index.siblingAtColumn(TAlgoParmsForm::SwitchColumn);
        if (index.column() != TAlgoParmsForm::ChrColumn && switchCell.data().toString() == QLatin1String("off"))
            painter->fillRect(option.rect.adjusted(1, 1, -1, -1), kOffColour);
        QStyledItemDelegate::paint(painter, option, index);
    }
};

}  // namespace

TTransferThread::TTransferThread(TAlgoParms* algo, const QString& text, const TMappingTable& rows)
    : Algo(algo), Text(text), Rows(rows)
{
}

void TTransferThread::run()
{
    bool stopped = false;
    std::vector<float> values = TextToValues(Text, Rows, [this] { return isInterruptionRequested(); }, &stopped);
    // A stopped transfer leaves the list to the one that follows it.
    if (!stopped)
        Algo->SetValues(std::move(values));
}

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* algo)
    : QWidget(nullptr, Qt::Window), Algo(algo), PageControl(new QTabWidget), UseList(new QListWidget),
      MappingGrid(new QTableWidget(kRowCount, 4)), RichEdit(new QPlainTextEdit),
      OkBtn(new QPushButton(QStringLiteral("Ok"))), BitBtn1(new QPushButton(QStringLiteral("Rewrite Text")))
{
    setObjectName(QStringLiteral("AlgoParmsForm"));
    setWindowTitle(QStringLiteral("Korvane Ascii Letter Scan"));
    setMinimumSize(439, 440);
    resize(560, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);

    auto* setup = new QWidget;
    auto* setupLayout = new QHBoxLayout(setup);
    auto* settingsGroup = new QGroupBox(QStringLiteral("Composition Variables"));
    auto* settingsLayout = new QVBoxLayout(settingsGroup);
    UseList->setObjectName(QStringLiteral("UseList"));
    settingsLayout->addWidget(UseList);
    setupLayout->addWidget(settingsGroup, 1);
    auto* mappingGroup = new QGroupBox(QStringLiteral("Ascii Character Mapping"));
    auto* mappingLayout = new QVBoxLayout(mappingGroup);
    MappingGrid->setObjectName(QStringLiteral("MappingGrid"));
    MappingGrid->setToolTip(QStringLiteral("Ascii Char to MIDI Note Mappings"));
    MappingGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Chr"), QStringLiteral(" "), QStringLiteral("Value"), QStringLiteral("Rewrite String")});
    MappingGrid->verticalHeader()->hide();
    MappingGrid->verticalHeader()->setDefaultSectionSize(20);
    MappingGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    MappingGrid->setColumnWidth(ChrColumn, 36);
    MappingGrid->setColumnWidth(SwitchColumn, 24);
    MappingGrid->setColumnWidth(RewriteColumn, 96);
    MappingGrid->setItemDelegate(new TMappingDelegate(MappingGrid));
    MappingGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    for (int row = 0; row < kRowCount; ++row)
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem;
            if (column == ChrColumn || column == SwitchColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column == ChrColumn)
                item->setText(QStringLiteral("   ") + QChar(kFirstCode + row));
            MappingGrid->setItem(row, column, item);
        }
    mappingLayout->addWidget(MappingGrid);
    setupLayout->addWidget(mappingGroup, 2);
    PageControl->addTab(setup, QStringLiteral("Setup"));

    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TStorableTextNote::Watch(RichEdit);
    PageControl->addTab(RichEdit, QStringLiteral("Mapping Text"));
    layout->addWidget(PageControl, 1);

    auto* buttons = new QHBoxLayout;
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(OkBtn);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    layout->addLayout(buttons);

    BuildMenus();
    kvplugin::AddHelpAndAbout(menus, algo, QLatin1String(kAboutText));

    connect(OkBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn1, &QPushButton::clicked, this, &TAlgoParmsForm::Rewrite);
    connect(MappingGrid, &QTableWidget::cellPressed, this, &TAlgoParmsForm::CellPressed);
    connect(MappingGrid, &QTableWidget::cellChanged, this, &TAlgoParmsForm::CellEdited);
    // The document tells what each change replaced before the box says it
    // changed: a key in a long text costs what it changed.
    connect(RichEdit->document(), &QTextDocument::contentsChange, this, &TAlgoParmsForm::Follow);
    connect(RichEdit, &QPlainTextEdit::textChanged, this, &TAlgoParmsForm::Apply);
    kvplugin::ConnectVariableList(UseList, Algo);
    FillGrid();
}

TAlgoParmsForm::~TAlgoParmsForm() { StopTransfer(); }

void TAlgoParmsForm::StopTransfer()
{
    if (TransferThread) {
        TransferThread->requestInterruption();
        TransferThread->wait();
    }
}

void TAlgoParmsForm::BuildMenus()
{
    auto* menus = static_cast<QMenuBar*>(layout()->menuBar());
    QMenu* file = menus->addMenu(QStringLiteral("Text File"));
    connect(file->addAction(QStringLiteral("New")), &QAction::triggered, RichEdit, &QPlainTextEdit::clear);
    connect(file->addAction(QStringLiteral("Load Text...")), &QAction::triggered, this, &TAlgoParmsForm::LoadText);
    connect(file->addAction(QStringLiteral("Save Text...")), &QAction::triggered, this, &TAlgoParmsForm::SaveText);
    file->addSeparator();
    connect(file->addAction(QStringLiteral("New Random Text")), &QAction::triggered, this,
            [this] { RichEdit->setPlainText(RandomCharacters(kRandomTextLength)); });
    connect(file->addAction(QStringLiteral("Append Random Text")), &QAction::triggered, this,
            [this] { RichEdit->setPlainText(RichEdit->toPlainText() + RandomCharacters(kRandomTextLength)); });
    QMenu* patterns = file->addMenu(QStringLiteral("New Random Rewrite Strings"));
    for (const char* pattern : {"ABA", "ABBA", "AABB"})
        connect(patterns->addAction(QStringLiteral("Pattern '%1'").arg(QLatin1String(pattern))), &QAction::triggered,
                this, [this, pattern] { RandomRewrites(pattern); });
    file->addSeparator();
    RewriteText = file->addAction(QStringLiteral("Rewrite Text"));
    connect(RewriteText, &QAction::triggered, this, &TAlgoParmsForm::Rewrite);

    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    connect(options->addAction(QStringLiteral("New Map")), &QAction::triggered, this, [this] {
        Algo->NewMap();
        FillGrid();
        Apply();
    });
    connect(options->addAction(QStringLiteral("Clear Rewrite Strings")), &QAction::triggered, this,
            [this] { ChangeRows([](TMappingRow& r, int) { r.Rewrite.clear(); }); });
    options->addSeparator();
    connect(options->addAction(QStringLiteral("All Mappings OFF")), &QAction::triggered, this,
            [this] { ChangeRows([](TMappingRow& r, int) { r.On = false; }); });
    connect(options->addAction(QStringLiteral("All Mappings ON")), &QAction::triggered, this,
            [this] { ChangeRows([](TMappingRow& r, int) { r.On = true; }); });
    connect(options->addAction(QStringLiteral("Reverse Mapping Status")), &QAction::triggered, this,
            [this] { ChangeRows([](TMappingRow& r, int) { r.On = !r.On; }); });
    options->addSeparator();
    connect(options->addAction(QStringLiteral("New Random Mapping Values")), &QAction::triggered, this,
            [this] { ChangeRows([this](TMappingRow& r, int) { r.Value = FormatValue(Algo->KVRandom()); }); });
    connect(options->addAction(QStringLiteral("Ascending Ascii-based Mapping Values")), &QAction::triggered, this,
            [this] { SetAscending(true, true); });
    connect(options->addAction(QStringLiteral("Descending Ascii-based Mapping Values")), &QAction::triggered, this,
            [this] { SetAscending(true, false); });
    connect(options->addAction(QStringLiteral("Ascending Mapping Values")), &QAction::triggered, this,
            [this] { SetAscending(false, true); });
    connect(options->addAction(QStringLiteral("Descending Mapping Values")), &QAction::triggered, this,
            [this] { SetAscending(false, false); });
}

QAction* TAlgoParmsForm::Item(const QString& caption) const
{
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == caption)
            return action;
    return nullptr;
}

QString TAlgoParmsForm::EditedValue(const QString& typed)
{
    const QString zero = QStringLiteral("0") + LocalSeparator();
    double value = 0;
    if (!ParseValue(typed, value) || value < 0)
        return zero;
    if (value > 1)
        return zero + QStringLiteral("999");
    return typed;
}

void TAlgoParmsForm::FillGrid()
{
    Filling = true;
    for (int row = 0; row < kRowCount; ++row)
        ShowRow(row);
    Filling = false;
    MappingGrid->viewport()->update();
}

void TAlgoParmsForm::ShowRow(int row)
{
    const TMappingRow& r = Algo->Rows()[size_t(row)];
    MappingGrid->item(row, SwitchColumn)->setText(r.On ? QStringLiteral("on") : QStringLiteral("off"));
    MappingGrid->item(row, ValueColumn)->setText(r.Value);
    MappingGrid->item(row, RewriteColumn)->setText(r.Rewrite);
}

template <class F>
void TAlgoParmsForm::ChangeRows(F change)
{
    for (int row = 0; row < kRowCount; ++row)
        change(Algo->Rows()[size_t(row)], row);
    FillGrid();
    Apply();
}

void TAlgoParmsForm::CellPressed(int row, int column)
{
    if (column != SwitchColumn)
        return;
    TMappingRow& r = Algo->Rows()[size_t(row)];
    r.On = !r.On;
    Filling = true;
    ShowRow(row);
    Filling = false;
    MappingGrid->viewport()->update();
    Apply();
}

void TAlgoParmsForm::CellEdited(int row, int column)
{
    if (Filling || row < 0 || row >= kRowCount)
        return;
    TMappingRow& r = Algo->Rows()[size_t(row)];
    const QString text = MappingGrid->item(row, column)->text();
    if (column == ValueColumn)
        r.Value = text;
    else if (column == RewriteColumn)
        r.Rewrite = text;
    Apply();
}

// k counts the rows from 0; by code every row gets k/97 (or (97 - k)/97),
// otherwise the j-th of the n rows switched on gets j/n (or (n - j)/n).
void TAlgoParmsForm::SetAscending(bool byCode, bool ascending)
{
    int n = 0;
    for (const TMappingRow& r : Algo->Rows())
        n += r.On;
    int j = 0;
    ChangeRows([&](TMappingRow& r, int k) {
        if (byCode) {
            r.Value = FormatValue(ascending ? k / 97.0 : (97 - k) / 97.0);
        } else if (r.On) {
            r.Value = FormatValue(ascending ? double(j) / n : double(n - j) / n);
            ++j;
        }
    });
}

void TAlgoParmsForm::RandomRewrites(const char* pattern)
{
    ChangeRows([this, pattern](TMappingRow& r, int) {
        const QChar a(31 + Algo->KVRandom(97));
        const QChar b(31 + Algo->KVRandom(97));
        r.Rewrite.clear();
        for (const char* p = pattern; *p; ++p)
            r.Rewrite += *p == 'A' ? a : b;
    });
}

QString TAlgoParmsForm::RandomCharacters(int count) const
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(31 + Algo->KVRandom(97));
    return text;
}

void TAlgoParmsForm::Rewrite()
{
    RewriteText->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString result;
    for (const QChar c : RichEdit->toPlainText()) {
        const int row = RowOf(c.unicode());
        if (row >= 0)
            result += Algo->Rows()[size_t(row)].Rewrite;
    }
    RichEdit->setPlainText(result);
    QApplication::restoreOverrideCursor();
    RewriteText->setEnabled(true);
}

void TAlgoParmsForm::LoadText()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QLatin1String(kTextFilter));
    if (kvExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    QByteArray bytes;
    QString reason;
    if (kvReadRegularFile(path, kMaxTextFileSize, bytes, reason) != KVFileRefusal::None) {
        kvShowMessage(path + QStringLiteral(": ") + reason);
        return;
    }
    // Line ends as a text file read in text mode gives them.
    RichEdit->setPlainText(QTextStream(bytes).readAll().remove(QLatin1Char('\r')));
}

void TAlgoParmsForm::SaveText()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QLatin1String(kTextFilter));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (kvExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A failed save leaves the file that was there.
    const QString path = dialog.selectedFiles().constFirst();
    KVSaveFile file(path);
    QString reason;
    if (kvOpenSaveFile(file, reason) && kvCommitSaveFile(file, RichEdit->toPlainText().toUtf8(), reason))
        return;
    kvShowMessage(path + QStringLiteral(": ") + reason);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    kvplugin::FillVariableList(UseList, Algo);
    // A window brought back from the task bar keeps what an edit taken back
    // returns to.
    if (!event->spontaneous()) {
        Loading = true;
        ObjectFollowsBox = false;  // the box's text is taken whole below
        RichEdit->setPlainText(Algo->GetText());
        Loading = false;
        LastChange.Valid = false;
        TakeBoxText();
        ShownText = BoxText;
        ShownRows = Algo->Rows();
        HeldText = Algo->GetText();
        // The version first: values a running transfer gives after it are
        // compared at the next return to the shown text.
        HeldValuesVersion = Algo->ValuesVersion();
        HeldValues = Algo->GetValues();
        HeldIsShown = HeldText == ShownText;
        if (HeldIsShown && BoxTextAsIs)
            FollowBox();
    }
    FillGrid();
    if (QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

// A text and table as they were shown leave the text and values as stored:
// the edit box keeps lines apart with "\n" alone, and values made from the
// table's rounded texts need not be those stored. One transfer at most runs:
// each edit stops the one before it.
void TAlgoParmsForm::Apply()
{
    if (Loading)
        return;
    StopTransfer();
    // The transfer shares the object's text: gone, it leaves the text to be
    // changed in place.
    TransferThread.reset();
    const bool followed = LastChange.Valid && Following() &&
                          Algo->ReplaceText(LastChange.Position, LastChange.Removed, LastChange.Piece);
    LastChange.Valid = false;
    if (!followed)
        LeaveBox();
    const QString& box = followed ? Algo->GetText() : BoxText;
    const bool shown = box == ShownText && Algo->Rows() == ShownRows;
    if (shown) {
        if (!HeldIsShown)
            LeaveBox();
        Algo->SetText(HeldText);
    } else if (!followed) {
        // The text is the object's as the file will hold it, and its values
        // are those of that text, so a reopened project maps what it mapped.
        Algo->SetText(BoxTextAsIs ? BoxText : kvAsStored(BoxText));
        if (BoxTextAsIs)
            FollowBox();
    }
    FollowedVersion = Algo->TextVersion();
    if (shown) {
        // Unchanged since they were given back, they are not compared again.
        if (Algo->ValuesVersion() != HeldValuesVersion) {
            Algo->SetValues(HeldValues);
            HeldValuesVersion = Algo->ValuesVersion();
        }
        return;
    }
    TransferThread = std::make_unique<TTransferThread>(Algo, Algo->GetText(), Algo->Rows());
    TransferThread->start();
}

// From here the object's text is the box's: BoxText is let go, so that the
// object's text is changed in place and not copied at the next key.
void TAlgoParmsForm::FollowBox()
{
    ObjectFollowsBox = true;
    FollowedVersion = Algo->TextVersion();
    BoxText = QString();
}

// A text set behind the form (an undo, a preset) ends the following: the
// box's text is taken whole, and the next edit gives it to the object.
bool TAlgoParmsForm::Following() const
{
    return ObjectFollowsBox && Algo->TextVersion() == FollowedVersion;
}

// The box's text is BoxText again, taken from the object's while it was
// the same.
void TAlgoParmsForm::LeaveBox()
{
    if (ObjectFollowsBox)
        TakeBoxText();
}

void TAlgoParmsForm::TakeBoxText()
{
    ObjectFollowsBox = false;
    BoxText = RichEdit->toPlainText();
    BoxTextAsIs = kvStoredAsIs(BoxText);
}

// The change's counts take in the document's closing paragraph end when it
// reaches the end (a text set at once counts the whole document, with it):
// they are cut to the text. A change that does not add up, or a large one,
// takes the whole text from the box. While the object follows the box, the
// change is kept for Apply to make to the object's text (which is the box's
// text before it); otherwise it is made to BoxText.
void TAlgoParmsForm::Follow(int position, int removed, int added)
{
    constexpr int kPiece = 4096;
    // A change before the last was made to the object, or a text set behind
    // the form, leaves the object behind.
    const bool behind = LastChange.Valid || (ObjectFollowsBox && !Following());
    LastChange.Valid = false;
    const QTextDocument* document = RichEdit->document();
    const qsizetype length = document->characterCount() - 1;
    const qsizetype before = ObjectFollowsBox ? Algo->GetText().size() : BoxText.size();
    if (position >= 0 && position <= before) {
        removed = int(std::min<qsizetype>(removed, before - position));
        added = int(std::min<qsizetype>(added, length - position));
    }
    if (behind || position < 0 || position > before || removed < 0 || added < 0 || added > kPiece ||
        before - removed + added != length) {
        TakeBoxText();
        return;
    }
    const QString piece = kvAddedText(document, position, added);
    if (ObjectFollowsBox) {
        // The object's text is stored as it is; so is the changed text when
        // the piece is.
        if (kvStoredAsIs(piece)) {
            LastChange = {true, position, removed, piece};
            return;
        }
        ObjectFollowsBox = false;
        BoxText = Algo->GetText();
        BoxTextAsIs = false;
    }
    BoxText.replace(position, removed, piece);
    // Taking characters out leaves a text stored as it is so.
    BoxTextAsIs = BoxTextAsIs ? kvStoredAsIs(piece) : kvStoredAsIs(BoxText);
}

// Every edit is the object's already: whichever way the form closes, it
// only hides.
void TAlgoParmsForm::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }

}  // namespace kvletterscan
