// The message table, its placeholders and levels, and the procedure names.
#include "DataFixture.h"

using namespace tbx;
using namespace tbx::test;

namespace {

// Adds nothing to DataTest but a suite name. The tests use the shared error manager, and the
// presenter that supplies prepared answers and records what was shown.
class ErrorManagerTest : public DataTest
{};

// Fills each placeholder's value first and then substitutes short texts, so every expected string
// can be traced to one of the setters.
TEST_F(ErrorManagerTest, PlaceholdersAreReplacedOnceAndByTheirWholeName)
{
    ErrorManager& em = errors();
    em.setFile(QStringLiteral("Cigars"));
    em.setErrorText(QStringLiteral("database is locked"), 5);
    em.setFileError(QStringLiteral("busy"), 517);
    em.setField(QStringLiteral("Gauge of Cigar"));
    // The value itself contains a placeholder. It must come out as written, which shows that
    // replaced text is not searched again.
    em.setMessage(QStringLiteral("literal %File stays"));
    em.registerProcedure(QStringLiteral("BrowseCigars"));
    em.registerProcedure(QStringLiteral("UpdateCigars"));
    // Several names begin with another one: %ErrorText must not be read as %Error followed by
    // "Text", nor %FileErrorCode as %File. %ErrorText joins the text and the code, giving
    // "database is locked (5)". A percent sign with no name after it stays.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%File", "Cigars"},
        {"%ErrorText", "database is locked (5)"},
        {"%ErrorCode %Error", "5 database is locked"},
        {"%FileErrorCode/%FileError", "517/busy"},
        {"%Field: %Message", "Gauge of Cigar: literal %File stays"},
        {"in %Procedure", "in UpdateCigars"},
        {"100%", "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(em.substitute(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
    // The procedure registered last is the current one, so removing it brings back the one before.
    em.unregisterProcedure(QStringLiteral("UpdateCigars"));
    EXPECT_EQ(em.procedure(), "BrowseCigars");
}

// The level returned by throwMessage tells the caller how to go on, and for a question it depends
// on the user's answer.
TEST_F(ErrorManagerTest, LevelsDecideWhatTheCallerDoes)
{
    ErrorManager& em = errors();
    // The answer is set before the message is thrown, since the presenter has to reply during the
    // call.
    presenter().answer(Answer::Yes);
    EXPECT_EQ(em.throwMessage(Msg::ConfirmDelete), Level::Benign);
    presenter().answer(Answer::No);
    EXPECT_EQ(em.throwMessage(Msg::ConfirmDelete), Level::User);
    // The second argument names the key and ends up in the text checked on the next line.
    EXPECT_EQ(em.throwMessage(Msg::DuplicateKey, QStringLiteral("Reference")), Level::Notify);
    EXPECT_EQ(presenter().lastText(), "Adding this record creates a duplicate entry for the key: Reference");
    EXPECT_EQ(em.throwMessage(Msg::UseBeforeOpen), Level::Program);
    em.setFile(QStringLiteral("Locations"));
    em.setErrorText(QStringLiteral("disk I/O error"), 10);
    // A fatal message doesn't return a level but throws FatalError. The checks that follow show
    // that the user was shown the text first.
    EXPECT_THROW(em.throwMessage(Msg::OpenError), FatalError);
    EXPECT_EQ(presenter().lastText(),
              "File (Locations) could not be opened.  Error: disk I/O error (10).  Press OK to end this application");
    EXPECT_EQ(presenter().shown.back().level, Level::Fatal);
}

// The ids are written as plain numbers, so a message that is renumbered or given another level
// fails here.
TEST_F(ErrorManagerTest, EveryDataLayerMessageIsInTheTable)
{
    // level is the one stored in the table. For a question, the level that throwMessage returns
    // can differ: a Yes to the delete question gives Benign.
    struct Case
    {
        int id;
        const char* title;
        Level level;
    } cases[] = {
        {4, "Record Insert Error", Level::Notify},
        {6, "Record Was Not Updated", Level::Notify},
        {7, "Record Was Not Updated", Level::Notify},
        {9, "Confirm Delete", Level::User},
        {11, "Record was not deleted", Level::Notify},
        {13, "Duplicate Key Error", Level::Notify},
        {16, "Range Error", Level::Notify},
        {17, "Range Error", Level::Notify},
        {21, "Transaction cancelled", Level::Notify},
        {25, "Record was not updated", Level::Notify},
        {32, "Auto Increment Error", Level::User},
        {33, "Record Delete Error", Level::User},
    };
    for (const Case& c : cases) {
        const Message* m = errors().message(c.id);
        // Ends the test on an unknown id, before the null pointer would be used below.
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->title, QString::fromLatin1(c.title)) << c.id;
        EXPECT_EQ(m->level, c.level) << c.id;
    }
}

} // namespace
