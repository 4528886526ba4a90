// The yardstick for Pyrova's start-up time and memory: a plain Qt dialog with the same
// controls at the same places (logo, three buttons, three edit fields, the readings list, the
// status and note texts) and the same icons, built directly with Qt Widgets, without the
// dialog framework, the resources library, the scan control or the driver library.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRect>

namespace {

// Dialog units of an 8-point sans-serif face, as the dialog's templates are laid out in.
struct Units {
    int baseX;
    int baseY;

    QRect Rect(int x, int y, int cx, int cy) const {
        const int left = (x * baseX + 2) / 4;
        const int top = (y * baseY + 4) / 8;
        return QRect(left, top, ((x + cx) * baseX + 2) / 4 - left,
                     ((y + cy) * baseY + 4) / 8 - top);
    }
};

Units UnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return Units{(letters / 26 + 1) / 2, metrics.height()};
}

// The dialog owns its children.
template <typename Widget> Widget* Place(QDialog& dialog, QRect rect) {
    auto* widget = new Widget(&dialog);
    widget->setGeometry(rect);
    return widget;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QIcon icon;
    icon.addFile(QStringLiteral(PYROVA_PICTURES "/pyrova-32.png"));
    icon.addFile(QStringLiteral(PYROVA_PICTURES "/pyrova-16.png"));
    application.setWindowIcon(icon);

    QDialog dialog;
    QFont font(QStringLiteral("Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    dialog.setFont(font);
    dialog.setWindowTitle(QStringLiteral("Scan Range of Thermocouple Channels"));
    const Units u = UnitsFor(font);
    dialog.setFixedSize(u.Rect(0, 0, 262, 246).size());

    auto* logo = Place<QLabel>(dialog, u.Rect(23, 16, 82, 14));
    logo->setPixmap(QPixmap(QStringLiteral(PYROVA_PICTURES "/logo.png")));
    Place<QPushButton>(dialog, u.Rect(31, 37, 87, 15))
        ->setText(QStringLiteral("Initialize Device"));
    auto* setup = Place<QPushButton>(dialog, u.Rect(31, 64, 87, 15));
    setup->setText(QStringLiteral("Setup Scan"));
    setup->setEnabled(false);
    auto* start = Place<QPushButton>(dialog, u.Rect(31, 89, 87, 15));
    start->setText(QStringLiteral("Start Scan"));
    start->setEnabled(false);
    for (const QRect rect :
         {u.Rect(131, 38, 98, 12), u.Rect(133, 66, 31, 12), u.Rect(173, 65, 31, 12)}) {
        Place<QLineEdit>(dialog, rect)->setEnabled(false);
    }
    Place<QLabel>(dialog, u.Rect(132, 56, 101, 8))
        ->setText(QStringLiteral("Start Chan   Stop Chan"));
    Place<QListWidget>(dialog, u.Rect(140, 86, 72, 67));
    auto* note = Place<QLabel>(dialog, u.Rect(23, 201, 214, 31));
    note->setWordWrap(true);
    note->setText(QStringLiteral(
        "This example configures a range of channels of a 46xx for K type Thermocouples and then "
        "acquires a scan.  This example assumes the 46xx card has an internal CJC, e.g., 4601, "
        "4612, 4624 or 4635."));
    auto* status = Place<QLabel>(dialog, u.Rect(24, 162, 197, 28));
    status->setWordWrap(true);
    status->setText(QStringLiteral("IVI Function call status"));

    dialog.exec();
    return 0;
}
