/*
 * Drives the options form against the stored configuration record: a test puts a record in place,
 * opens the form, works its controls, ends it with OK, Enter or cancel, and reads the record and
 * the GLO globals back. The form shows defaults for zeros, checks the maximum gauge before
 * writing, and updates the globals when it saves. The fixture shares one guarded pointer to the
 * current form, which control() searches and which turns null once the form is deleted.
 */
#include "ShellFixture.h"

#include "dictionary/ConfigurationFile.h"
#include "runtime/PictureSpinBox.h"
#include "shell/EditOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

class EditOptionsTest : public ShellTest
{
protected:
    // Writes the configuration file directly in the folder, so the database is shut down first and
    // later reads come from the new file, not from one still open.
    void writeRecord(const ConfigRecord& cfg)
    {
        db().shutdown();
        QString error;
        ASSERT_TRUE(ConfigurationFile::write(folder->path(), cfg, db().settings().configPassword, &error))
            << error.toStdString();
    }
    // Opens and closes the file around the read, so the helper adds no lasting user; the test of a
    // missing record counts users and expects 0.
    ConfigRecord stored()
    {
        ConfigRecord cfg;
        FileManager& fm = fileOf<ConfigRecord>();
        fm.open();
        EXPECT_EQ(fm.first(-1, cfg), 0);
        fm.close();
        return cfg;
    }
    // The window member must be set here before control() is used. EXPECT takes the place of
    // ASSERT because the function returns a value.
    EditOptions* openOptions()
    {
        auto* w = new EditOptions;
        EXPECT_TRUE(w->openTopLevel(nullptr, Qt::ApplicationModal, ChangeRecord));
        window = w;
        return w;
    }
    // Looks up by object name and type, and gives null when either does not match.
    template<class T> T* control(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    // Selecting the whole text first makes the typed digits replace the old value instead of being
    // added to it.
    void typeInto(QAbstractSpinBox* spin, const QString& text)
    {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    // A QPointer, so a test can tell a form that has ended (null after settle()) from one that
    // refused to close.
    QPointer<EditOptions> window;
};

// A zero in the record means not set, and the form shows a default in its place, such as 75 for
// the rank. Showing it changes nothing by itself: after cancel the record still holds 0, and OK is
// what writes 75 to it. The default gauge also reaches GLO.
TEST_F(EditOptionsTest, DefaultsShowOnAZeroRecordCancelKeepsTheZerosOkStoresThem)
{
    writeRecord(ConfigRecord());
    openOptions();
    EXPECT_EQ(control<PictureSpinBox>("defaultRank")->value(), 75);
    EXPECT_EQ(control<PictureSpinBox>("defaultGauge")->value(), 45);
    EXPECT_DOUBLE_EQ(control<PictureSpinBox>("defaultLength")->value(), 6);
    EXPECT_EQ(control<PictureSpinBox>("maxCigarGauge")->value(), 80);
    EXPECT_DOUBLE_EQ(control<PictureSpinBox>("maxCigarLength")->value(), 12);

    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(window);
    ConfigRecord cfg = stored();
    EXPECT_EQ(cfg.DEFAULTRANK, 0);
    EXPECT_EQ(cfg.MAXCIGARGAUGE, 0);
    EXPECT_EQ(cfg.DEFAULTLENGTH, 0);

    openOptions();
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(window);
    cfg = stored();
    EXPECT_EQ(cfg.MAXCIGARGAUGE, 80);
    EXPECT_DOUBLE_EQ(cfg.MAXCIGARLENGTH, 12);
    EXPECT_EQ(cfg.DEFAULTRANK, 75);
    EXPECT_EQ(cfg.DEFAULTGAUGE, 45);
    EXPECT_DOUBLE_EQ(cfg.DEFAULTLENGTH, 6);
    EXPECT_EQ(GLO.DefaultGauge, 45);
}

// A stored value outside a control's range shows as it is and is written back as it is; the record's
// rule, not the control, judges it (a maximum gauge above 100 is refused on OK).
TEST_F(EditOptionsTest, AStoredValueOutsideAControlsRangeIsShownAndKeptNotClamped)
{
    ConfigRecord cfg;
    cfg.MAXCIGARGAUGE = 90;
    cfg.MAXCIGARLENGTH = 30;
    cfg.DEFAULTRANK = 150;
    cfg.DEFAULTGAUGE = 5;
    cfg.DEFAULTLENGTH = 1.5;
    writeRecord(cfg);
    openOptions();
    window->tabs()->setCurrentIndex(1);
    const struct
    {
        const char* name;
        const char* shown;
    } shown[] = {{"maxCigarGauge", "90"},
                 {"maxCigarLength", "30.000"},
                 {"defaultRank", "150"},
                 {"defaultGauge", "5"},
                 {"defaultLength", "1.500"}};
    for (const auto& c : shown)
        EXPECT_EQ(control<QAbstractSpinBox>(c.name)->text().trimmed(), QLatin1String(c.shown)) << c.name;
    // OK without an edit. A control that clamped would write 20 for the length of 30 and 100 for
    // the rank of 150.
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(window);
    EXPECT_TRUE(presenter().shown.empty());
    const ConfigRecord after = stored();
    EXPECT_EQ(after.MAXCIGARLENGTH, 30);
    EXPECT_EQ(after.DEFAULTRANK, 150);
    EXPECT_EQ(after.DEFAULTGAUGE, 5);
    EXPECT_DOUBLE_EQ(after.DEFAULTLENGTH, 1.5);

    // 90 passed above and 150 does not: it is shown unchanged, but OK refuses it and the form
    // stays open.
    cfg.MAXCIGARGAUGE = 150;
    writeRecord(cfg);
    openOptions();
    EXPECT_EQ(control<QAbstractSpinBox>("maxCigarGauge")->text().trimmed(), QStringLiteral("150"));
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(window);
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Range Error"));
    EXPECT_EQ(stored().MAXCIGARGAUGE, 150);
    // The refused form is still open and application modal, so it has to be ended by hand.
    window->closeWindow(RequestCancelled);
    settle();
}

// The globals are loaded before the edit, and there is no settle() between the click and the
// checks, so saving updates them within the click itself.
TEST_F(EditOptionsTest, ASavedDefaultRankIsInTheGlobalsAtOnce)
{
    LoadConfiguration();
    openOptions();
    window->tabs()->setCurrentIndex(1);
    typeInto(control<PictureSpinBox>("defaultRank"), QStringLiteral("92"));
    control<QCheckBox>("showPriceInfo")->setChecked(false);
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_EQ(GLO.DefaultRank, 92);
    EXPECT_EQ(GLO.ShowPriceInfo, 0);
    EXPECT_EQ(stored().DEFAULTRANK, 92);
}

TEST_F(EditOptionsTest, StartUpChoicesAreStoredAsOnesAndZeros)
{
    openOptions();
    // A click toggles: the humidor box starts clear and ends as 1, the cigar box starts ticked and
    // ends as 0.
    QTest::mouseClick(control<QCheckBox>("openHumidorWindow"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("openCigarWindow"), Qt::LeftButton); // delivered ticked
    // Enter, where the control does not use it, is OK.
    control<QCheckBox>("openHumidorWindow")->setFocus();
    QTest::keyClick(control<QCheckBox>("openHumidorWindow"), Qt::Key_Return);
    settle();
    EXPECT_FALSE(window);
    const ConfigRecord cfg = stored();
    EXPECT_EQ(cfg.OPENHUMIDORWINOWATSTARTUP, 1);
    EXPECT_EQ(cfg.OPENCIGARWINDOWATSTARTUP, 0);
    EXPECT_EQ(GLO.OpenHumidorWindowAtStartup, 1);
}

// The limit is 100 inclusive: 100 is stored, 101 is refused. The control itself accepts values up
// to 999, so the refusal must come from the record's rule.
TEST_F(EditOptionsTest, TheMaximumGaugeRuleRunsBeforeTheWrite)
{
    const struct
    {
        const char* typed;
        bool accepted;
    } cases[] = {{"100", true}, {"101", false}, {"999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Messages from the previous case would otherwise be taken for this one's.
        presenter().clear();
        // Read anew in each round, because the accepted case changes the record: the refused ones
        // are compared with a maximum gauge of 100.
        const ConfigRecord before = stored();
        openOptions();
        window->tabs()->setCurrentIndex(1);
        typeInto(control<PictureSpinBox>("maxCigarGauge"), QString::fromLatin1(c.typed));
        typeInto(control<PictureSpinBox>("defaultRank"), QStringLiteral("33"));
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
        settle();
        if (c.accepted) {
            EXPECT_FALSE(window);
            EXPECT_TRUE(presenter().shown.empty());
            EXPECT_EQ(stored().MAXCIGARGAUGE, QString::fromLatin1(c.typed).toInt());
        } else {
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Range Error"));
            EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("100")));
            const ConfigRecord after = stored();
            EXPECT_EQ(after.MAXCIGARGAUGE, before.MAXCIGARGAUGE);
            EXPECT_EQ(after.DEFAULTRANK, before.DEFAULTRANK); // nothing of it written
            window->closeWindow(RequestCancelled);
            settle();
        }
    }
}

// The file is replaced by one that exists but has no record, so this is not a failure to open the
// file. The form reports the error, openTopLevel returns false, and the window must delete itself
// and release the file.
TEST_F(EditOptionsTest, NoRecordIsInvalidRequestAndTheWindowCloses)
{
    db().shutdown();
    ASSERT_TRUE(QFile::remove(folder->file(QStringLiteral("QMD.TPS"))));
    QString error;
    ASSERT_TRUE(ConfigurationFile::writeEmpty(folder->path(), db().settings().configPassword, &error));
    auto* w = new EditOptions;
    // The fixture's pointer is not used here, since openOptions() expects the open to succeed; a
    // separate guard watches the deletion.
    QPointer<EditOptions> guard(w);
    EXPECT_FALSE(w->openTopLevel(nullptr, Qt::ApplicationModal, ChangeRecord));
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Invalid Request"));
    EXPECT_EQ(presenter().lastText(), QStringLiteral("This form cannot be used to insert a record"));
    settle();
    // Deferred deletions are sent explicitly, so the guard is read after they have had their turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(fileOf<ConfigRecord>().users(), 0);
}

TEST_F(EditOptionsTest, ControlsCarryTheirRangesStepsTipsAndMessages)
{
    openOptions();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("User Preferences"));
    EXPECT_EQ(window->helpContext(), QStringLiteral("~EditOptions"));
    EXPECT_EQ(window->statusZone(2)->text(), QStringLiteral("Set Options then Press ENTER"));
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("Start Up"));
    EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Defaults / Maximums"));

