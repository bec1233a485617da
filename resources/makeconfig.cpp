// Writes the delivered configuration file (QMD.TPS) with its one record into a data folder that
// has none. The program itself never creates it.
#include "dictionary/ConfigurationFile.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QDir::currentPath();
    QString error;
    const tbx::ConfigurationFile::Outcome outcome = tbx::ConfigurationFile::deliver(folder, &error);
    switch (outcome) {
    case tbx::ConfigurationFile::Written:
        std::printf("Wrote the configuration file into %s\n", qPrintable(QDir::toNativeSeparators(folder)));
        return 0;
    case tbx::ConfigurationFile::AlreadyThere:
        return 0;
    default:
        std::fprintf(stderr, "Could not write the configuration file: %s\n", qPrintable(error));
        return 1;
    }
}
