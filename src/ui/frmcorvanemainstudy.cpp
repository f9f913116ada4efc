// The study window beside the search window, and the parallel passages: the window's
// catalogue (目錄), chart (分布), concordance (逐處) and 互見 tabs are fed from here, and
// the records they ask for are shown in the record view.
#include "frmcorvanemain.h"

#include "concordanceview.h"
#include "parallelsview.h"
#include "programstate.h"
#include "recordwebview.h"
#include "resultgrid.h"
#include "resultstrip.h"
#include "reusefinder.h"
#include "startscreenhost.h"
#include "studywindow.h"

#include "search/results/books.h"
#include "search/query/marking.h"
#include "search/base/messages.h"
#include "search/passages/parallels.h"
#include "search/index/storeindex.h"

#include <QComboBox>
#include <QFileInfo>
#include <QShortcut>

namespace orlemis::ui {

void FrmCorvaneMain::buildStudy()
{
    // The study window, beside this one: fed after every search, it asks for records and
    // for the list to be limited to a book.
    m_study = new StudyWindow(this);
    connect(m_resultStrip, &ResultStrip::studyRequested, this, &FrmCorvaneMain::showStudyWindow);
    auto* studyKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(studyKey, &QShortcut::activated, this, &FrmCorvaneMain::showStudyWindow);
    connect(m_study, &StudyWindow::openRecord, this, &FrmCorvaneMain::openStudyRecord);
    // Its concordance (逐處): every hit of the result as a line; a line opens its record.
    m_concordance = new ConcordanceView;
    m_study->addView(m_concordance, QStringLiteral("逐處"));
    connect(m_concordance, &ConcordanceView::openHit, this,
            [this](const QString& documentPath, int) { openStudyRecord(documentPath); });
    // And its parallel passages (互見) of the text selected in the record view, asked for
    // with F9.
    m_parallels = new ParallelsView;
    m_parallelsTab = m_study->addView(m_parallels, QStringLiteral("互見"));
    connect(m_parallels, &ParallelsView::openRecord, this,
            [this](const QString& documentPath, int, int) { openStudyRecord(documentPath); });
    auto* parallelsKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(parallelsKey, &QShortcut::activated, this, &FrmCorvaneMain::findParallels);
    connect(m_resultStrip, &ResultStrip::parallelsRequested, this, &FrmCorvaneMain::findParallels);
    // The record's own passages found elsewhere: listed in the 互見 tab on request
    // (Shift+F9), and marked in the record view while the strip's switch is on.
    m_reuseFinder = new ReuseFinder(this);
    connect(m_reuseFinder, &ReuseFinder::found, this, &FrmCorvaneMain::showReuse);
    auto* reuseKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9), this);
    connect(reuseKey, &QShortcut::activated, this, [this] { findReuse(true); });
    connect(m_resultStrip, &ResultStrip::reuseRequested, this, [this] { findReuse(true); });
    connect(m_resultStrip, &ResultStrip::reuseMarksToggled, this, [this](bool on) {
        if (on)
            findReuse(false);
        else
            LblDesc->setPassageMarks({});
    });
    connect(m_study, &StudyWindow::limitToBook, this,
            [this](const QString& folder) { m_resultStrip->limitToBooks({folder}); });
    connect(m_resultStrip, &ResultStrip::scopeChanged, this,
            [this] { m_study->setScope(m_resultStrip->scopeFolders()); });
}

void FrmCorvaneMain::showStudyWindow()
{
    m_study->showAndRaise();
}

void FrmCorvaneMain::findParallels()
{
    const QString selected = LblDesc->selectedText();
    if (selected.trimmed().isEmpty()) {
        showMessage(search::messages::selectForParallels());
        return;
    }
    const std::shared_ptr<const search::Catalogue> catalogue = storeCatalogue();
    if (!catalogue) {
        showMessage(search::messages::parallelsStoreUnreadable(), true);
        return;
    }
    m_parallels->setCatalogue(catalogue, search::publishedIndex(*catalogue));
    search::ParallelOptions options;
    options.variants = m_switches.variants;
    // The record the text was selected in is no parallel of itself.
    options.sourceRecord = search::recordWithPath(*catalogue, Grd1->textMatrix(Grd1->row(), 1));
    m_parallels->find(selected, options);
    m_study->showView(m_parallelsTab);
}

