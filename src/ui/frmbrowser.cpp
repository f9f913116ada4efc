#include "frmbrowser.h"
#include "messagebox.h"

#include "fonts.h"
#include "twips.h"

#include "search/query/conditionfile.h"
#include "search/base/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTextBlock>

#include <algorithm>

namespace orlemis::ui {

namespace cf = search::conditionfile;
namespace messages = search::messages;

QPointer<FrmBrowser> FrmBrowser::s_instance;

namespace {

const QString Caption = QStringLiteral("Talvene 全文檢索條件 瀏覽、複製、編輯、更新、存檔");
const QString FrameCaption = QStringLiteral("選擇檔案");
const QString SaveCaption = QStringLiteral("存檔");
const QString ParentEntry = QStringLiteral("..");

constexpr int PathRole = Qt::UserRole;

FrmBrowser::DriveSource& driveSource()
{
    static FrmBrowser::DriveSource source;
    return source;
}

// Each drive's current folder, kept while the program runs, as a drive's current
// directory is: root path -> folder.
QHash<QString, QString>& driveFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QList<FrmBrowser::Drive> mountedDrives()
{
    QList<FrmBrowser::Drive> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Bind mounts of single files (common in containers) are no drives.
        if (!volume.isValid() || !QFileInfo(root).isDir())
            continue;
        const QString name = volume.name();
        drives.append({root, name.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, name)});
    }
    std::sort(drives.begin(), drives.end(),
              [](const FrmBrowser::Drive& a, const FrmBrowser::Drive& b) { return a.rootPath < b.rootPath; });
    return drives;
}

