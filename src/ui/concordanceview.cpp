#include "concordanceview.h"

#include "concordancelinedelegate.h"
#include "concordancemodel.h"
#include "fonts.h"
#include "messagebox.h"

#include "search/results/concordancemessages.h"
#include "search/base/messages.h"
#include "search/base/workshare.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <new>

namespace orlemis::ui {

namespace {

// The window's texts.
const char16_t* const OrderNames[] = {u"原序", u"左文", u"字形", u"右文", u"書"};
const search::ConcordanceOrder Orders[] = {search::ConcordanceOrder::Result, search::ConcordanceOrder::Left,
                                           search::ConcordanceOrder::Form, search::ConcordanceOrder::Right,
                                           search::ConcordanceOrder::Book};
const QString OrderLabel = QStringLiteral("排序");
const QString ContextLabel = QStringLiteral("前後字數");
const QString ExportText = QStringLiteral("匯出");
const QString CollocationLengthLabel = QStringLiteral("搭配字數");
const QString FollowingTitle = QStringLiteral("後接");
const QString PrecedingTitle = QStringLiteral("前接");
const QString CountTitle = QStringLiteral("次數");
const QString CountingNote = QStringLiteral("（計算中）");
const QString NoHits = QStringLiteral("沒有命中處");
const QString OutOfMemory = QStringLiteral("記憶體不足，無法逐處列出；請限定書目，或改用較明確的關鍵字。");
const QString NothingToExport = QStringLiteral("目前沒有可以匯出的逐處。");
const QString ExportTitle = QStringLiteral("匯出逐處");
const QString ExportDefaultName = QStringLiteral("逐處.csv");
// A blank in a collocation (often a line break in the text) is shown as a visible mark.
const QChar VisibleBlank(0x2423);
const QString BlankNote = QStringLiteral("␣：空白或換行");
QString lineCount(std::uint64_t n)
{
    return QStringLiteral("共 %1 處").arg(search::messages::concordanceCount(n));
}
QString moreCollocations(std::size_t shown, std::size_t all)
{
    return QStringLiteral("（只列出最多的 %1 種，共 %2 種）")
        .arg(search::messages::concordanceCount(shown), search::messages::concordanceCount(all));
}

// The widest context the spin box offers; the command line takes more.
constexpr int MostShownContext = 100;
// Collocations listed per side: the rest are rarer than any shown.
constexpr std::size_t ListedCollocations = 500;

QTreeWidget* collocationList(const QString& objectName, const QString& title)
{
    auto* list = new QTreeWidget;
    list->setObjectName(objectName);
    list->setColumnCount(2);
    list->setHeaderLabels({title, CountTitle});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->setFont(mingFont(12));
    list->setMinimumWidth(QFontMetrics(list->font()).horizontalAdvance(QString(10, QChar(0x6587))));
    return list;
}

}  // namespace

// The collocations of a result for every length: the most frequent of each side, at most
// ListedCollocations, and how many different ones there are.
struct CollocationLists {
    std::vector<search::Collocation> following[search::MaxCollocationLength];
    std::vector<search::Collocation> preceding[search::MaxCollocationLength];
    std::size_t followingKinds[search::MaxCollocationLength] = {};
    std::size_t precedingKinds[search::MaxCollocationLength] = {};
    int ready = 0;  // lengths 1 to `ready` are counted
    bool outOfMemory = false;
};

// Where a count running beside the window reports: the view while it lives, and the
// result it shows (a count for another stops).
struct CollocationMailbox {
    std::mutex mutex;
    ConcordanceView* view = nullptr;
    int generation = 0;
};

ConcordanceView::ConcordanceView(QWidget* parent)
    : QWidget(parent)
    , m_model(new ConcordanceModel(this))
    , m_table(new QTableView)
    , m_count(new QLabel)
    , m_capNote(new QLabel)
    , m_order(new QComboBox)
    , m_context(new QSpinBox)
    , m_export(new QPushButton(ExportText))
    , m_collocationLength(new QSpinBox)
    , m_following(collocationList(QStringLiteral("followingList"), FollowingTitle))
    , m_preceding(collocationList(QStringLiteral("precedingList"), PrecedingTitle))
    , m_mailbox(std::make_shared<CollocationMailbox>())
{
    m_mailbox->view = this;
    m_count->setObjectName(QStringLiteral("countLabel"));
    m_capNote->setObjectName(QStringLiteral("capNote"));
    m_capNote->setWordWrap(true);
    m_capNote->setStyleSheet(QStringLiteral("color: #b35900"));
    m_capNote->hide();
    m_order->setObjectName(QStringLiteral("sortOrder"));
    for (const char16_t* name : OrderNames)
        m_order->addItem(QString::fromUtf16(name));
    m_context->setObjectName(QStringLiteral("contextWidth"));
    m_context->setRange(0, MostShownContext);
    m_context->setValue(m_model->context());
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_collocationLength->setObjectName(QStringLiteral("collocationLength"));
    m_collocationLength->setRange(1, search::MaxCollocationLength);

    m_table->setObjectName(QStringLiteral("concordanceTable"));
    m_table->setFont(mingFont(12));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ConcordanceLineDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    // Rows of one height: the view places a row by arithmetic, never by asking every line.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(m_table->font()).height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_count);
    bar->addStretch(1);
    bar->addWidget(new QLabel(OrderLabel));
    bar->addWidget(m_order);
    bar->addWidget(new QLabel(ContextLabel));
    bar->addWidget(m_context);
    bar->addWidget(m_export);

    auto* panel = new QWidget;
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(new QLabel(CollocationLengthLabel));
    lengthRow->addWidget(m_collocationLength);
    lengthRow->addStretch(1);
    panelLayout->addLayout(lengthRow);
    panelLayout->addWidget(m_following, 1);
    panelLayout->addWidget(m_preceding, 1);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_table);
    split->addWidget(panel);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    split->setCollapsible(0, false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_capNote);
    layout->addWidget(split, 1);