std::shared_ptr<const search::Catalogue> FrmCorvaneMain::storeCatalogue()
{
    search::Connection connection;
    if (!connection.open(program::connString(), QString(), QString(), -1))
        return nullptr;
    return connection.catalogue();
}

search::ParallelOptions FrmCorvaneMain::parallelOptions() const
{
    search::ParallelOptions options;
    options.variants = m_switches.variants;
    return options;
}

void FrmCorvaneMain::findReuse(bool inStudyWindow)
{
    if (inStudyWindow && m_shownRecord.isEmpty()) {
        showMessage(search::messages::showRecordForReuse());
        return;
    }
    m_reuseToStudy = m_reuseToStudy || inStudyWindow;
    if (m_shownRecord.isEmpty())
        return;
    const std::shared_ptr<const search::Catalogue> catalogue = storeCatalogue();
    if (!catalogue) {
        if (m_reuseToStudy)
            showMessage(search::messages::parallelsStoreUnreadable(), true);
        m_reuseToStudy = false;
        return;
    }
    m_reuseFinder->setCatalogue(catalogue, search::publishedIndex(*catalogue));
    m_reuseFinder->request(m_shownRecord, parallelOptions());
}

void FrmCorvaneMain::showReuse(const QString& documentPath, std::optional<std::uint32_t> record,
                               const std::vector<search::ReusedPassage>& passages, const QString& error)
{
    if (documentPath != m_shownRecord)
        return;  // the view has moved on; the request for its record follows
    if (m_resultStrip->reuseMarks()) {
        QStringList texts;
        for (const search::ReusedPassage& p : passages)
            texts << p.text;
        LblDesc->setPassageMarks(texts);
    }
    if (!m_reuseToStudy)
        return;
    m_reuseToStudy = false;
    const std::shared_ptr<const search::Catalogue> catalogue = m_reuseFinder->catalogue();
    if (!record || !catalogue) {
        showMessage(search::messages::recordNotInStore(documentPath), true);
        return;
    }
    auto column = [&](search::Catalogue::Column c) {
        const search::Catalogue::Value v = catalogue->value(*record, c);
        return v ? QString::fromUtf8(v->data(), qsizetype(v->size())) : QString();
    };
    m_parallels->setCatalogue(catalogue, search::publishedIndex(*catalogue));
    m_parallels->showReuse(column(search::Catalogue::Column::Subject), column(search::Catalogue::Column::Content), passages,
                           parallelOptions(), error);
    showStudyWindow();
    m_study->showView(m_parallelsTab);
}

void FrmCorvaneMain::openStudyRecord(const QString& documentPath)
{
    if (const std::shared_ptr<const search::ResultRows> rows = Grd1->boundRows()) {
        // The path as stored first (the study window's paths come from the same store),
        // then as the store compares paths, without letter case and with either slash.
        const QByteArray exact = documentPath.toUtf8();
        std::optional<std::size_t> found;
        for (std::size_t r = 0; r < rows->size() && !found; ++r) {
            if (rows->htmUtf8(r) == std::string_view(exact.constData(), std::size_t(exact.size())))
                found = r;
        }
        const QString key = search::bookKey(documentPath);
        for (std::size_t r = 0; r < rows->size() && !found; ++r) {
            if (search::bookKey(rows->htm(r)) == key)
                found = r;
        }
        if (found) {
            const int row = int(*found) + 1;
            if (row == Grd1->row())
                ShowRecord();  // shown again: the view may hold a record from outside the list
            else
                Grd1->setRow(row);
            return;
        }
    }
    // Not in the list: the record view shows it, marked as the list's records are; the list
    // and its counter stay on their row.
    MarkKeywords(documentPath, search::recordKeywords(m_state.SearchMode, TxtQuery->currentText()));
    m_study->setCurrentRecord(documentPath);
    if (m_startScreen && !search::isOperatorMode(m_state.SearchMode))
        m_startScreen->hideAndUnloadStartScreen();
    showMarkedRecord(documentPath);
}

}  // namespace orlemis::ui