bool isUnder(const QString& path, const QString& root)
{
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The nearest folder that still exists, from `folder` up to `root`.
QString existingFolder(QString folder, const QString& root)
{
    while (!QFileInfo(folder).isDir() && folder != root && isUnder(folder, root)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

bool isReadableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// Colours of the design, by their system colour index. In the classic scheme the inactive
// caption text (19) is the button-face grey, and the button highlight (20) is the light
// edge of a raised button: the palette roles Button and Light are the same colours here.
QColor systemColour(int index)
{
    const QPalette palette = QApplication::palette();
    return index == 20 ? palette.color(QPalette::Light) : palette.color(QPalette::Button);
}

void paint(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : roles)
        palette.setColor(role, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

FrmBrowser* FrmBrowser::showSingle()
{
    if (!s_instance) {
        s_instance = new FrmBrowser();
        s_instance->show();
    } else {
        s_instance->setWindowState(s_instance->windowState() & ~Qt::WindowMinimized);
        s_instance->show();
        s_instance->raise();
    }
    s_instance->activateWindow();
    return s_instance;
}

FrmBrowser* FrmBrowser::openInstance()
{
    return s_instance;
}

void FrmBrowser::setDriveSource(DriveSource source)
{
    driveSource() = std::move(source);
}

void FrmBrowser::forgetDriveFolders()
{
    driveFolders().clear();
}

FrmBrowser::FrmBrowser()
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    paint(this, {QPalette::Window}, systemColour(19));
    setGeometry(QRect(QPoint(twipsToPixels(6360), twipsToPixels(4245)), twipsSize(6870, 6465)));

    buildControls();

    // Opening state: the lists on the process's current drive and folder, nothing selected.
    fillDrives();
    const QString current = QDir::cleanPath(QDir::currentPath());
    m_driveIndex = driveIndexOf(current);
    {
        const QSignalBlocker block(m_drvList);
        m_drvList->setCurrentIndex(m_driveIndex);
    }
    setDirPath(current);
    m_filList->setFocus();
}

void FrmBrowser::buildControls()
{
    // The frame first: the drive list, folder list and text box lie over it, in front.
    m_fraFrame = new QGroupBox(FrameCaption, this);
    m_fraFrame->setObjectName(QStringLiteral("fraFrame"));
    m_fraFrame->setGeometry(twipsRect(120, 120, 6615, 6255));
    m_fraFrame->setFont(mingFont(9.75));
    m_fraFrame->setFocusPolicy(Qt::NoFocus);
    paint(m_fraFrame, {QPalette::Window}, systemColour(19));

    m_filList = new QListWidget(m_fraFrame);
    m_filList->setObjectName(QStringLiteral("filList"));
    m_filList->setGeometry(twipsRect(3480, 360, 2895, 2115));
    m_filList->setSelectionMode(QAbstractItemView::SingleSelection);

    m_command1 = new QPushButton(SaveCaption, m_fraFrame);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(twipsRect(5640, 5760, 855, 375));
    m_command1->setFont(mingFont(11.25));
    paint(m_command1, {QPalette::Button, QPalette::Window}, systemColour(19));

    m_drvList = new QComboBox(this);
    m_drvList->setObjectName(QStringLiteral("drvList"));
    m_drvList->setGeometry(twipsRect(360, 480, 3015, 345));

    m_dirList = new QListWidget(this);
    m_dirList->setObjectName(QStringLiteral("dirList"));
    m_dirList->setGeometry(twipsRect(360, 960, 3015, 1620));
    m_dirList->setSelectionMode(QAbstractItemView::SingleSelection);

    m_txtBrowser = new QPlainTextEdit(this);
    m_txtBrowser->setObjectName(QStringLiteral("txtBrowser"));
    m_txtBrowser->setGeometry(twipsRect(120, 2880, 6615, 2895));
    m_txtBrowser->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtBrowser->setTabChangesFocus(true);
    m_txtBrowser->setFont(mingFont(12.75));
    paint(m_txtBrowser, {QPalette::Base}, systemColour(20));

    for (QWidget* list : {static_cast<QWidget*>(m_drvList), static_cast<QWidget*>(m_dirList),
                          static_cast<QWidget*>(m_filList)}) {
        list->setFont(mingFont(11.25));
        paint(list, {QPalette::Base, QPalette::Button}, systemColour(20));
    }

    // Names for screen readers: the lists and the text box have no caption of their own.
    m_drvList->setAccessibleName(QStringLiteral("磁碟機"));
    m_dirList->setAccessibleName(QStringLiteral("資料夾"));
    m_filList->setAccessibleName(QStringLiteral("檔案"));
    m_txtBrowser->setAccessibleName(QStringLiteral("條件內容"));
    m_command1->setAccessibleName(SaveCaption);

    setTabOrder(m_filList, m_drvList);
    setTabOrder(m_drvList, m_dirList);
    setTabOrder(m_dirList, m_txtBrowser);
    setTabOrder(m_txtBrowser, m_command1);

    connect(m_drvList, &QComboBox::currentIndexChanged, this, &FrmBrowser::drvListChange);
    connect(m_dirList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { dirListDblClick(item->data(PathRole).toString()); });
    connect(m_filList, &QListWidget::itemDoubleClicked, this, [this] { filListDblClick(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { command1Click(); });
}

void FrmBrowser::fillDrives()
{
    QList<Drive> drives = driveSource() ? driveSource()() : mountedDrives();
    // The current folder always lies on some drive of the list.
    const QString current = QDir::cleanPath(QDir::currentPath());
    if (std::none_of(drives.begin(), drives.end(), [&](const Drive& d) { return isUnder(current, d.rootPath); })) {
        const QString root = QStorageInfo(current).rootPath();
        drives.prepend({root.isEmpty() ? QStringLiteral("/") : root, root.isEmpty() ? QStringLiteral("/") : root});
    }
    const QSignalBlocker block(m_drvList);
    m_drvList->clear();
    for (const Drive& drive : drives)
        m_drvList->addItem(drive.label, drive.rootPath);
}

// The drive whose root is the longest one containing `path`, or -1.
int FrmBrowser::driveIndexOf(const QString& path) const
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < m_drvList->count(); ++i) {
        const QString root = m_drvList->itemData(i).toString();
        if (isUnder(path, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

// Drive step: the folder list goes to the drive's current folder (which runs the folder
// step), then the drive becomes the current one.
void FrmBrowser::drvListChange(int index)
{
    if (index < 0)
        return;
    const QString root = m_drvList->itemData(index).toString();
    const QString remembered = driveFolders().value(root, root);
    const QString folder = existingFolder(remembered, root);
    if (!isReadableFolder(folder) || !isReadableFolder(root)) {
        const QSignalBlocker block(m_drvList);
        m_drvList->setCurrentIndex(m_driveIndex);
        showFailure(messages::conditionDriveNotReady(m_drvList->itemText(index)));
        return;
    }
    setDirPath(folder);
    m_driveIndex = index;
}

void FrmBrowser::dirListDblClick(const QString& target)
{
    if (target.isEmpty() || target == m_dirPath)
        return;
    if (!isReadableFolder(target)) {
        showFailure(messages::conditionFolderUnreadable(target));
        return;
    }
    setDirPath(target);
}

// Sets the folder list's current folder: its path, the way up, and its subfolders.
void FrmBrowser::setDirPath(const QString& folder)
{
    m_dirPath = QDir::cleanPath(folder);
    m_dirList->clear();

    auto* pathItem = new QListWidgetItem(QDir::toNativeSeparators(m_dirPath), m_dirList);
    pathItem->setData(PathRole, m_dirPath);
    const QDir dir(m_dirPath);
    if (!dir.isRoot()) {
        auto* up = new QListWidgetItem(ParentEntry, m_dirList);
        up->setData(PathRole, QFileInfo(m_dirPath).absolutePath());
    }
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subfolders) {
        auto* item = new QListWidgetItem(sub.fileName(), m_dirList);
        item->setData(PathRole, QDir::cleanPath(sub.absoluteFilePath()));
    }
    m_dirList->setCurrentRow(0);

    dirListChange();
}

// Folder step: the file list shows the folder's condition files with none selected, and the
// folder becomes the process's current folder (and its drive's, for the drive list).
void FrmBrowser::dirListChange()
{
    m_filPath = m_dirPath;
    m_filList->clear();
    const QFileInfoList files = QDir(m_filPath).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (cf::isListedName(file.fileName()) && !file.isHidden())
            m_filList->addItem(file.fileName());
    }
    m_filList->setCurrentItem(nullptr);
    m_filList->clearSelection();

    QDir::setCurrent(m_dirPath);
    const int drive = driveIndexOf(m_dirPath);
    if (drive >= 0) {
        driveFolders().insert(m_drvList->itemData(drive).toString(), m_dirPath);
        if (drive != m_drvList->currentIndex()) {
            // Walking the folder list onto another volume moves the drive list along.
            const QSignalBlocker block(m_drvList);
            m_drvList->setCurrentIndex(drive);
        }
        m_driveIndex = drive;
    }
}

QString FrmBrowser::selectedFileName() const
{
    const QList<QListWidgetItem*> selected = m_filList->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text();
}

// The text box's lines as the user sees them; a block's text keeps every character as it
// is (no space for a no-break space, unlike toPlainText()).
QStringList FrmBrowser::editorLines() const
{
    QStringList lines;
    for (QTextBlock block = m_txtBrowser->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// Load: the caption names the chosen file, and the text box gets the whole text at once
// when the file has been read. A failure leaves the text box and the caption as they were.
void FrmBrowser::filListDblClick()
{
    const QString name = selectedFileName();
    if (name.isEmpty()) {
        showFailure(messages::conditionNoSelection());
        return;
    }
    const QString path = cf::chosenPath(m_filPath, name);
    const QString earlierCaption = windowTitle();
    setWindowTitle(path);
    const search::Result<QString> text = cf::load(path);
    if (!text) {
        setWindowTitle(earlierCaption);
        showFailure(text.error());
        return;
    }
    m_txtBrowser->setPlainText(cf::editorTextFromText(*text));
}

// Save: always to the file selected at this moment, whatever was loaded before.
void FrmBrowser::command1Click()
{
    const QString name = selectedFileName();
    if (name.isEmpty()) {
        showFailure(messages::conditionNoSelection());
        return;
    }
    const QString path = cf::chosenPath(m_filPath, name);
    const QString earlierCaption = windowTitle();
    setWindowTitle(path);
    const search::Status saved = cf::save(path, cf::textFromEditorLines(editorLines()));
    if (!saved) {
        setWindowTitle(earlierCaption);
        showFailure(saved.error());
    }
}

// The message does not block: the window stays usable and a test can read and close it.
void FrmBrowser::showFailure(const QString& message)
{
    openMessage(this, message, MessageIcon::Warning, QStringLiteral("conditionMessage"));
}

}  // namespace orlemis::ui