    connect(m_order, &QComboBox::currentIndexChanged, this, &ConcordanceView::orderChosen);
    connect(m_context, &QSpinBox::valueChanged, this, [this](int context) {
        m_model->setContext(context);
        fitColumns();
    });
    connect(m_collocationLength, &QSpinBox::valueChanged, this, &ConcordanceView::fillCollocations);
    connect(m_export, &QPushButton::clicked, this, &ConcordanceView::exportWithDialog);
    // Double-click, or Enter on the current line.
    connect(m_table, &QAbstractItemView::activated, this, &ConcordanceView::lineActivated);
    showCount();
}

ConcordanceView::~ConcordanceView()
{
    // A count still running finds no view to report to; one already posted is dropped
    // with the view's events.
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->view = nullptr;
}

void ConcordanceView::setResult(std::shared_ptr<const search::ResultRows> rows, QStringList hitKeywords)
{
    ++m_generation;
    {
        // A count still running for the result before stops.
        const std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->generation = m_generation;
    }
    m_collocations.reset();
    fillCollocations();
    m_model->setConcordance(nullptr);
    m_pendingRows = std::move(rows);
    m_pendingKeywords = std::move(hitKeywords);
    m_pending = true;
    if (isVisible())
        readResult();
    else
        showCount();
}

void ConcordanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_pending)
        readResult();
}

void ConcordanceView::readResult()
{
    m_pending = false;
    std::shared_ptr<const search::ResultRows> rows = std::move(m_pendingRows);
    const QStringList keywords = std::move(m_pendingKeywords);
    if (!rows || rows->size() == 0) {
        showCount();
        return;
    }
    if (keywords.isEmpty()) {
        showCount(search::messages::concordanceNoKeywords());
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        auto concordance =
            std::make_shared<search::Concordance>(std::move(rows), keywords, m_cap, search::threadCount());
        concordance->sort(Orders[std::max(m_order->currentIndex(), 0)]);
        m_model->setConcordance(std::move(concordance));
    } catch (const std::bad_alloc&) {
        m_model->setConcordance(nullptr);
        QApplication::restoreOverrideCursor();
        showCount(OutOfMemory);
        return;
    }
    QApplication::restoreOverrideCursor();
    fitColumns();
    showCount();
    m_table->scrollToTop();
    countCollocations();
}

void ConcordanceView::showCount(const QString& failure)
{
    const std::shared_ptr<search::Concordance>& c = m_model->concordance();
    m_capNote->setVisible(false);
    if (!failure.isEmpty()) {
        m_count->setText(failure);
    } else if (!c) {
        m_count->clear();
    } else if (c->size() == 0) {
        m_count->setText(NoHits);
    } else {
        m_count->setText(lineCount(c->totalHits()));
        if (c->capped()) {
            m_capNote->setText(search::messages::concordanceCapped(c->totalHits(), c->size(), false));
            m_capNote->setVisible(true);
        }
    }
    m_export->setEnabled(c && c->size() > 0);
}

void ConcordanceView::fitColumns()
{
    // Widths in characters of the text's own face, so a column holds as many characters
    // as the contexts have; the title takes what is left.
    const QFontMetrics fm(m_table->font());
    const int ch = fm.horizontalAdvance(QChar(0x6587));
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char(' ')) + 8;
    const int context = std::clamp(m_model->context(), 1, 40);
    m_table->setColumnWidth(ConcordanceModel::LeftColumn, ch * context + pad);
    m_table->setColumnWidth(ConcordanceModel::RightColumn, ch * context + pad);
    // The keyword column as wide as the widest keyword of the first lines, two to ten
    // characters (a longer match, a % in its keyword, is cut in its middle).
    int form = 2 * ch;
    for (int r = 0; r < std::min(m_model->rowCount(), 200); ++r)
        form = std::max(form, fm.horizontalAdvance(m_model->lineAt(r).form));
    m_table->setColumnWidth(ConcordanceModel::FormColumn, std::min(form, 10 * ch) + pad);
}

