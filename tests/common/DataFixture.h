#pragma once
#include "dictionary/ConfigurationFile.h"
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tbx::test {

// Thrown where the program would end after a fatal message.
struct FatalError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Answers the error manager's questions from a script and keeps what was shown.
class ScriptedPresenter : public ErrorPresenter
{
public:
    struct Shown
    {
        Level level;
        QString title;
        QString text;
    };

    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        shown.push_back({level, title, text});
        if (level != Level::User)
            return Answer::Ok;
        if (answers.empty())
            return defaultAnswer;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    void answer(Answer a) { answers.push_back(a); }
    QStringList titles() const
    {
        QStringList t;
        for (const Shown& s : shown)
            t << s.title;
        return t;
    }
    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }
    QString lastTitle() const { return shown.empty() ? QString() : shown.back().title; }
    void clear()
    {
        shown.clear();
        answers.clear();
    }

    std::vector<Shown> shown;
    std::deque<Answer> answers;
    Answer defaultAnswer = Answer::Yes;
};

// A fresh data folder per test with the delivered configuration file, the managers created and the
// messages going to a scripted presenter. Fatal messages throw FatalError.
class DataFolder
{
public:
    explicit DataFolder(bool withConfig = true);
    ~DataFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    ScriptedPresenter presenter;
    QString lastFatal() const { return presenter.lastText(); }

private:
    QTemporaryDir m_dir;
};

class DataTest : public ::testing::Test
{
public:
    void SetUp() override { folder = std::make_unique<DataFolder>(); }
    void TearDown() override { folder.reset(); }
    ScriptedPresenter& presenter() { return folder->presenter; }
    std::unique_ptr<DataFolder> folder;
};

} // namespace tbx::test
