/*
 * Shows three search switches and a line describing how the last query was read, and turns clicks
 * on that line into signals for the search window. The buttons and their Ctrl+1 to Ctrl+3
 * shortcuts both emit switchesChanged with the full state read back through switches().
 * showReading builds the line's HTML from the plan, row count, time, variant offers and spellings,
 * and stores every input so setRowCount can rebuild it later with a new count. A click on the
 * keywords link opens a menu built from those stored spellings, and each tick there may emit
 * spellingsChosen.
 */
#include "switchstrip.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace orlemis::ui {

namespace {

// The strip's texts, in one place.
const QString VariantsText = QStringLiteral("異體通檢");
const QString IgnorePunctText = QStringLiteral("忽略標點");
const QString AdvancedText = QStringLiteral("進階語法");
const QString VariantsTip = QStringLiteral("關鍵字的異體字與簡體字一併搜尋（參／蔘／参、針／鍼、白术→白朮）　Ctrl+1");
const QString IgnorePunctTip = QStringLiteral("略去標點、空白與換行：桂枝芍藥 也找到 桂枝，芍藥　Ctrl+2");
const QString AdvancedTip = QStringLiteral("A NEAR/n B：兩詞相距不超過 n 字；!X：排除含 X 的記錄（X 含其他關鍵字時只不計 X 之內的該字）　Ctrl+3");
const QString ReadingPrefix = QStringLiteral("讀法：");
// A keyword's other spellings in the store: 人參（含 人蔘、人参）; the ones the reader chose.
const QString SpellingsText = QStringLiteral("（含 %1）");
const QString ChosenText = QStringLiteral("（只取 %1）");
// The list of spellings: one line each, with its records; an offered one says so.
const QString SpellingsTip = QStringLiteral("按此勾選各關鍵字要搜尋的寫法");
const QString SpellingItem = QStringLiteral("%1　%2 筆");
const QString OfferedItem = QStringLiteral("%1　%2 筆（可加）");
const QString MoreRecordsNote = QStringLiteral("（只讀了前面的記錄）");
const QString ModeAll = QStringLiteral("全部符合");
const QString ModeAny = QStringLiteral("任一符合");
const QString ModeList = QStringLiteral("全部列出");
const QString RowsText = QStringLiteral("%1 筆");
const QString SecondsText = QStringLiteral("%1 秒");
const QString OfferLink = QStringLiteral("（按此一併搜尋）");
const QString Separator = QStringLiteral("｜");
const QString IgnorePunctShort = QStringLiteral("略去標點");
const QString NotShort = QStringLiteral("排除 %1");
const QString NotInsideShort = QStringLiteral("不計 %1 之內的 %2");
// Low enough for the free band under the list and the view at the window's opening size.
constexpr int ButtonHeight = 26;

// Builds one checkable button at the fixed ButtonHeight; the style sheet marks the checked state
// with a filled background and bold white text.
QToolButton* makeSwitch(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setFocusPolicy(Qt::NoFocus);  // the query box keeps the focus
    b->setFixedHeight(ButtonHeight);
    b->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 4px; }"
                                    "QToolButton:checked { background: #2f6fb0; color: white; font-weight: bold; }"));
    return b;
}

}  // namespace

