/*
 * Builds the horizontal strip of controls above the result list and turns them into signals that
 * the reader and the window listen to. It also keeps two pieces of state the reader queries: the
 * sort choice and the ticked book keys. Toggles, the sort box and the buttons mostly forward
 * straight to signals, while the book panel's ticks go through changeTicks, which stores keys made
 * by search::bookKey and emits scopeChanged only while the scope switch is on. scopeOn needs both
 * the switch and at least one ticked book. The setters for colours and reuse marks block signals,
 * so setting their state from code does not echo back.
 */
#include "resultstrip.h"

#include "bookscopepanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace orlemis::ui {

namespace {

// The strip's texts, in one place.
namespace text {
// Each constant is a UTF-16 literal turned into a QString by t(); ScopeOn takes %1 for the ticked
// count, and Position takes %1 and %2 for the hit number and the total.
const char16_t* const Columns = u"次數欄";
const char16_t* const ColumnsTip = u"在標題後顯示每筆的關鍵字次數與上下文（拖曳清單右側的分隔線可加寬清單）";
const char16_t* const Colours = u"關鍵字分色";
const char16_t* const ColoursTip = u"勾選：清單與內容區的每個關鍵字各用一種顏色；不勾選：關鍵字一律標紅";
const char16_t* const ByDate = u"依日期";
const char16_t* const ByHits = u"依次數";
const char16_t* const ByRelevance = u"依相關";
const char16_t* const SortTip =
    u"結果的排列：日期（新的在前）、關鍵字次數（多的在前）或相關程度（關鍵字越罕見、記錄越短而次數越多者在前）";
const char16_t* const Books = u"書目…";
const char16_t* const BooksTip = u"這次結果出自哪些書、各有幾筆；勾選書目後打開「限定書目」只查這些書";
const char16_t* const ScopeOff = u"限定書目";
const char16_t* const ScopeOn = u"限定書目（%1 本）";
const char16_t* const ScopeTip = u"打開：只查勾選的書目；關閉：查全部資料";
const char16_t* const Previous = u"◀";
const char16_t* const PreviousTip = u"上一處關鍵字（Shift+F3）";
const char16_t* const Next = u"▶";
const char16_t* const NextTip = u"下一處關鍵字（F3）";
const char16_t* const Position = u"第 %1／%2 處";
const char16_t* const NoPosition = u"第 0／0 處";
const char16_t* const Export = u"匯出";
const char16_t* const ExportTip = u"把結果清單存成 CSV 檔（Ctrl+E）";
const char16_t* const Cite = u"引文";
const char16_t* const CiteTip = u"複製內容區選取的文字，前面加上《標題》（Ctrl+Shift+C）";
const char16_t* const Study = u"研讀";
const char16_t* const StudyTip = u"開啟研讀視窗：書目的篇章目錄、結果在各書的分布（F8）";
const char16_t* const Parallels = u"互見";
const char16_t* const ParallelsTip = u"內容區所選文字在他處的互見段落（F9）；按箭頭可列出本筆見於他處的段落";
const char16_t* const ParallelsOfSelection = u"所選文字的互見（F9）";
const char16_t* const ReuseOfRecord = u"本筆見於他處的段落（Shift+F9）";
const char16_t* const ReuseMarks = u"在內容區標出見於他處的段落";
// fromUtf16 without a size reads up to the terminating null, so the literals need no length.
QString t(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace text

// Creates a named tool button whose tooltip also serves as its accessible name; the object name
// lets it be found with findChild.
QToolButton* toolButton(QWidget* parent, const char* name, const char16_t* label, const char16_t* tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text::t(label));
    b->setToolTip(text::t(tip));
    b->setAccessibleName(text::t(tip));
    b->setAutoRaise(false);
    return b;
}

}  // namespace

ResultStrip::ResultStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("resultStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_columns = new QCheckBox(text::t(text::Columns), this);
    m_columns->setObjectName(QStringLiteral("hitColumns"));
    m_columns->setToolTip(text::t(text::ColumnsTip));
    // The reading columns start shown, matching the grid's default of m_readingColumns = true.
    m_columns->setChecked(true);
    connect(m_columns, &QCheckBox::toggled, this, &ResultStrip::readingColumnsToggled);

    m_colours = new QCheckBox(text::t(text::Colours), this);
    m_colours->setObjectName(QStringLiteral("keywordColours"));
    m_colours->setToolTip(text::t(text::ColoursTip));
    // Colours start unticked, which matches the grid's default of KeywordColours::AllRed.
    m_colours->setChecked(false);
    connect(m_colours, &QCheckBox::toggled, this, &ResultStrip::keywordColoursToggled);

    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("sortOrder"));
    m_sort->addItems({text::t(text::ByDate), text::t(text::ByHits), text::t(text::ByRelevance)});
    m_sort->setToolTip(text::t(text::SortTip));
    m_sort->setAccessibleName(text::t(text::SortTip));
    // sortChanged carries only whether hit order is chosen: index 1 gives true, while date and
    // relevance both give false. The reader reads the exact order back through rowOrder.
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) { emit sortChanged(i == 1); });

    m_booksButton = toolButton(this, "bookButton", text::Books, text::BooksTip);
    m_bookPanel = new BookScopePanel(this);
    connect(m_booksButton, &QToolButton::clicked, this, &ResultStrip::showBookList);
    connect(m_bookPanel, &BookScopePanel::ticksChanged, this, &ResultStrip::changeTicks);

    m_scope = new QCheckBox(text::t(text::ScopeOff), this);
    m_scope->setObjectName(QStringLiteral("scopeSwitch"));
    m_scope->setToolTip(text::t(text::ScopeTip));
    connect(m_scope, &QCheckBox::toggled, this, [this] {
        // The label is refreshed before scopeChanged, so the count shown already matches the new
        // state when listeners rearrange.
        updateScopeText();
        emit scopeChanged();
    });

    m_previous = toolButton(this, "previousHit", text::Previous, text::PreviousTip);
    m_position = new QLabel(text::t(text::NoPosition), this);
    m_position->setObjectName(QStringLiteral("hitPosition"));
    // The minimum width is measured on position 999 of 999, so the label keeps its width while the
    // counter changes, for counts of up to three digits.
    m_position->setMinimumWidth(m_position->fontMetrics().horizontalAdvance(text::t(text::Position).arg(999).arg(999)));
    m_position->setAlignment(Qt::AlignCenter);
    m_next = toolButton(this, "nextHit", text::Next, text::NextTip);
    connect(m_previous, &QToolButton::clicked, this, &ResultStrip::previousHitRequested);
    connect(m_next, &QToolButton::clicked, this, &ResultStrip::nextHitRequested);

    m_export = toolButton(this, "exportCsv", text::Export, text::ExportTip);
    m_cite = toolButton(this, "copyCitation", text::Cite, text::CiteTip);
    connect(m_export, &QToolButton::clicked, this, &ResultStrip::exportRequested);
    connect(m_cite, &QToolButton::clicked, this, &ResultStrip::copyCitationRequested);
    m_study = toolButton(this, "studyButton", text::Study, text::StudyTip);
    connect(m_study, &QToolButton::clicked, this, &ResultStrip::studyRequested);
    // 互見: a click finds the parallels of the selection; its menu also lists the record's
    // passages found elsewhere and switches their marks in the record view.
    m_parallels = toolButton(this, "parallelsButton", text::Parallels, text::ParallelsTip);
    // Clicking the button's body emits parallelsRequested (connected below); its arrow opens the
    // menu.
    m_parallels->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(m_parallels);
    menu->setObjectName(QStringLiteral("parallelsMenu"));
    connect(menu->addAction(text::t(text::ParallelsOfSelection)), &QAction::triggered, this,
            &ResultStrip::parallelsRequested);
    connect(menu->addAction(text::t(text::ReuseOfRecord)), &QAction::triggered, this, &ResultStrip::reuseRequested);
    menu->addSeparator();
    m_reuseMarks = menu->addAction(text::t(text::ReuseMarks));
    m_reuseMarks->setObjectName(QStringLiteral("reuseMarks"));
    // This checkable action is the reuse-marks switch, read and set through reuseMarks and
    // setReuseMarks.
    m_reuseMarks->setCheckable(true);
    connect(m_reuseMarks, &QAction::toggled, this, &ResultStrip::reuseMarksToggled);
    m_parallels->setMenu(menu);
    connect(m_parallels, &QToolButton::clicked, this, &ResultStrip::parallelsRequested);

    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_columns), static_cast<QWidget*>(m_colours), static_cast<QWidget*>(m_sort),
                       static_cast<QWidget*>(m_booksButton), static_cast<QWidget*>(m_scope)})
        row->addWidget(w);
    row->addSpacing(12);
    row->addWidget(m_previous);
    row->addWidget(m_position);
    row->addWidget(m_next);
    row->addSpacing(12);
    row->addWidget(m_export);
    row->addWidget(m_cite);
    row->addWidget(m_study);
    row->addWidget(m_parallels);
    // The trailing stretch keeps the controls packed at the left.
    row->addStretch(1);
}

