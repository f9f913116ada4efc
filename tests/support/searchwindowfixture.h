#pragma once
// The search window over a store of a test's own, for the window tests.
//
//   SearchWindowFixture f;          (in init()) a fresh folder; nothing remembered, since
//                                   the windows' settings go inside it; message boxes
//                                   answered and remembered in f.messages
//   f.open(records)                 writes the store and opens the window on it, shown and
//                                   active; nullptr when either failed
//   f.search("發熱")                typed in the query box, then Enter
//   f.titles()                      the list's titles, from row 1
//   f.part<QLabel>("hitPosition")   a control of the window by object name; the test stops
//                                   when there is none
// The window goes first when the fixture goes, then the answerer, then the folder.
//
//   int main(int argc, char** argv) { return runWindowTests<MyTest>(argc, argv, TestScreen::Wide); }

#include <support/messageboxanswerer.h>
#include <support/storefixture.h>

#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/recordwebview.h>

#include <QApplication>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace orlemis::ui {
class StartScreenHost;
}

namespace orlemis::testing {

struct WindowOptions {
    ui::StartScreenHost* host = nullptr;
    bool show = true;   // shown, active, and its first events handled
    QSize size;         // resized before it is shown; invalid: as it opens
};

class SearchWindowFixture {
public:
    SearchWindowFixture();

    bool writeStore(const QVector<StoreRecord>& records);
    // The window on the folder's store, as the program opens it.
    ui::FrmCorvaneMain* openWindow(const WindowOptions& options = {});
    ui::FrmCorvaneMain* open(const QVector<StoreRecord>& records, const WindowOptions& options = {});

    void search(const QString& query);
    QStringList titles() const;

    template <class T>
    T* part(const char* name) const
    {
        T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            qFatal("the window has no %s", name);
        return found;
    }

    QTemporaryDir dir;
    MessageBoxAnswerer messages;
    std::unique_ptr<ui::FrmCorvaneMain> window;
};

// The offscreen screen of a window test: as the platform has it, or 1920 x 1080 with window
// frames of 2 px (the search window opens at its designed size, the study window beside it,
// and the outer placement and maximizing can be checked), or that and a small screen of
// 640 x 480 to its right.
enum class TestScreen { AsIs, Wide, WideAndSmall };
void useTestScreen(TestScreen screen, const QString& folder);

// The application a window test runs in: the screen, the record view's URL scheme, the
// fonts' substitutes.
template <class Test>
int runWindowTests(int argc, char** argv, TestScreen screen = TestScreen::AsIs)
{
    QTemporaryDir screenFolder;
    useTestScreen(screen, screenFolder.path());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ui::registerViewScheme();
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace orlemis::testing
