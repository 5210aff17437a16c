/*
 * Paints the tool's button icons, logo and padlock with QPainter rather than loading image files.
 * Each icon function draws on a 24-unit grid. drawn scales that grid to Button_Picture_Size at the
 * screen's pixel ratio, and Button_Picture renders all nine kPictures entries once, then finds a
 * picture by name. Draw_Logo and Draw_Padlock paint straight into a pixmap of the requested size.
 */
#include "ui/ButtonPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <numbers>

namespace tessarel::ui {
namespace {

// Line pictures on a 24-unit grid: slate strokes, a blue accent.
const QColor kInk(70, 82, 94);
const QColor kAccent(38, 110, 190);
const QColor kPaper(252, 252, 250);

QPen ink(double width = 1.8) { return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
QPen accent(double width = 1.8) { return QPen(kAccent, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet with a folded corner.
void drawNew(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(5, 3);
    sheet.lineTo(14, 3);
    sheet.lineTo(19, 8);
    sheet.lineTo(19, 21);
    sheet.lineTo(5, 21);
    sheet.closeSubpath();
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
    p.setPen(accent());
    p.drawLine(QPointF(12, 11.5), QPointF(12, 17.5));
    p.drawLine(QPointF(9, 14.5), QPointF(15, 14.5));
}

// An open folder.
void drawOpen(QPainter& p) {
    p.setPen(ink());
    p.setBrush(kPaper);
    QPainterPath back;
    back.moveTo(3, 19);
    back.lineTo(3, 5);
    back.lineTo(9, 5);
    back.lineTo(11, 7);
    back.lineTo(18, 7);
    back.lineTo(18, 10);
    // The back path is never closed, so its outline stays open at the right; the front panel drawn
    // next covers its lower part.
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(3, 19);
    front.lineTo(6.5, 10);
    front.lineTo(21.5, 10);
    front.lineTo(18, 19);
    front.closeSubpath();
    // The front panel is filled with the accent colour at alpha 60 of 255, so the back shows
    // through it.
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
    p.drawPath(front);
}

// Three sliders.
void drawParameters(QPainter& p) {
    p.setPen(ink());
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 6 + 6 * i), QPointF(20, 6 + 6 * i));
    p.setPen(accent(1.6));
    p.setBrush(kPaper);
    const std::array<double, 3> at{15, 8, 13};
    // The knobs sit at x 15, 8 and 13 on the tracks at y 6, 12 and 18. They are painted after the
    // tracks so that they cover them.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(at[static_cast<std::size_t>(i)], 6 + 6 * i), 2.3, 2.3);
}

// A list of entries.
void drawTopics(QPainter& p) {
    for (int i = 0; i < 4; ++i) {
        const double y = 5.5 + 4.5 * i;
        // The bullet has no outline, so the pen has to be set back to ink before each line is
        // drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(5, y), 1.4, 1.4);
        p.setPen(ink());
        p.drawLine(QPointF(9, y), QPointF(20, y));
    }
}

// Three meters on one bus.
void drawNetwork(QPainter& p) {
    p.setPen(accent());
    p.drawLine(QPointF(3, 7), QPointF(21, 7));
    p.setPen(ink());
    p.setBrush(kPaper);
    for (int i = 0; i < 3; ++i) {
        // The meters hang at x 5.5, 12 and 18.5 from the bus at y 7.
        const double x = 5.5 + 6.5 * i;
        p.drawLine(QPointF(x, 7), QPointF(x, 13));
        p.drawRect(QRectF(x - 2.5, 13, 5, 6));
    }
}

// An arrow up into a device.
void drawUpdate(QPainter& p) {
    p.setPen(ink());
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
    p.setPen(accent(2.0));
    p.drawLine(QPointF(12, 16), QPointF(12, 4));
    p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
}

// An "i" in a circle.
void drawInformation(QPainter& p) {
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.setPen(accent(2.2));
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(12, 7.5), 1.4, 1.4);
}

// A gear wheel.
void drawOptions(QPainter& p) {
    QPainterPath gear;
    constexpr int kTeeth = 8;
    for (int i = 0; i < 2 * kTeeth; ++i) {
        // Sixteen arcs of pi/8 each go round the circle. Segment i is centred on angle i·pi/8, so
        // a0 and a1 are its two ends.
        const double a0 = (i - 0.5) * std::numbers::pi / kTeeth;
        const double a1 = (i + 0.5) * std::numbers::pi / kTeeth;
        // Even segments lie on the outer radius and odd ones on the inner, which gives eight
        // teeth; the lineTo between segments draws each tooth's radial flank.
        const double r = i % 2 == 0 ? 9.0 : 6.8;
        const QPointF from(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF to(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0) gear.moveTo(from);
        else gear.lineTo(from);
        gear.lineTo(to);
    }
    gear.closeSubpath();
    p.setPen(ink(1.5));
    p.setBrush(kPaper);
    p.drawPath(gear);
    p.setPen(accent());
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
}

// A cross.
void drawClose(QPainter& p) {
    p.setPen(QPen(QColor(176, 48, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

struct Picture {
    std::string_view name;
    void (*draw)(QPainter&);
};
constexpr std::array<Picture, 9> kPictures{{
    {"new", drawNew},
    {"open", drawOpen},
    {"parameters", drawParameters},
    {"topics", drawTopics},
    {"network", drawNetwork},
    {"update", drawUpdate},
    {"information", drawInformation},
    {"options", drawOptions},
    {"close", drawClose},
}};

QIcon drawn(const Picture& picture) {
    // Without a QGuiApplication, the ratio falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Rounded up so the pixmap covers the full logical size; for example, a size of 20 at ratio
    // 1.25 gives a 25-pixel side.
    const int side = static_cast<int>(std::ceil(Button_Picture_Size * ratio));
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the logical size, so every draw function can use grid
    // coordinates.
    p.scale(Button_Picture_Size / 24.0, Button_Picture_Size / 24.0);
    picture.draw(p);
    p.end();
    return QIcon(pm);
}

} // namespace

QIcon Button_Picture(std::string_view name) {
    // Made once and never freed: the pictures may outlive the application object.
    static const auto* set = [] {
        // The pixel ratio in effect at the first call is used for every icon.
        auto* icons = new std::array<QIcon, kPictures.size()>;
        for (std::size_t i = 0; i < kPictures.size(); ++i) (*icons)[i] = drawn(kPictures[i]);
        return icons;
    }();
    for (std::size_t i = 0; i < kPictures.size(); ++i)
        if (kPictures[i].name == name) return (*set)[i];
    return {};
}

// The tool's own mark: a ring around a dot on a slate square.
QPixmap Draw_Logo(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the antialiased edge of the rounded square stays inside the pixmap.
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(84, 96, 108));
    p.drawRoundedRect(r, r.width() / 6, r.height() / 6);
    const QPointF centre = r.center();
    // All sizes follow the shorter side, so a non-square size still gives a round ring. For
    // example, a 48×48 pixmap gives a unit of 47: ring radius 14.1, stroke about 4.3, dot radius
    // 4.7.
    const double unit = std::min(r.width(), r.height());
    p.setPen(QPen(QColor(236, 238, 240), unit / 11));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, unit * 0.3, unit * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 238, 240));
    p.drawEllipse(centre, unit * 0.1, unit * 0.1);
    return pm;
}

// The padlock pictures of the tool: closed (something is encrypted) and open.
QPixmap Draw_Padlock(QSize size, bool closed) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    const QColor colour = closed ? QColor(176, 48, 40) : QColor(40, 128, 56);
    // The stroke is w/9 but never under 1.5; a picture 36 wide gets 4.
    p.setPen(QPen(colour, std::max(1.5, w / 9)));
    p.setBrush(Qt::NoBrush);
    // The shackle: closed over the body, or swung open to the right.
    const QRectF shackle(w * 0.3, h * 0.1, w * 0.4, h * 0.5);
    // drawArc counts angles in sixteenths of a degree, so 0 to 180*16 is the upper half of the
    // ellipse, which forms the shackle's bow.
    if (closed) p.drawArc(shackle, 0, 180 * 16);
    else p.drawArc(shackle.translated(w * 0.18, -h * 0.06), 0, 180 * 16);
    // The left leg is drawn in both states, and the right leg only when closed, because the open
    // shackle is shifted right by 0.18 w and up by 0.06 h.
    p.drawLine(QPointF(w * 0.3, h * 0.35), QPointF(w * 0.3, h * 0.45));
    if (closed) p.drawLine(QPointF(w * 0.7, h * 0.35), QPointF(w * 0.7, h * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The body starts at 0.45 h, where the legs end, and reaches down to 0.9 h.
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.45, w * 0.64, h * 0.45), w * 0.08, w * 0.08);
    return pm;
}

} // namespace tessarel::ui
