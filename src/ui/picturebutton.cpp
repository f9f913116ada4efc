#include "picturebutton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace orlemis::ui {

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void PictureButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void PictureButton::setDownPicture(const QPixmap& picture)
{
    m_downPicture = picture;
    update();
}

void PictureButton::setDisabledPicture(const QPixmap& picture)
{
    m_disabledPicture = picture;
    update();
}

QPixmap PictureButton::currentPicture() const
{
    if (!isEnabled() && !m_disabledPicture.isNull())
        return m_disabledPicture;
    if (isDown() && !m_downPicture.isNull())
        return m_downPicture;
    return m_picture;
}

QSize PictureButton::sizeHint() const
{
    return m_picture.isNull() ? QSize(75, 25) : m_picture.deviceIndependentSize().toSize();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A picture of another density than the screen's is scaled smoothly, not by repeating
    // or dropping pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    p.fillRect(r, palette().button());

    const QPixmap pic = currentPicture();
    if (!pic.isNull()) {
        const QSize size = pic.deviceIndependentSize().toSize();
        // Held down, the picture moves by one pixel, as on a pressed key.
        const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
        const QPoint at((r.width() - size.width()) / 2, (r.height() - size.height()) / 2);
        p.setClipRect(r.adjusted(2, 2, -2, -2));
        p.drawPixmap(at + shift, pic);
        p.setClipping(false);
    }

    // A bevelled edge: raised, or sunken while held.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor shadow = palette().color(QPalette::Shadow);
    const bool down = isDown();
    p.setPen(down ? shadow : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? light : shadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(down ? dark : dark.lighter(115));
    p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1));
    p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() + QPoint(-1, -1));

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = r.adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

}  // namespace orlemis::ui
