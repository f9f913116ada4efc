#pragma once
// A command button in graphical style: it shows a picture and no caption text. The picture
// is drawn centred, unscaled (a picture larger than the button is cut at its edges), with
// the pressed-state picture while the button is held down and the disabled picture while it
// is disabled; a picture that is not set falls back to the normal one.

#include <QAbstractButton>
#include <QPixmap>

namespace orlemis::ui {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    void setDownPicture(const QPixmap& picture);
    void setDisabledPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }
    QPixmap downPicture() const { return m_downPicture; }
    QPixmap disabledPicture() const { return m_disabledPicture; }

    // The picture the button shows in its present state.
    QPixmap currentPicture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QPixmap m_downPicture;
    QPixmap m_disabledPicture;
};

}  // namespace orlemis::ui
