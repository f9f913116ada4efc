// What the record view marks on a page after it has loaded, by scripts of its own (in a
// world apart from the document's, whose scripts are off): the hit steps through the
// keyword marks, and the pale background under passages found elsewhere.
#include "recordwebview.h"

#include "search/results/hits.h"

#include <QWebEngineScript>

namespace orlemis::ui {

namespace {

// The page's marks: font elements in a keyword colour whose text is a keyword (the
// document's own coloured text is left out), outermost only, in document order. The
// list is made once per page; the first mark is centred when the page has loaded, and each
// step outlines the mark it reaches and centres it.
const char* const HitScript = R"JS(
(function (keys, colours, step, anyText) {
  var w = window;
  if (!w.__orlemisMarks) {
    var keySet = new Set(keys);
    var colourSet = new Set(colours);
    var found = [];
    var inside = new Set();
    document.querySelectorAll('font[color]').forEach(function (el) {
      var c = (el.getAttribute('color') || '').toLowerCase();
      if (!colourSet.has(c) || (!anyText && !keySet.has(el.textContent))) return;
      for (var p = el.parentElement; p; p = p.parentElement) if (inside.has(p)) return;
      inside.add(el);
      found.push(el);
    });
    w.__orlemisMarks = found;
    w.__orlemisAt = -1;
  }
  var marks = w.__orlemisMarks;
  if (!marks.length) return [0, 0];
  if (w.__orlemisAt >= 0) marks[w.__orlemisAt].style.outline = '';
  var at = step === 0 ? 0 : (w.__orlemisAt + step + marks.length) % marks.length;
  w.__orlemisAt = at;
  // The first mark of a page only comes into view; a step also outlines the mark it reaches.
  if (step !== 0) marks[at].style.outline = '2px solid #f0a000';
  marks[at].scrollIntoView({block: 'center', inline: 'nearest'});
  return [at + 1, marks.length];
})
)JS";

// Marks passages of the page's text: the text nodes are read in order with blanks and line
// breaks left out, every occurrence of each passage (read the same way) is found in that
// text, overlapping ones are joined, and each is wrapped, text node by text node, in a span
// with a pale background. Ranges are wrapped from the last to the first, so that splitting a
// node never moves a place still to be wrapped. Earlier marks are taken off first. Returns
// how many passages were found.
const char* const PassageScript = R"JS(
(function (passages) {
  document.querySelectorAll('span[data-orlemis-passage]').forEach(function (s) {
    var parent = s.parentNode;
    while (s.firstChild) parent.insertBefore(s.firstChild, s);
    parent.removeChild(s);
    parent.normalize();
  });
  if (!passages.length || !document.body) return 0;
  var nodes = [], at = [], chars = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    var tag = n.parentNode && n.parentNode.nodeName;
    if (tag === 'SCRIPT' || tag === 'STYLE') continue;
    for (var k = 0; k < n.data.length; ++k) {
      if (/\s/.test(n.data[k])) continue;
      chars.push(n.data[k]);
      at.push([nodes.length, k]);
    }
    nodes.push(n);
  }
  var text = chars.join('');
  var ranges = [], found = 0;
  passages.forEach(function (p) {
    var q = p.replace(/\s+/g, '');
    if (!q) return;
    var was = ranges.length;
    for (var from = text.indexOf(q); from >= 0; from = text.indexOf(q, from + q.length))
      ranges.push([from, from + q.length]);
    if (ranges.length > was) ++found;
  });
  ranges.sort(function (a, b) { return a[0] - b[0]; });
  var joined = [];
  ranges.forEach(function (r) {
    var last = joined[joined.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else joined.push([r[0], r[1]]);
  });
  for (var j = joined.length - 1; j >= 0; --j) {
    var end = joined[j][1] - 1;
    while (end >= joined[j][0]) {
      var node = at[end][0], start = end;
      while (start > joined[j][0] && at[start - 1][0] === node) --start;
      var range = document.createRange();
      range.setStart(nodes[node], at[start][1]);
      range.setEnd(nodes[node], at[end][1] + 1);
      var span = document.createElement('span');
      span.setAttribute('data-orlemis-passage', '');
      span.style.background = '#fff0b3';
      range.surroundContents(span);
      end = start - 1;
    }
  }
  return found;
})
)JS";

QString jsonList(const QStringList& texts)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        QString t = texts[i];
        t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        t.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
        t.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
        out += QLatin1Char('"') + t + QLatin1Char('"');
    }
    return out + QLatin1Char(']');
}

}  // namespace

void RecordWebView::setPassageMarks(const QStringList& passages)
{
    m_passages = passages;
    if (m_loadedSerial == m_serial)
        markPassages();
}

void RecordWebView::markPassages()
{
    const QString call = QString::fromUtf8(PassageScript).trimmed() + QStringLiteral("(%1)").arg(jsonList(m_passages));
    const quint64 serial = m_serial;
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, serial](const QVariant& result) {
        if (serial != m_serial)
            return;
        m_passageMarksShown = result.toInt();
        emit passageMarksChanged(m_passageMarksShown);
    });
}

void RecordWebView::onLoadFinished(bool ok)
{
    m_loadedSerial = m_serial;
    if (ok && !m_passages.isEmpty())
        markPassages();
    m_hitPosition = 0;
    m_hitTotal = 0;
    if (!ok || m_hitKeywords.isEmpty()) {
        emit hitPositionChanged(0, 0);
        return;
    }
    stepHit(0);
}

void RecordWebView::stepHit(int step)
{
    QStringList colours;
    for (int i = 0; i < 8; ++i)
        colours << search::keywordColour(i);
    const QString call = QString::fromUtf8(HitScript).trimmed() + QStringLiteral("(%1,%2,%3,%4)")
                                                                     .arg(jsonList(m_hitKeywords), jsonList(colours))
                                                                     .arg(step)
                                                                     .arg(m_hitAnyText ? "true" : "false");
    const quint64 serial = m_serial;
    // In a world of its own: the documents' scripts are off, ours are not theirs to see.
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, serial](const QVariant& result) {
        if (serial != m_serial)
            return;  // an answer about a page no longer shown
        const QVariantList pair = result.toList();
        m_hitPosition = pair.size() == 2 ? pair[0].toInt() : 0;
        m_hitTotal = pair.size() == 2 ? pair[1].toInt() : 0;
        emit hitPositionChanged(m_hitPosition, m_hitTotal);
    });
}

}  // namespace orlemis::ui