    const struct
    {
        const char* name;
        double low, high, step;
        const char* tip;
    } spins[] = {
        {"maxCigarGauge", 0, 999, 1, ""},
        {"maxCigarLength", 2, 20, 0.25, "Maximum Cigar Length"},
        {"defaultRank", 1, 100, 1, "Rank Default when adding a Cigar"},
        {"defaultGauge", 10, 100, 1, "Gauge default when adding a Cigar"},
        {"defaultLength", 2, 20, 0.25, "Length Default when adding a Cigar"},
    };
    for (const auto& s : spins) {
        SCOPED_TRACE(s.name);
        auto* spin = control<QAbstractSpinBox>(s.name);
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->toolTip(), QLatin1String(s.tip));
        auto* p = qobject_cast<PictureSpinBox*>(spin);
        ASSERT_TRUE(p);
        // A step below 1 marks the two lengths, which show three decimals; the whole-number
        // controls show none.
        EXPECT_EQ(p->picture().decimals(), s.step < 1 ? 3 : 0); // a default length of 4.875 is kept
        EXPECT_DOUBLE_EQ(p->minimum(), s.low);
        EXPECT_DOUBLE_EQ(p->maximum(), s.high);
        EXPECT_DOUBLE_EQ(p->singleStep(), s.step);
    }
    // Up a step from the keyboard.
    auto* length = control<PictureSpinBox>("defaultLength");
    window->tabs()->setCurrentIndex(1);
    length->setFocus();
    // The length starts at 6, so one step of 0.25 gives 6.25.
    QTest::keyClick(length, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(length->value(), 6.25);

    const QString message = QStringLiteral("Application will automatically start this module during Initialization!");
    window->tabs()->setCurrentIndex(0);
    for (const char* name : {"openCigarWindow", "openHumidorWindow", "openPurchaseWindow", "openContactsWindow"})
        EXPECT_EQ(control<QCheckBox>(name)->statusTip(), message) << name;
    EXPECT_EQ(control<QCheckBox>("openHumidorWindow")->text(), QStringLiteral("Open Humidor Winow At Startup"));
    EXPECT_EQ(control<QCheckBox>("showPriceInfo")->toolTip(),
              QStringLiteral("Check here to display Price Information"));
    // The message shows in the window's own status bar while the box has the focus.
    QApplication::setActiveWindow(window);
    // Qt shows a status tip by itself when the mouse moves over a control; here focus alone has to
    // bring it up.
    control<QCheckBox>("openPurchaseWindow")->setFocus();
    EXPECT_EQ(window->statusBar()->currentMessage(), message);
}

// Cancelling the form still saves its position, since placement does not depend on the response.
// No Width is written, as for other fixed windows.
TEST_F(EditOptionsTest, PlacementIsSavedInItsSection)
{
    openOptions();
    window->move(211, 133);
    window->closeWindow(RequestCancelled);
    EXPECT_EQ(ini->fetchInt(QStringLiteral("EditOptions"), QStringLiteral("XPos")), 211);
    EXPECT_FALSE(ini->has(QStringLiteral("EditOptions"), QStringLiteral("Width")));
    // The second form is a new object, so its position can come just from the INI file's section.
    openOptions();
    EXPECT_EQ(window->pos(), QPoint(211, 133));
    window->closeWindow(RequestCancelled);
}

} // namespace
