// Draws the start screen's pictures and the program icon.
//
//   orlemis_startart OUTDIR
//
// writes into OUTDIR: frmini-background.jpg (800 x 580), cmdquery.jpg (170 x 60),
// cmdquery-disabled.jpg (141 x 50), cmdset.jpg (170 x 60), command1.png (67 x 28; the
// script beside this file turns it into GIF, which Qt cannot write), orlemis.png (64 x 64,
// 256 colours) and icons/hicolor/<n>x<n>/apps/orlemis.png for n = 48, 64, 128, 256.
//
// Everything is drawn with QPainter from shapes and the installed CJK font, so the pictures
// can be made again at any time and owe nothing to anybody else's artwork.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>

#include <cmath>

namespace {

// Device pixels per picture pixel: 1 for the pictures themselves, 2 for their twins for
// high-density screens ("name@2x.ext"), painted from the same drawing at twice the pixels.
int Scale = 1;

QImage canvas(QSize size, QImage::Format format)
{
    QImage img(size * Scale, format);
    img.setDevicePixelRatio(Scale);
    return img;
}

QString named(const QString& path)
{
    if (Scale == 1)
        return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@%1x").arg(Scale) + path.mid(dot);
}

const QString SerifCjk = QStringLiteral("Noto Serif CJK TC");
const QColor Ink(38, 44, 40);
const QColor Paper(244, 236, 217);
const QColor Cinnabar(178, 52, 38);

QFont serifCjk(int pixelSize, int weight = QFont::Normal)
{
    QFont f(SerifCjk);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont latinSerif(int pixelSize, bool italic = false)
{
    QFont f(QStringLiteral("P052"));
    f.setPixelSize(pixelSize);
    f.setItalic(italic);
    f.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize * 0.08);
    return f;
}

// Aged paper: a warm gradient with a faint fibre texture (fixed seed, so runs agree).
void paintPaper(QPainter& p, const QRect& r, QColor top = Paper, QColor bottom = QColor(229, 216, 188))
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    QRandomGenerator rng(20261212);
    p.save();
    for (int i = 0; i < r.width() * r.height() / 60; ++i) {
        const int x = r.left() + int(rng.bounded(r.width()));
        const int y = r.top() + int(rng.bounded(r.height()));
        const int len = 2 + int(rng.bounded(6));
        p.setPen(QColor(120, 96, 60, 10 + int(rng.bounded(14))));
        p.drawLine(x, y, x + len, y + int(rng.bounded(3)) - 1);
    }
    p.restore();
}

// One ridge of ink-wash mountains: a smooth crest through the given heights, washed from a
// darker crest down to the paper.
void paintRidge(QPainter& p, const QRect& area, const QList<double>& crest, QColor ink, int alphaTop)
{
    QPainterPath path;
    const double step = double(area.width()) / (crest.size() - 1);
    path.moveTo(area.left(), area.bottom());
    path.lineTo(area.left(), area.top() + crest[0] * area.height());
    for (int i = 1; i < crest.size(); ++i) {
        const double x0 = area.left() + (i - 1) * step;
        const double x1 = area.left() + i * step;
        const double y0 = area.top() + crest[i - 1] * area.height();
        const double y1 = area.top() + crest[i] * area.height();
        path.cubicTo(x0 + step / 2, y0, x1 - step / 2, y1, x1, y1);
    }
    path.lineTo(area.right(), area.bottom());
    path.closeSubpath();
    QLinearGradient g(0, area.top(), 0, area.bottom());
    QColor c = ink;
    c.setAlpha(alphaTop);
    g.setColorAt(0, c);
    c.setAlpha(alphaTop / 5);
    g.setColorAt(0.75, c);
    c.setAlpha(0);
    g.setColorAt(1, c);
    p.fillPath(path, g);
}

