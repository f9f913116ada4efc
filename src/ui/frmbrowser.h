#pragma once
// The condition editor: browse drives and folders, load a condition file into the text
// box, edit it and save it back. At most one is open; it destroys itself when closed.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace orlemis::ui {

class FrmBrowser : public QWidget {
    Q_OBJECT
public:
    // A volume offered in the drive list.
    struct Drive {
        QString rootPath;
        QString label;
    };
    using DriveSource = std::function<QList<Drive>()>;

    // Shows the editor: creates it when none is open, otherwise brings the open one to the
    // front. The window has no parent, so it counts as a window of its own.
    static FrmBrowser* showSingle();
    // The open editor, or null.
    static FrmBrowser* openInstance();

    // Where the drive list takes its drives from: the mounted volumes, unless a test puts
    // its own folders here. An empty source restores the mounted volumes.
    static void setDriveSource(DriveSource source);
    // Forgets the folder each drive was left in.
    static void forgetDriveFolders();

    // The folder the folder list and the file list stand on.
    QString folder() const { return m_dirPath; }

private:
    FrmBrowser();

    void buildControls();
    void fillDrives();
    int driveIndexOf(const QString& path) const;

    // The program's steps, named after the control and event that raise them.
    void drvListChange(int index);
    void dirListDblClick(const QString& target);
    void setDirPath(const QString& folder);
    void dirListChange();
    void filListDblClick();
    void command1Click();

    QString selectedFileName() const;
    QStringList editorLines() const;
    void showFailure(const QString& message);

    QGroupBox* m_fraFrame = nullptr;
    QComboBox* m_drvList = nullptr;
    QListWidget* m_dirList = nullptr;
    QListWidget* m_filList = nullptr;
    QPlainTextEdit* m_txtBrowser = nullptr;
    QPushButton* m_command1 = nullptr;

    QString m_dirPath;    // the folder list's current folder
    QString m_filPath;    // the file list's folder
    int m_driveIndex = -1;  // the drive the lists stand on, to go back to when a drive is not ready

    static QPointer<FrmBrowser> s_instance;
};

}  // namespace orlemis::ui