SwitchStrip::SwitchStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("switchStrip"));
    m_variants = makeSwitch(this, QStringLiteral("SwitchVariants"), VariantsText, VariantsTip);
    m_ignorePunct = makeSwitch(this, QStringLiteral("SwitchIgnorePunct"), IgnorePunctText, IgnorePunctTip);
    m_advanced = makeSwitch(this, QStringLiteral("SwitchAdvanced"), AdvancedText, AdvancedTip);
    m_reading = new QLabel(this);
    m_reading->setObjectName(QStringLiteral("QueryReading"));
    m_reading->setTextFormat(Qt::RichText);
    m_reading->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    // A minimum width of 0 and an Ignored horizontal policy let the label shrink below its text,
    // so a long reading is clipped instead of widening the row.
    m_reading->setMinimumWidth(0);
    m_reading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    {
        QFont small = m_reading->font();
        // Shrinks the label's font to 90 percent, e.g. 10 points becomes 9.
        small.setPointSizeF(small.pointSizeF() * 0.9);
        m_reading->setFont(small);
    }

    // One low row, so that it fits the free band under the list and the view: the
    // switches, then the reading line (its whole text also in its tooltip).
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(3);
    row->addWidget(m_variants);
    row->addWidget(m_ignorePunct);
    row->addWidget(m_advanced);
    row->addSpacing(6);
    row->addWidget(m_reading, 1);

    const std::pair<QToolButton*, QKeySequence> keys[] = {
        {m_variants, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {m_ignorePunct, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {m_advanced, QKeySequence(Qt::CTRL | Qt::Key_3)},
    };
    for (const auto& [button, key] : keys) {
        // The shortcut hangs on the parent when there is one, so the key works while the parent's
        // window is active, not only the strip.
        auto* shortcut = new QShortcut(key, parent ? parent : this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::toggle);
        // Every button's toggle emits the whole switch state, so a listener never has to combine
        // single changes.
        connect(button, &QToolButton::toggled, this, [this] { emit switchesChanged(switches()); });
    }
    // The spellings link opens the tick menu; any other link, such as the offers' "variants"
    // anchors, checks the variants switch. That emits switchesChanged first, but only if it was
    // off, and then variantsOfferAccepted.
    connect(m_reading, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String("spellings")) {
            showSpellingsMenu();
            return;
        }
        m_variants->setChecked(true);
        emit variantsOfferAccepted();
    });
}

search::QuerySwitches SwitchStrip::switches() const
{
    return {m_variants->isChecked(), m_ignorePunct->isChecked(), m_advanced->isChecked()};
}

void SwitchStrip::setSwitches(search::QuerySwitches s)
{
    // The blockers keep toggled from firing while the three states are restored, and release when
    // they go out of scope.
    const QSignalBlocker b1(m_variants), b2(m_ignorePunct), b3(m_advanced);
    m_variants->setChecked(s.variants);
    m_ignorePunct->setChecked(s.ignorePunct);
    m_advanced->setChecked(s.advanced);
}

// Letters come out in the fixed order v, p, a: variants plus advanced give "va", and all off gives
// an empty string.
QString SwitchStrip::encode(search::QuerySwitches s)
{
    QString t;
    if (s.variants)
        t += QLatin1Char('v');
    if (s.ignorePunct)
        t += QLatin1Char('p');
    if (s.advanced)
        t += QLatin1Char('a');
    return t;
}

search::QuerySwitches SwitchStrip::decode(const QString& t)
{
    // Only the presence of each letter counts, so "av" decodes the same as "va" and any other
    // characters are ignored.
    return {t.contains(QLatin1Char('v')), t.contains(QLatin1Char('p')), t.contains(QLatin1Char('a'))};
}

