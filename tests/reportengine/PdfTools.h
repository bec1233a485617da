#pragma once
// Reading rendered PDFs back with poppler's tools, so tests check what a reader of the file sees.
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pdftools {

// The tool's output, or an empty text when it failed. Started with fork() and exec rather than
// QProcess: QProcess starts its child through a system call of its own that the thread sanitizer
// does not see, and from then on the sanitizer's bookkeeping of the test's threads is wrong (it
// reports races on data every thread reads and writes under one mutex).
inline QString run(const QString& program, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {};
    std::vector<QByteArray> text{QFile::encodeName(path)};
    for (const QString& arg : args)
        text.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& arg : text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        dup2(out[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    QByteArray output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(output);
}

// The text of the file, laid out as on the page; pages are separated by form feeds.
inline QString layoutText(const QString& pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

inline QStringList pagesText(const QString& pdf)
{
    QStringList pages = layoutText(pdf).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

inline int pageCount(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                         QRegularExpression::MultilineOption)
                                          .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct Word
{
    int page = 0; // 1-based
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points from the page's top left
};

// Every word with its box, from pdftotext -bbox.
inline std::vector<Word> words(const QString& pdf)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> result;
    int page = 0;
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QString& line : html.split(u'\n')) {
        if (line.contains(QLatin1String("<page ")))
            ++page;
        const QRegularExpressionMatch m = wordRe.match(line);
        if (m.hasMatch())
            result.push_back({page, m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                              m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return result;
}

inline const Word* find(const std::vector<Word>& all, const QString& text, int page = 0)
{
    for (const Word& w : all)
        if (w.text == text && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}
// The word found points into the list: a list that is gone at the end of the statement is refused.
const Word* find(std::vector<Word>&& all, const QString& text, int page = 0) = delete;

} // namespace pdftools