// A sprig of a herb: a curved stem with paired leaves and a few small blossoms.
void paintHerb(QPainter& p, QPointF base, double height, double lean)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath stem;
    const QPointF tip(base.x() + lean, base.y() - height);
    const QPointF ctrl(base.x() + lean * 0.1, base.y() - height * 0.6);
    stem.moveTo(base);
    stem.quadTo(ctrl, tip);
    p.setPen(QPen(QColor(52, 78, 60), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    for (int i = 1; i <= 6; ++i) {
        const double t = i / 7.0;
        const QPointF at = stem.pointAtPercent(t);
        const double angle = stem.angleAtPercent(t);
        const double size = 26 * (1.1 - t * 0.6);
        for (int side : {-1, 1}) {
            p.save();
            p.translate(at);
            p.rotate(-angle + side * 55);
            QPainterPath leaf;
            leaf.moveTo(0, 0);
            leaf.cubicTo(size * 0.35, -size * 0.32, size * 0.8, -size * 0.18, size, 0);
            leaf.cubicTo(size * 0.8, size * 0.18, size * 0.35, size * 0.32, 0, 0);
            QLinearGradient g(0, 0, size, 0);
            g.setColorAt(0, QColor(58, 98, 72, 230));
            g.setColorAt(1, QColor(104, 146, 104, 200));
            p.fillPath(leaf, g);
            p.setPen(QPen(QColor(40, 66, 50, 160), 0.8));
            p.drawLine(QPointF(0, 0), QPointF(size * 0.9, 0));
            p.restore();
        }
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const QPointF at = stem.pointAtPercent(0.88 + i * 0.03) + QPointF((i % 2 ? 5 : -5), 0);
        p.setBrush(QColor(236, 214, 120, 235));
        p.drawEllipse(at, 3.4, 3.4);
        p.setBrush(QColor(196, 120, 40, 220));
        p.drawEllipse(at, 1.3, 1.3);
    }
    p.restore();
}

// An open scroll lying across the foot of the picture, its text hinted by columns of dashes.
void paintScroll(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.addRoundedRect(r, 3, 3);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(250, 244, 226));
    g.setColorAt(1, QColor(232, 220, 192));
    p.setPen(QPen(QColor(150, 120, 80), 1));
    p.setBrush(g);
    p.drawPath(sheet);
    // Columns of writing, read top to bottom, right to left.
    QRandomGenerator rng(7);
    p.setPen(QPen(QColor(60, 54, 48, 150), 2.0, Qt::SolidLine, Qt::RoundCap));
    for (double x = r.right() - 24; x > r.left() + 60; x -= 15) {
        double y = r.top() + 10;
        const double end = r.bottom() - 10 - rng.bounded(20);
        while (y < end) {
            const double len = 4 + rng.bounded(5);
            p.drawLine(QPointF(x, y), QPointF(x, std::min(y + len, end)));
            y += len + 3;
        }
    }
    // Seal of the reader in the left margin.
    const QRectF seal(r.left() + 18, r.top() + 14, 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Cinnabar);
    p.drawRoundedRect(seal, 3, 3);
    p.setPen(QColor(250, 236, 220));
    p.setFont(serifCjk(20, QFont::Bold));
    p.drawText(seal, Qt::AlignCenter, QStringLiteral("醫"));
    // Rollers at both ends.
    for (double x : {r.left() - 6, r.right() - 6}) {
        QLinearGradient rg(x, 0, x + 12, 0);
        rg.setColorAt(0, QColor(92, 52, 30));
        rg.setColorAt(0.5, QColor(160, 100, 60));
        rg.setColorAt(1, QColor(80, 44, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(rg);
        p.drawRoundedRect(QRectF(x, r.top() - 8, 12, r.height() + 16), 5, 5);
        p.setBrush(QColor(60, 34, 20));
        p.drawEllipse(QRectF(x + 1, r.top() - 13, 10, 7));
        p.drawEllipse(QRectF(x + 1, r.bottom() + 6, 10, 7));
    }
    p.restore();
}

QImage background()
{
    QImage img = canvas(QSize(800, 580), QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPaper(p, QRect(0, 0, 800, 580));

    // Title block.
    p.setPen(Ink);
    p.setFont(latinSerif(50));
    p.drawText(QRect(0, 26, 800, 64), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Talvene Orlemis"));
    p.setPen(QPen(QColor(120, 96, 60, 170), 1));
    p.drawLine(250, 100, 550, 100);
    p.setPen(Cinnabar);
    QFont sub = serifCjk(30, QFont::DemiBold);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    p.setFont(sub);
    p.drawText(QRect(0, 106, 800, 46), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("中醫古籍全文檢索"));

    // Illustration: sun, ridges of mountains, mist, herb, scroll.
    QRadialGradient sun(QPointF(200, 222), 46);
    sun.setColorAt(0, QColor(214, 92, 64, 200));
    sun.setColorAt(0.8, QColor(214, 92, 64, 150));
    sun.setColorAt(1, QColor(214, 92, 64, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(200, 222), 46, 46);

    const QRect land(0, 170, 800, 330);
    paintRidge(p, land, {0.45, 0.30, 0.38, 0.18, 0.33, 0.42, 0.26, 0.36, 0.50}, QColor(90, 110, 120), 90);
    paintRidge(p, land.adjusted(0, 50, 0, 0), {0.55, 0.32, 0.12, 0.40, 0.60, 0.38, 0.52, 0.70},
               QColor(56, 76, 80), 150);
    paintRidge(p, land.adjusted(0, 120, 0, 0), {0.50, 0.62, 0.35, 0.55, 0.80, 0.62, 0.75}, Ink, 200);

    // Mist bands across the hills.
    for (int i = 0; i < 3; ++i) {
        const int top = 320 + i * 44;
        QLinearGradient mist(0, top, 0, top + 44);
        mist.setColorAt(0, QColor(244, 236, 217, 0));
        mist.setColorAt(0.5, QColor(244, 236, 217, 120));
        mist.setColorAt(1, QColor(244, 236, 217, 0));
        p.fillRect(QRect(0, top, 800, 44), mist);
    }

    // Birds over the far ridge.
    p.setPen(QPen(QColor(50, 50, 50, 170), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (QPointF b : {QPointF(330, 196), QPointF(352, 186), QPointF(368, 202)}) {
        QPainterPath wing;
        wing.moveTo(b + QPointF(-7, -2));
        wing.quadTo(b + QPointF(-3, -5), b);
        wing.quadTo(b + QPointF(3, -5), b + QPointF(7, -2));
        p.drawPath(wing);
    }

    paintScroll(p, QRectF(70, 470, 430, 84));
    paintHerb(p, QPointF(60, 560), 250, 40);
    paintHerb(p, QPointF(88, 566), 170, 55);
    paintHerb(p, QPointF(748, 566), 160, -14);

    // A thin frame, like a mounted painting.
    p.setPen(QPen(QColor(120, 90, 56, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 8, 784, 564));
    p.setPen(QPen(QColor(120, 90, 56, 110), 1));
    p.drawRect(QRectF(13, 13, 774, 554));
    return img;
}

// A lacquered plaque with the words. The start screen's buttons are 140 x 49 pixels and draw
// the picture centred, so the plaque sits in the middle and the margin is only paper.
QImage plaque(QSize size, QSize plateSize, const QString& text, const QFont& font, QColor plate, QColor letters)
{
    QImage img = canvas(size, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPaper(p, QRect(QPoint(0, 0), size));
    const QRectF r((size.width() - plateSize.width()) / 2.0, (size.height() - plateSize.height()) / 2.0,
                   plateSize.width(), plateSize.height());
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, plate.lighter(125));
    g.setColorAt(0.5, plate);
    g.setColorAt(1, plate.darker(135));
    p.setPen(QPen(plate.darker(170), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(QColor(236, 206, 130, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(r.translated(1, 1), Qt::AlignCenter, text);
    p.setPen(letters);
    p.drawText(r, Qt::AlignCenter, text);
    return img;
}

QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 64.0, size / 64.0);
    // A cinnabar seal with the character 醫 (medicine).
    const QRectF seal(4, 4, 56, 56);
    QLinearGradient g(seal.topLeft(), seal.bottomRight());
    g.setColorAt(0, Cinnabar.lighter(118));
    g.setColorAt(1, Cinnabar.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(seal, 9, 9);
    p.setPen(QPen(QColor(250, 232, 210), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(seal.adjusted(4, 4, -4, -4), 6, 6);
    p.setPen(QColor(252, 240, 226));
    p.setFont(serifCjk(36, QFont::Bold));
    p.drawText(seal.adjusted(0, -2, 0, -2), Qt::AlignCenter, QStringLiteral("醫"));
    p.end();
    return img;
}

// 256 colours: an 8-bit palette that keeps the transparent edge.
QImage toPalette(const QImage& img) { return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdAlphaDither); }

bool save(const QImage& img, const QString& path, const char* format, int quality = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (img.save(path, format, quality))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2 && !(argc == 3 && (QByteArray(argv[2]) == "1" || QByteArray(argv[2]) == "2"))) {
        QTextStream(stderr) << "usage: orlemis_startart OUTDIR [SCALE: 1 or 2]\n";
        return 2;
    }
    Scale = argc == 3 ? QByteArray(argv[2]).toInt() : 1;
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = save(background(), out + named(QStringLiteral("/frmini-background.jpg")), "JPG", 92);

    QFont words = serifCjk(24, QFont::Bold);
    words.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QColor gold(246, 224, 160);
    ok &= save(plaque(QSize(170, 60), QSize(136, 46), QStringLiteral("全文檢索"), words, QColor(120, 36, 28), gold),
               out + named(QStringLiteral("/cmdquery.jpg")), "JPG", 95);
    ok &= save(plaque(QSize(141, 50), QSize(132, 44), QStringLiteral("全文檢索"), words, QColor(150, 146, 140),
                      QColor(228, 226, 222)),
               out + named(QStringLiteral("/cmdquery-disabled.jpg")), "JPG", 95);
    ok &= save(plaque(QSize(170, 60), QSize(136, 46), QStringLiteral("Talvene"), latinSerif(24, true),
                      QColor(44, 86, 72), gold),
               out + named(QStringLiteral("/cmdset.jpg")), "JPG", 95);

    QFont small = serifCjk(14, QFont::Bold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    ok &= save(plaque(QSize(67, 28), QSize(65, 26), QStringLiteral("搜尋"), small, QColor(120, 36, 28), gold),
               out + named(QStringLiteral("/command1.png")), "PNG");

    // The icon comes in sizes of its own.
    if (Scale == 1) {
        ok &= save(toPalette(icon(64)), out + QStringLiteral("/orlemis.png"), "PNG");
        for (int n : {48, 64, 128, 256}) {
            ok &= save(toPalette(icon(n)), out + QStringLiteral("/icons/hicolor/%1x%1/apps/orlemis.png").arg(n),
                       "PNG");
        }
    }
    return ok ? 0 : 1;
}