void ConcordanceView::countCollocations()
{
    const std::shared_ptr<search::Concordance>& c = m_model->concordance();
    if (!c || c->size() == 0)
        return;
    fillCollocations();  // says that they are being counted
    // Counting reads every hit of the result, which takes a noticeable moment for a large
    // one: it runs beside the window, on a concordance of its own (the view's is read on
    // the window's thread only). Each length is handed over as soon as it is counted, the
    // shortest first; the count stops when the view is gone or shows another result.
    QThreadPool::globalInstance()->start(
        [mailbox = m_mailbox, rows = c->rows(), keywords = c->keywords(), cap = c->cap(), generation = m_generation] {
            auto lists = std::make_shared<CollocationLists>();
            // Hands a copy of what is counted so far to the view; false when no one waits.
            auto post = [&] {
                auto counted = std::make_shared<const CollocationLists>(*lists);
                const std::lock_guard lock(mailbox->mutex);
                ConcordanceView* view = mailbox->view;
                if (!view || mailbox->generation != generation)
                    return false;
                QMetaObject::invokeMethod(
                    view, [view, generation, counted] { view->collocationsCounted(generation, counted); },
                    Qt::QueuedConnection);
                return true;
            };
            try {
                const search::Concordance own(rows, keywords, cap);
                for (int n = 1; n <= search::MaxCollocationLength; ++n) {
                    for (const bool following : {true, false}) {
                        std::vector<search::Collocation> found = own.collocations(
                            following ? search::CollocationSide::Following : search::CollocationSide::Preceding, n);
                        (following ? lists->followingKinds : lists->precedingKinds)[n - 1] = found.size();
                        found.resize(std::min(found.size(), ListedCollocations));
                        (following ? lists->following : lists->preceding)[n - 1] = std::move(found);
                    }
                    lists->ready = n;
                    if (!post())
                        return;
                }
            } catch (const std::bad_alloc&) {
                *lists = CollocationLists();
                lists->outOfMemory = true;
                post();
            }
        });
}

void ConcordanceView::collocationsCounted(int generation, std::shared_ptr<const CollocationLists> lists)
{
    if (generation != m_generation)
        return;  // counted for a result no longer shown
    m_collocations = std::move(lists);
    fillCollocations();
}

void ConcordanceView::fillCollocations()
{
    m_following->clear();
    m_preceding->clear();
    m_following->setToolTip({});
    m_preceding->setToolTip({});
    const std::shared_ptr<search::Concordance>& c = m_model->concordance();
    // Lines shown and their length not counted yet: the count is on its way.
    const bool counting = c && c->size() > 0 && !(m_collocations && m_collocations->outOfMemory)
                          && (!m_collocations || m_collocations->ready < m_collocationLength->value());
    m_following->setHeaderLabels({FollowingTitle + (counting ? CountingNote : QString()), CountTitle});
    m_preceding->setHeaderLabels({PrecedingTitle + (counting ? CountingNote : QString()), CountTitle});
    if (!m_collocations || counting)
        return;
    if (m_collocations->outOfMemory) {
        m_following->setToolTip(OutOfMemory);
        return;
    }
    const std::size_t length = std::size_t(m_collocationLength->value() - 1);
    for (const bool following : {true, false}) {
        QTreeWidget* list = following ? m_following : m_preceding;
        const std::vector<search::Collocation>& found =
            (following ? m_collocations->following : m_collocations->preceding)[length];
        const std::size_t kinds = (following ? m_collocations->followingKinds : m_collocations->precedingKinds)[length];
        QList<QTreeWidgetItem*> items;
        for (const search::Collocation& k : found) {
            // Shown with the keyword, as the words read: 桂枝湯 after, 服桂枝 before; a
            // blank (often a line break in the text) as a mark that can be seen.
            const QString text = QString(k.text).replace(QLatin1Char(' '), VisibleBlank);
            auto* item = new QTreeWidgetItem({following ? k.form + text : text + k.form, QString::number(k.count)});
            item->setData(0, Qt::UserRole, k.text);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        list->addTopLevelItems(items);
        list->setToolTip(kinds > found.size() ? BlankNote + QLatin1Char('\n') + moreCollocations(found.size(), kinds)
                                              : BlankNote);
    }
}

void ConcordanceView::lineActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    emit openHit(index.data(ConcordanceModel::PathRole).toString(), index.data(ConcordanceModel::PositionRole).toInt());
}

void ConcordanceView::orderChosen(int index)
{
    if (index < 0 || !m_model->concordance())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_model->setOrder(Orders[index]);
    } catch (const std::bad_alloc&) {
        QApplication::restoreOverrideCursor();
        showCount(OutOfMemory);
        return;
    }
    QApplication::restoreOverrideCursor();
    m_table->scrollToTop();
}

QString ConcordanceView::exportTo(const QString& path) const
{
    const std::shared_ptr<search::Concordance>& c = m_model->concordance();
    if (!c || c->size() == 0)
        return NothingToExport;
    QByteArray csv;
    try {
        csv = search::concordanceCsv(*c, m_model->context());
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        return search::messages::exportFailed(path, file.errorString());
    return {};
}

void ConcordanceView::exportWithDialog()
{
    const QString path =
        QFileDialog::getSaveFileName(this, ExportTitle, ExportDefaultName, search::messages::exportFilter());
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString failure = exportTo(path);
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        showMessage(this, failure, MessageIcon::Warning);
}

}  // namespace orlemis::ui
