// Another program on the test's display: a plain window titled "Elsewhere", the one a user
// switches to while Varnel works.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {

class PlainWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray); }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    PlainWindow window;
    window.setTitle(QStringLiteral("Elsewhere"));
    window.resize(240, 160);
    window.show();
    return app.exec();
}