bool ResultStrip::readingColumns() const
{
    return m_columns->isChecked();
}

bool ResultStrip::keywordColours() const
{
    return m_colours->isChecked();
}

void ResultStrip::setKeywordColours(bool eachOwn)
{
    // Blocking signals stops a state set from code from emitting keywordColoursToggled.
    const QSignalBlocker block(m_colours);
    m_colours->setChecked(eachOwn);
}

bool ResultStrip::reuseMarks() const
{
    return m_reuseMarks->isChecked();
}

void ResultStrip::setReuseMarks(bool on)
{
    // Blocking signals stops a state set from code from emitting reuseMarksToggled.
    const QSignalBlocker block(m_reuseMarks);
    m_reuseMarks->setChecked(on);
}

search::RowOrder ResultStrip::rowOrder() const
{
    // Cases follow the addItems order in the constructor; any other index, including -1 for an
    // empty box, falls back to date.
    switch (m_sort->currentIndex()) {
    case 1:
        return search::RowOrder::Hits;
    case 2:
        return search::RowOrder::Relevance;
    default:
        return search::RowOrder::Date;
    }
}

bool ResultStrip::scopeOn() const
{
    // The switch alone is not enough: with no book ticked, the scope counts as off and
    // scopeFolders returns an empty list.
    return m_scope->isChecked() && !m_ticked.isEmpty();
}

