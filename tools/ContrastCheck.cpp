// Checks the contrast of the texts in the screenshots: tabacora-contrast <screenshot folder>.
// For every NAME.png with a NAME.texts beside it (one text a line: "x y width height text", the box
// of the text in the picture, written by the screenshots), measures each text's contrast on its
// background (ContrastMeter.h), prints it, and fails when one is under the minimum (4.5:1 unless
// --minimum says otherwise).
#include "ContrastMeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double minimum = 4.5;
    if (const qsizetype i = args.indexOf(QStringLiteral("--minimum")); i >= 0 && i + 1 < args.size()) {
        minimum = args.at(i + 1).toDouble();
        args.remove(i, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tabacora-contrast [--minimum RATIO] <screenshot folder>\n");
        return 2;
    }
    const QDir dir(args.first());
    int checked = 0, failed = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.texts")}, QDir::Files, QDir::Name)) {
        const QString base = name.left(name.size() - 6);
        const QImage image(dir.filePath(base + QStringLiteral(".png")));
        QFile list(dir.filePath(name));
        if (image.isNull() || !list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "%s: no picture to check\n", qPrintable(base));
            ++failed;
            continue;
        }
        QTextStream in(&list);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() < 5)
                continue;
            const QRect box(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
            const QString text = f.mid(4).join(QLatin1Char(' '));
            const tbx::contrast::Measure m = tbx::contrast::measure(image, box);
            if (!m.valid)
                continue;
            ++checked;
            const bool ok = m.contrast >= minimum;
            failed += ok ? 0 : 1;
            std::printf("%s %-28s %5.2f:1 %s\n", ok ? "ok  " : "FAIL", qPrintable(base), m.contrast, qPrintable(text));
        }
    }
    std::printf("%d texts checked, %d under %.1f:1\n", checked, failed, minimum);
    return failed == 0 && checked > 0 ? 0 : 1;
}
