/*
 * Keeps a canvas that drawing procedures fill and paintEvent only copies, and stores twips
 * geometry beside the pixel geometry. Every canvas access first runs a pending deferred drawing.
 */
#include "model/picturebox.h"

#include "common/twips.h"

#include <QPainter>
#include <QVariant>

namespace orvi {

PictureBox::PictureBox(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& PictureBox::image() {
    // The canvas is at least 1 by 1, and a size change starts it blank in the back colour.
    const QSize s = size().expandedTo(QSize(1, 1));
    if (m_image.size() != s) {
        m_image = QImage(s, QImage::Format_RGB32);
        m_image.fill(m_back);
    }
    resolve();
    return m_image;
}

const QImage& PictureBox::image() const {
    resolve();
    return m_image;
}

void PictureBox::resolve() const {
    if (!m_deferred) return;
    // Taken out first: the drawing reaches the canvas through image() again.
    const std::function<void(QImage&)> draw = std::move(m_deferred);
    m_deferred = nullptr;
    QImage& canvas = const_cast<PictureBox*>(this)->image();
    draw(canvas);
}

void PictureBox::paintEvent(QPaintEvent*) {
    resolve();
    QPainter p(this);
    // The widget paints opaquely, so the back colour covers any area the image does not.
    p.fillRect(rect(), m_back);
    if (!m_image.isNull())
        p.drawImage(0, 0, m_image);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

void setTwipsGeometry(QWidget* w, int left, int top, int width, int height) {
    w->setProperty("twipsGeometry", QRect(left, top, width, height));
    w->setGeometry(twipsRect(left, top, width, height));
}

QRect twipsGeometry(const QWidget* w) {
    const QVariant v = w->property("twipsGeometry");
    // The stored twips count only while the pixel geometry still equals their conversion; after a
    // move or resize made elsewhere they are derived from the pixels.
    if (v.isValid() && w->geometry() == twipsRect(v.toRect().x(), v.toRect().y(), v.toRect().width(),
                                                  v.toRect().height()))
        return v.toRect();
    const QRect g = w->geometry();
    return QRect(pxToTwips(g.x()), pxToTwips(g.y()), pxToTwips(g.width()), pxToTwips(g.height()));
}

} // namespace orvi
