// Paints the search window's 800 x 580 background picture. Run it when the artwork changes:
//   QT_QPA_PLATFORM=offscreen build/tools/searchwindowart resources/searchwindow [2]
// (with 2: its twin of twice the pixels for high-density screens, background@2x.jpg).
// The picture it writes is kept in the repository and compiled into the program.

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

// Device pixels per picture pixel: 1 for the picture itself, 2 for its twin for
// high-density screens (background@2x.jpg), painted from the same drawing.
int Scale = 1;

const QString Ming = QStringLiteral("Noto Serif CJK TC");

// Rice paper: a warm gradient with a faint fibre texture.
void paintPaper(QPainter& p, const QRect& r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(246, 238, 220));
    g.setColorAt(0.55, QColor(238, 226, 200));
    g.setColorAt(1.0, QColor(226, 210, 178));
    p.fillRect(r, g);
    QRandomGenerator rng(950);
    for (int i = 0; i < 2600; ++i) {
        const double x = rng.bounded(r.width());
        const double y = rng.bounded(r.height());
        const double len = 3 + rng.bounded(14);
        const double a = rng.bounded(6.2832);
        p.setPen(QPen(QColor(150, 120, 80, 10 + rng.bounded(14)), 0.7));
        p.drawLine(QPointF(x, y), QPointF(x + len * std::cos(a), y + len * std::sin(a)));
    }
}

// One range of ink-wash mountains along a baseline, softer the further back it stands.
void paintRange(QPainter& p, int width, double base, double height, int seed, QColor ink)
{
    QRandomGenerator rng(seed);
    QPainterPath path;
    path.moveTo(0, base + 40);
    double x = 0;
    double y = base - height * 0.3;
    path.lineTo(0, y);
    while (x < width) {
        const double step = 40 + rng.bounded(70);
        const double peak = base - height * (0.35 + rng.bounded(0.65));
        path.quadTo(x + step * 0.5, peak, x + step, base - height * (0.1 + rng.bounded(0.4)));
        x += step;
    }
    path.lineTo(width, base + 40);
    path.closeSubpath();
    QLinearGradient g(0, base - height, 0, base + 40);
    QColor top = ink;
    QColor bottom = ink;
    bottom.setAlpha(0);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

// A stalk of bamboo with a few leaves.
void paintBamboo(QPainter& p, double x, double bottom, double top, double thickness, int seed)
{
    QRandomGenerator rng(seed);
    const QColor stem(70, 96, 60, 150);
    double y = bottom;
    while (y > top) {
        const double seg = 46 + rng.bounded(22);
        const double next = std::max(top, y - seg);
        QLinearGradient g(x - thickness / 2, 0, x + thickness / 2, 0);
        g.setColorAt(0, stem.darker(130));
        g.setColorAt(0.4, stem.lighter(130));
        g.setColorAt(1, stem.darker(140));
        p.fillRect(QRectF(x - thickness / 2, next + 2, thickness, y - next - 2), g);
        p.setPen(QPen(QColor(40, 60, 35, 170), 1.6));
        p.drawLine(QPointF(x - thickness / 2 - 1, next + 1), QPointF(x + thickness / 2 + 1, next + 1));
        if (rng.bounded(3) == 0) {
            for (int i = 0; i < 3; ++i) {
                const double dir = (i % 2 == 0) ? 1 : -1;
                const double len = 26 + rng.bounded(22);
                const double ang = dir * (0.35 + rng.bounded(0.6));
                QPainterPath leaf;
                const QPointF a(x, next + 3);
                const QPointF tip(x + dir * len * std::cos(ang * dir), next + 3 + len * std::sin(std::abs(ang)) * 0.6);
                const QPointF mid = (a + tip) / 2;
                const QPointF n(-(tip.y() - a.y()) * 0.18, (tip.x() - a.x()) * 0.18);
                leaf.moveTo(a);
                leaf.quadTo(mid + n, tip);
                leaf.quadTo(mid - n, a);
                p.fillPath(leaf, QColor(58, 88, 50, 120 + rng.bounded(60)));
            }
        }
        y = next;
    }
}

// A red square seal with two characters carved in white.
void paintSeal(QPainter& p, const QRectF& r, const QString& text)
{
    QPainterPath box;
    box.addRoundedRect(r, 3, 3);
    p.fillPath(box, QColor(178, 34, 34, 215));
    p.setPen(QPen(QColor(250, 236, 220, 230), 1.5));
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 2, 2);
    QFont f(Ming);
    f.setPixelSize(int(r.height() * 0.36));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(250, 236, 220));
    const QRectF inner = r.adjusted(4, 4, -4, -4);
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), inner.height() / 2), Qt::AlignCenter, text.left(1));
    p.drawText(QRectF(inner.left(), inner.center().y(), inner.width(), inner.height() / 2), Qt::AlignCenter,
               text.mid(1, 1));
}

QImage background()
{
    QImage img(QSize(800, 580) * Scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(Scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintPaper(p, QRect(0, 0, 800, 580));

    // A pale sun behind the mountains.
    QRadialGradient sun(QPointF(640, 170), 90);
    sun.setColorAt(0, QColor(214, 96, 64, 90));
    sun.setColorAt(0.6, QColor(214, 96, 64, 40));
    sun.setColorAt(1, QColor(214, 96, 64, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(640, 170), 90, 90);

    paintRange(p, 800, 430, 190, 11, QColor(120, 130, 128, 70));
    paintRange(p, 800, 480, 150, 23, QColor(82, 96, 96, 110));
    paintRange(p, 800, 540, 110, 37, QColor(48, 58, 60, 150));

    paintBamboo(p, 22, 590, 120, 9, 3);
    paintBamboo(p, 44, 590, 250, 7, 5);
    paintBamboo(p, 786, 590, 60, 9, 7);

    // A thin mounting border, like a scroll.
    p.setPen(QPen(QColor(120, 84, 48, 160), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4.5, 4.5, 791, 571));
    p.setPen(QPen(QColor(120, 84, 48, 90), 1));
    p.drawRect(QRectF(9.5, 9.5, 781, 561));

    paintSeal(p, QRectF(736, 512, 44, 44), QStringLiteral("醫典"));
    p.end();
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    Scale = argc > 2 && QByteArray(argv[2]) == "2" ? 2 : 1;
    QDir().mkpath(out);
    const QString name = Scale == 1 ? QStringLiteral("/background.jpg") : QStringLiteral("/background@2x.jpg");
    if (!background().save(out + name, "JPG", 90)) {
        QTextStream(stderr) << "could not write the pictures to " << out << "\n";
        return 1;
    }
    return 0;
}