void SwitchStrip::showReading(const search::QueryPlan& plan, std::size_t rows, qint64 milliseconds,
                              const QList<QList<search::VariantCount>>& offers,
                              const std::vector<search::KeywordSpellings>& spellings,
                              const std::vector<std::vector<search::Spelling>>& offered)
{
    m_spellings = spellings;
    m_offered = offered;
    // Resizing keeps m_offered exactly as long as m_spellings, so showSpellingsMenu can index both
    // with the same i; missing entries become empty lists.
    m_offered.resize(m_spellings.size());
    m_chosen = plan.chosen;
    m_plan = plan;
    m_milliseconds = milliseconds;
    m_offers = offers;
    m_shown = true;
    // English grouping whatever the system locale: 20959 becomes "20,959".
    const QLocale locale(QLocale::English);  // digits grouped with commas: 20,959
    const search::SearchMode mode = plan.built.mode;
    QStringList parts;
    // Any mode other than List or Any is shown as all-match.
    parts << (mode == search::SearchMode::List ? ModeList : mode == search::SearchMode::Any ? ModeAny : ModeAll);
    // The keywords: as patterns for the tooltip; for the line, with variants on, as the
    // spellings the store holds.
    qsizetype keywordsAt = -1;
    QString patterns;
    if (!plan.keywordForms.isEmpty()) {
        QStringList forms;
        for (const QStringList& f : plan.keywordForms) {
            const QString joined = f.join(QStringLiteral(" 或 "));
            forms << (joined.isEmpty() ? QStringLiteral("（空）") : joined).toHtmlEscaped();
        }
        patterns = forms.join(QStringLiteral("、"));
        // The stored spellings are used only when there is one entry per keyword form. Otherwise
        // their order would not line up with the keywords.
        if (plan.switches.variants && spellings.size() == std::size_t(plan.keywordForms.size())) {
            forms.clear();
            for (const search::KeywordSpellings& k : spellings) {
                QString named = k.keyword.isEmpty() ? QStringLiteral("（空）") : k.keyword.toHtmlEscaped();
                // A keyword with a reader's choice lists only the chosen spellings. Otherwise it
                // lists the other spellings besides itself and adds "…" when incomplete. Spellings
                // 人參 and 人蔘 under keyword 人參, complete, give 人參（含 人蔘）; with no other spelling and
                // complete, nothing is added.
                if (const auto chosen = plan.chosen.constFind(k.keyword); chosen != plan.chosen.constEnd()) {
                    QStringList names;
                    for (const QString& s : *chosen)
                        names << s.toHtmlEscaped();
                    named += ChosenText.arg(names.join(QStringLiteral("、")));
                } else {
                    QStringList others;
                    for (const search::Spelling& s : k.spellings) {
                        if (s.text != k.keyword)
                            others << s.text.toHtmlEscaped();
                    }
                    if (!others.isEmpty() || !k.complete)
                        named += SpellingsText.arg(others.join(QStringLiteral("、"))
                                                   + (k.complete ? QString() : QStringLiteral("…")));
                }
                forms << named;
            }
        } else if (plan.switches.variants) {
            // The spellings are still being read: the keywords as typed until they come.
            forms.clear();
            // With variants off, the line keeps the pattern forms built above.
            for (const QString& k : plan.roles.positives)
                forms << (k.isEmpty() ? QStringLiteral("（空）") : k.toHtmlEscaped());
        }
        keywordsAt = parts.size();
        const QString keywords = forms.join(QStringLiteral("、"));
        // The keywords become a link only when at least one keyword has a spelling found in the
        // store.
        const bool choosable = std::any_of(spellings.begin(), spellings.end(),
                                           [](const search::KeywordSpellings& k) { return !k.spellings.empty(); });
        parts << (choosable ? QStringLiteral("<a href=\"spellings\">%1</a>").arg(keywords)
                            : keywords);
    }
    // What the offer adds, right after the keywords so that a narrow window still shows it.
    for (const QList<search::VariantCount>& counts : offers) {
        if (counts.isEmpty())
            continue;
        QStringList items;
        for (const search::VariantCount& c : counts)
            items << c.form.toHtmlEscaped() + QLatin1Char(' ') + RowsText.arg(locale.toString(qulonglong(c.records)));
        parts << QStringLiteral("<a href=\"variants\">") + items.join(QStringLiteral(" · ")) + OfferLink
                     + QStringLiteral("</a>");
    }
    // The position filter, in short: the plan lines of the statement command are too long here.
    if (plan.filtered) {
        const search::KeywordRoles& roles = plan.roles;
        if (plan.switches.ignorePunct)
            parts << IgnorePunctShort;
        // The near and exclusion entries index into roles.positives to name their keywords.
        for (const search::KeywordRoles::Near& n : roles.nears)
            parts << QStringLiteral("%1 NEAR/%2 %3")
                         .arg(roles.positives[n.first].toHtmlEscaped(), QString::number(n.distance),
                              roles.positives[n.second].toHtmlEscaped());
        for (const search::KeywordRoles::Not& n : roles.nots) {
            QStringList guarded;
            for (int p : n.guarded)
                guarded << roles.positives[p].toHtmlEscaped();
            parts << (guarded.isEmpty() ? NotShort.arg(n.text.toHtmlEscaped())
                                        : NotInsideShort.arg(n.text.toHtmlEscaped(), guarded.join(QStringLiteral("、"))));
        }
    }
    parts << RowsText.arg(locale.toString(qulonglong(rows)));
    // Milliseconds shown as seconds with two decimals: 1234 gives "1.23".
    parts << SecondsText.arg(QString::number(double(milliseconds) / 1000.0, 'f', 2));
    const QString html = ReadingPrefix + parts.join(Separator);
    m_reading->setText(html);
    if (keywordsAt >= 0)
        parts[keywordsAt] = patterns;
    QString tip = ReadingPrefix + parts.join(Separator);
    if (!m_spellings.empty())
        tip += QLatin1Char('\n') + SpellingsTip;
    m_reading->setToolTip(tip.remove(QRegularExpression(QStringLiteral("<[^>]*>"))));
}