QStringList ResultStrip::scopeFolders() const
{
    return scopeOn() ? m_ticked : QStringList();
}

void ResultStrip::setBooks(const std::vector<search::Book>& books)
{
    // The panel receives the current ticked keys together with the new book list.
    m_bookPanel->setBooks(books, m_ticked);
}

void ResultStrip::changeTicks(const QStringList& folders, bool ticked)
{
    bool changed = false;
    for (const QString& folder : folders) {
        // Folders are compared and stored as their bookKey; folders already in the wanted state
        // are skipped, so no key is ever added twice.
        const QString key = search::bookKey(folder);
        if (ticked == m_ticked.contains(key))
            continue;
        if (ticked)
            m_ticked << key;
        else
            m_ticked.removeAll(key);
        changed = true;
    }
    // With no change there is no new label and no signal, so ticking the same books again does not
    // rearrange the rows.
    if (!changed)
        return;
    updateScopeText();
    // While the switch is off, tick changes only update the label, and the rows on screen stay as
    // they are.
    if (m_scope->isChecked())
        emit scopeChanged();
}

void ResultStrip::limitToBooks(const QStringList& folders)
{
    QStringList keys;
    for (const QString& folder : folders)
        keys << search::bookKey(folder);
    // Replaces the ticks entirely, whereas changeTicks adds or removes individual keys.
    m_ticked = keys;
    m_bookPanel->setTicked(m_ticked);
    // When the switch is already on, setChecked would not emit toggled, so the label and
    // scopeChanged are handled here. Otherwise the toggled handler does both.
    if (m_scope->isChecked()) {
        updateScopeText();
        emit scopeChanged();
    } else {
        m_scope->setChecked(true);  // reports the change itself
    }
}

void ResultStrip::showBookList()
{
    m_bookPanel->showBeside(m_booksButton);
}

void ResultStrip::updateScopeText()
{
    // The count is shown only while the scope is actually in force, the same condition that
    // scopeOn uses.
    m_scope->setText(m_scope->isChecked() && !m_ticked.isEmpty()
                         ? text::t(text::ScopeOn).arg(m_ticked.size())
                         : text::t(text::ScopeOff));
}

void ResultStrip::setHitPosition(int position, int total)
{
    // A total of zero shows the NoPosition text, whatever position is reported.
    m_position->setText(total > 0 ? text::t(text::Position).arg(position).arg(total) : text::t(text::NoPosition));
}

QString ResultStrip::hitPositionText() const
{
    return m_position->text();
}

}  // namespace orlemis::ui
