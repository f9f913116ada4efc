// The strip under the list and the view: the search switches with the line that tells how
// the query was read, the controls for reading the result, and the note of the index build.
#include "frmcorvanemain.h"

#include "programstate.h"
#include "recordwebview.h"
#include "resultgrid.h"
#include "resultreader.h"
#include "resultstrip.h"
#include "switchstrip.h"
#include "twips.h"
#include "windowsettings.h"

#include "search/base/messages.h"
#include "search/query/querybuilder.h"
#include "search/engine/spellings.h"
#include "search/index/storeindex.h"
#include "search/index/storeload.h"
#include "search/engine/variantoffers.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtDebug>

#include <new>

namespace orlemis::ui {

namespace {

// Variant forms counted for the offer of the reading line, for the whole query (each is a search).
constexpr int MaxVariantOffers = 6;
// The records read for a keyword's spellings on the reading line.
constexpr std::size_t MaxSpellingRecords = 5000;
// The strip's two rows share the band under the list and the view (41 pixels on a window
// whose frame takes 2 pixels a side, 45 without one); where a title bar leaves less, the
// window opens taller by the difference.
constexpr int StripRowHeight = 20;
constexpr int StripFontPixels = 12;

}  // namespace

void FrmCorvaneMain::buildStrip()
{
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("SearchStrip"));
    // Two rows: the search switches with the line that tells how the query was read, and
    // the controls for reading the result.
    auto* stripRows = new QVBoxLayout(m_strip);
    stripRows->setContentsMargins(0, 0, 0, 0);
    stripRows->setSpacing(0);
    m_strip->setGeometry(0, 0, 0, 0);

    m_switchStrip = new SwitchStrip(this);
    stripRows->addWidget(m_switchStrip);
    connect(m_switchStrip, &SwitchStrip::switchesChanged, this,
            [this](search::QuerySwitches s) { m_switches = s; });
    connect(m_switchStrip, &SwitchStrip::variantsOfferAccepted, this, [this] {
        m_switches = m_switchStrip->switches();
        RunQuery();
    });
    // A spelling ticked or unticked: the keyword runs as the spellings chosen, for this
    // query, and the search runs again at once.
    connect(m_switchStrip, &SwitchStrip::spellingsChosen, this, [this](const QString& keyword, const QStringList& spellings) {
        const QString query = search::trimBlanks(TxtQuery->currentText());
        if (query != m_choiceQuery)
            m_spellingChoice.clear();
        m_choiceQuery = query;
        if (spellings.isEmpty())
            m_spellingChoice.remove(keyword);
        else
            m_spellingChoice.insert(keyword, spellings);
        RunQuery();
    });
    // A history entry brings back the switches it was searched with.
    connect(TxtQuery, &QComboBox::activated, this, [this](int index) {
        const QVariant saved = TxtQuery->itemData(index, SwitchesRole);
        if (!saved.isValid())
            return;
        m_switches = SwitchStrip::decode(saved.toString());
        m_switchStrip->setSwitches(m_switches);
    });

    // Reading the result: hits and snippet columns, order, books and scope, hit steps,
    // export and citation, from controls in the strip.
    m_resultStrip = new ResultStrip(m_strip);
    stripRows->addWidget(m_resultStrip);
    m_reader = new ResultReader(this, Grd1, LblDesc, m_resultStrip);
    // A colour per keyword, or all red: chosen in the strip, kept for the next start.
    const bool eachOwn = loadKeywordColoursChoice();
    m_resultStrip->setKeywordColours(eachOwn);
    setKeywordColours(eachOwn);
    connect(m_resultStrip, &ResultStrip::keywordColoursToggled, this, [this](bool on) {
        setKeywordColours(on);
        if (!saveKeywordColoursChoice(on))
            qWarning().noquote() << "could not keep the keyword colours in" << userSettingsFile();
    });
    // Shown or hidden, the reading columns change how the list's width is shared.
    connect(m_resultStrip, &ResultStrip::readingColumnsToggled, this, [this] { applyLayout(); });
    connect(m_reader, &ResultReader::rowsChanged, this, [this](std::shared_ptr<const search::ResultRows> rows) {
        // The books in scope changed the rows: the reading line counts those shown.
        if (rows)
            m_switchStrip->setRowCount(rows->size());
        bindResult(std::move(rows));
        Grd1->setFocus();
        ShowRecord();
    });