void SwitchStrip::showSpellingsMenu()
{
    const QLocale locale(QLocale::English);
    // A stack menu that exec() runs until it closes; its actions die with it, so their toggled
    // handlers run only during exec.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("spellingsMenu"));
    for (std::size_t i = 0; i < m_spellings.size(); ++i) {
        const search::KeywordSpellings& k = m_spellings[i];
        // Skipping a keyword leaves i unchanged for the next one, so m_spellings and m_offered
        // stay paired.
        if (k.spellings.empty() && m_offered[i].empty())
            continue;
        menu.addSection(k.keyword + (k.complete ? QString() : MoreRecordsNote));
        // Each keyword can take a choice only when it is plain text; then its lines tick.
        const bool choosable = search::takesSpellingChoice(k.keyword);
        QStringList found;
        for (const search::Spelling& s : k.spellings)
            found << s.text;
        const auto chosen = m_chosen.constFind(k.keyword);
        // With no stored choice, every found spelling starts ticked and every offered one starts
        // unticked.
        const QStringList ticked = chosen != m_chosen.constEnd() ? *chosen : found;
        auto addLine = [&](const search::Spelling& s, bool isOffered) {
            const QString count = locale.toString(qulonglong(s.records));
            QAction* a = menu.addAction((isOffered ? OfferedItem : SpellingItem).arg(s.text, count));
            // Lines of keywords that cannot take a choice are still listed with their counts, but
            // unchecked and disabled.
            a->setCheckable(choosable);
            a->setChecked(choosable && ticked.contains(s.text));
            a->setEnabled(choosable);
            // The lambda captures copies of found and ticked as they were when the menu was built.
            // choiceAfterTick works out the new choice, and when it gives nothing no signal is
            // sent.
            connect(a, &QAction::toggled, this, [this, keyword = k.keyword, found, ticked, text = s.text](bool on) {
                if (const std::optional<search::ChoiceAfterTick> next = search::choiceAfterTick(found, ticked, text, on))
                    emit spellingsChosen(keyword, next->spellings);
            });
        };
        for (const search::Spelling& s : k.spellings)
            addLine(s, false);
        for (const search::Spelling& s : m_offered[i])
            addLine(s, true);
    }
    // An empty menu is not shown at all.
    if (menu.isEmpty())
        return;
    menu.exec(QCursor::pos());
}

void SwitchStrip::setRowCount(std::size_t rows)
{
    // Before the first showReading there is no line to update.
    if (!m_shown)
        return;
    // Copies the members into locals first, because showReading takes its inputs by reference and
    // overwrites these same members from them.
    const std::vector<search::KeywordSpellings> spellings = m_spellings;
    const std::vector<std::vector<search::Spelling>> offered = m_offered;
    const search::QueryPlan plan = m_plan;
    const QList<QList<search::VariantCount>> offers = m_offers;
    showReading(plan, rows, m_milliseconds, offers, spellings, offered);
}

QString SwitchStrip::readingText() const
{
    QString t = m_reading->text();
    // Returns the line as plain text, with the link tags removed.
    return t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

}  // namespace orlemis::ui