    // Low rows, so the band under the list and the view holds them where the frame allows
    // (the list and the view keep their places in any case, see openingClientSize): each
    // row is StripRowHeight high, its controls in a slightly smaller font.
    for (QWidget* row : {static_cast<QWidget*>(m_switchStrip), static_cast<QWidget*>(m_resultStrip)}) {
        row->setFixedHeight(StripRowHeight);
        for (QWidget* control : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->isWindow())
                continue;  // a panel the strip opens is no control of the row
            QFont small = control->font();
            small.setPixelSize(StripFontPixels);
            control->setFont(small);
            control->setMaximumHeight(StripRowHeight);
        }
    }
}

void FrmCorvaneMain::startIndexBuild()
{
    if (!m_indexNote) {
        // At the end of the switches' row, after the line that tells how the query was read.
        m_indexNote = new QLabel(search::messages::indexBuilding(), m_switchStrip);
        m_indexNote->setObjectName(QStringLiteral("IndexNote"));
        m_indexNote->setToolTip(search::messages::indexBuildingTip());
        QFont small = m_indexNote->font();
        small.setPixelSize(twipsToPixels(180));
        m_indexNote->setFont(small);
        m_indexNote->hide();
        m_switchStrip->layout()->addWidget(m_indexNote);
    }
    QPointer<FrmCorvaneMain> self(this);
    m_indexBuild = search::startStoreIndexBuild(program::connString(), [self](bool) {
        // On the build's thread: the window hears of it through its event queue.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && self->m_indexNote)
                    self->m_indexNote->hide();
            },
            Qt::QueuedConnection);
    });
    m_indexNote->setVisible(m_indexBuild != nullptr);
}

void FrmCorvaneMain::reportReading(const search::QueryPlan& plan, std::size_t rows, qint64 milliseconds)
{
    ++m_readingGeneration;
    // With variants off, what folding would add: the forms of each keyword the store holds.
    // Each form counted is a search of its own: a few per query, not per keyword.
    QList<QList<search::VariantCount>> offers;
    search::Connection connection;
    if (!plan.switches.variants && !plan.keywordForms.isEmpty()
        && connection.open(program::connString(), QString(), QString(), -1)) {
        int budget = MaxVariantOffers;
        for (const QStringList& forms : plan.keywordForms) {
            if (budget <= 0)
                break;
            const QString& keyword = forms.front();
            offers.append(search::countVariantForms(connection, keyword, budget));
            budget -= int(search::variantForms(keyword, budget).size());
        }
    }
    m_switchStrip->showReading(plan, rows, milliseconds, offers);
    if (!plan.switches.variants || plan.roles.positives.isEmpty()
        || !connection.open(program::connString(), QString(), QString(), -1) || !connection.catalogue())
        return;

    // With variants on, the spellings each keyword was found in, read from the records that
    // hold it (a bounded number, so that a common keyword costs little), and the other
    // readings offered: read on a worker, the line names the keywords as typed until then.
    const std::shared_ptr<const search::Catalogue> catalogue = connection.catalogue();
    const std::shared_ptr<const search::ContentIndex> index = search::publishedIndex(*catalogue);
    const int generation = m_readingGeneration;
    QPointer<FrmCorvaneMain> self(this);
    QThreadPool::globalInstance()->start([self, plan, rows, milliseconds, catalogue, index, generation] {
        std::vector<search::KeywordSpellings> spellings;
        std::vector<std::vector<search::Spelling>> offered;
        try {
            spellings = search::keywordSpellings(plan.roles.positives, plan.switches, *catalogue, index.get(),
                                                 MaxSpellingRecords);
            for (const QString& keyword : plan.roles.positives)
                offered.push_back(search::offeredSpellings(keyword, *catalogue, index.get()));
        } catch (const std::bad_alloc&) {
            return;  // the line keeps the keywords as typed
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, plan, rows, milliseconds, generation, spellings = std::move(spellings),
             offered = std::move(offered)] {
                // Only for the search the line still tells of.
                if (self && self->m_readingGeneration == generation)
                    self->m_switchStrip->showReading(plan, rows, milliseconds, {}, spellings, offered);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace orlemis::ui
