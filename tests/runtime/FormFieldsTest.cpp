/*
 * Takes a small form over one Cigar record through showing, typing and reading back, and checks
 * what passes each way. SetUp() has FieldFactory make the controls and tie them to one FormFields;
 * display() carries the record into the controls, and accept() or acceptAll() carries typed text
 * back. The order in the tests is therefore to set rec, call display(), work the controls, accept
 * and then look at rec. The ditto test adds a history record found by name, and the last test uses
 * a PictureLineEdit alone, with no record behind it.
 */
#include "FakeWindow.h"
#include "DataFixture.h"

#include "dictionary/Dates.h"
#include "runtime/FieldFactory.h"
#include "runtime/FileDropCombo.h"
#include "runtime/FormFields.h"
#include "runtime/HistoryRecord.h"
#include "runtime/MemoEdit.h"
#include "runtime/PictureLineEdit.h"
#include "runtime/PictureSpinBox.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tbx;
using tbx::test::settle;

namespace {

// A small form over a cigar record: two tabs, a hidden group, controls made by the factory.
class FormFieldsTest : public tbx::test::DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // Histories are kept by name outside the form, so a test could otherwise start with values
        // remembered by an earlier one.
        HistoryRecord::forgetAll();
        form = std::make_unique<QWidget>();
        // FormFields works on rec itself, not on a copy: tests change rec after this and display()
        // shows the new values.
        fields = new FormFields(rec, form.get());
        FieldFactory make(*fields);
        auto* v = new QVBoxLayout(form.get());
        tabs = new QTabWidget(form.get());
        v->addWidget(tabs);
        auto* first = new QWidget;
        auto* fv = new QVBoxLayout(first);
        // The prefix before the colon is not part of the control's name, which becomes BRAND.
        brand = make.entry(QStringLiteral("CIG:BRAND"), QStringLiteral("Cigar Makers Brand Name"), first);
        gauge = make.spin(QStringLiteral("GAUGE"), QStringLiteral("n-7"), 1, 100, 1, QStringLiteral("Gauge of Cigar"),
                          first);
        smoked = make.date(QStringLiteral("LASTSMOKED"), QStringLiteral("Date Entered/Last Smoked"), first);
        hidden = new QGroupBox(first);
        auto* hv = new QVBoxLayout(hidden);
        price = make.spin(QStringLiteral("PRICEEACH"), QStringLiteral("n$8.2"), 0, 2000, 0.25,
                          QStringLiteral("Individual Cigar Price"), hidden);
        hv->addWidget(price);
        // A child hidden explicitly stays hidden when its parent is shown, so price remains out of
        // sight after form->show().
        hidden->hide();
        // The element type is spelled out because the pointers are of different classes and a bare
        // list could not deduce one.
        for (QWidget* w : std::initializer_list<QWidget*>{brand, gauge, smoked, hidden})
            fv->addWidget(w);
        tabs->addTab(first, QStringLiteral("One"));
        auto* second = new QWidget;
        auto* sv = new QVBoxLayout(second);
        ranking = make.spin(QStringLiteral("RANKING"), QStringLiteral("N3"), 1, 100, 1,
                            QStringLiteral("Enter Cigar Ranking"), second);
        notes = make.memo(QStringLiteral("NOTES"), QStringLiteral("General Notes about cigar..."), second);
        sv->addWidget(ranking);
        sv->addWidget(notes);
        tabs->addTab(second, QStringLiteral("Two"));
        form->show();
        // Focus goes only to an active window, and the typing and ditto tests depend on it.
        form->activateWindow();
        settle();
    }
    void TearDown() override
    {
        form.reset();
        HistoryRecord::forgetAll();
        DataTest::TearDown();
    }

    Cigar rec;
    std::unique_ptr<QWidget> form;
    FormFields* fields = nullptr;
    // The controls belong to the widget tree under form, so these pointers dangle once TearDown()
    // resets it.
    QTabWidget* tabs = nullptr;
    PictureLineEdit* brand = nullptr;
    PictureSpinBox* gauge = nullptr;
    PictureSpinBox* smoked = nullptr;
    PictureSpinBox* price = nullptr;
    PictureSpinBox* ranking = nullptr;
    MemoEdit* notes = nullptr;
    QGroupBox* hidden = nullptr;
};

TEST_F(FormFieldsTest, ControlsTakeTheirWidthPictureMessageAndName)
{
    EXPECT_EQ(brand->maxLength(), 30);
    EXPECT_EQ(notes->maxLength(), 2000);
    EXPECT_EQ(brand->objectName(), QStringLiteral("BRAND"));
    EXPECT_EQ(gauge->statusTip(), QStringLiteral("Gauge of Cigar"));
    EXPECT_EQ(gauge->toolTip(), QStringLiteral("Gauge of Cigar"));
    EXPECT_EQ(fields->control(QStringLiteral("RANKING")), ranking);
    EXPECT_EQ(fields->fieldOf(ranking->editor()), rec.def().fieldIndex(QStringLiteral("RANKING")));

    rec.PRICEEACH = 1.25;
    rec.GAUGE = 0; // outside the arrows' range: shown as it is
    rec.LASTSMOKED = dayNumber(QDate(2026, 1, 5));
    fields->display();
    // The price sits in the hidden group, yet display() fills it like the others.
    EXPECT_EQ(price->editor()->text(), QStringLiteral("$1.25"));
    EXPECT_EQ(gauge->editor()->text(), QStringLiteral("0"));
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("01/05/2026"));
}

TEST_F(FormFieldsTest, SpinArrowsKeepToTheRangeAndStep)
{
    struct Case
    {
        double start;
        int steps;
        double expected;
    };
    // Starting at 99, three steps would give 102 and stop at 100; 1 less one step would give 0 and
    // stays at 1. The 0 starts below the range, and one step up brings it in.
    const Case cases[] = {{0, 1, 1}, {99, 3, 100}, {50, -2, 48}, {1, -1, 1}};
    const int g = fields->fieldIndex(QStringLiteral("GAUGE"));
    for (const Case& c : cases) {
        rec.GAUGE = qint16(c.start);
        fields->display(g);
        gauge->stepBy(c.steps);
        ASSERT_TRUE(fields->accept(g));
        EXPECT_EQ(rec.GAUGE, qint16(c.expected)) << c.start << " " << c.steps;
    }
    // A date steps one day; a blank date steps to today.
    Clock::setNowForTests([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); });
    rec.LASTSMOKED = 0;
    fields->display();
    // The first step fills in the clock's own day, 1 March, not the day after; the second moves on
    // to 2 March.
    smoked->stepBy(1);
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("03/01/2026"));
    smoked->stepBy(1);
    EXPECT_EQ(smoked->editor()->text(), QStringLiteral("03/02/2026"));
    // The fixed clock is global and would otherwise stay in force for later tests.
    Clock::reset();
}

TEST_F(FormFieldsTest, AcceptReadsTypedTextAndLeavesUntouchedAndHiddenControlsExact)
{
    rec.PRICEEACH = 1.234; // more places than the picture shows
    rec.RANKING = 75;
    fields->display();
    price->editor()->setText(QStringLiteral("9.99")); // hidden: never read back
    gauge->setFocus();
    // With the old text selected, the typed 52 replaces it instead of joining it.
    gauge->editor()->selectAll();
    QTest::keyClicks(gauge->editor(), QStringLiteral("52"));
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("Smooth"));
    ASSERT_TRUE(fields->acceptAll());
    EXPECT_EQ(rec.GAUGE, 52);
    // Two mistakes would show here: 9.99 if the hidden control were read, 1.23 if the shown text
    // were read back with its two places.
    EXPECT_DOUBLE_EQ(rec.PRICEEACH, 1.234);
    EXPECT_EQ(rec.RANKING, 75); // on a tab not in front: accepted, unchanged
    EXPECT_EQ(rec.NOTES, QStringLiteral("Smooth"));
}

TEST_F(FormFieldsTest, UnreadableTextIsReportedWithTheFocusOnItsTab)
{
    fields->display();
    // Starts from the other tab, so that the switch to tab 1 below can come only from acceptAll().
    tabs->setCurrentIndex(0);
    ranking->editor()->setText(QStringLiteral("abc"));
    QTest::keyClick(ranking->editor(), Qt::Key_End); // marks it typed
    QTest::keyClicks(ranking->editor(), QStringLiteral("x"));
    EXPECT_FALSE(fields->acceptAll());
    EXPECT_EQ(presenter().lastTitle(), QStringLiteral("Invalid Entry"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(ranking->hasFocus());
    EXPECT_EQ(ranking->editor()->text(), QStringLiteral("abcx")); // nothing typed is lost
}

TEST_F(FormFieldsTest, DittoKeyCopiesTheFieldFromTheHistory)
{
    Cigar& history = HistoryRecord::of<Cigar>(QStringLiteral("FormFieldsTest"));
    fields->setHistory(&history);
    rec.BRAND = QStringLiteral("Typed");
    rec.GAUGE = 40;
    fields->display();
    // Before any OK the history is empty.
    brand->setFocus();
    QTest::keyClick(brand, Qt::Key_Apostrophe, Qt::ControlModifier);
    // An empty history still overwrites: the ditto blanks the entry and does not leave "Typed"
    // standing.
    EXPECT_EQ(brand->text(), QString());

    Cigar confirmed;
    confirmed.BRAND = QStringLiteral("Padron");
    confirmed.GAUGE = 50;
    Cigar saved = rec;
    // remember() takes its values from the bound record, so rec holds the confirmed cigar just for
    // that call and then gets its own values back.
    rec = confirmed;
    fields->remember();
    rec = saved;
    rec.BRAND = QStringLiteral("Typed");
    fields->display();
    int dittoed = -1;
    // The callback refers to a local variable, while the form lives on until TearDown(); no ditto
    // may happen after the test body ends.
    fields->setAfterDitto(fields->fieldIndex(QStringLiteral("GAUGE")), [&] { dittoed = 1; });
    gauge->setFocus();
    QTest::keyClick(gauge->editor(), Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(gauge->editor()->text(), QStringLiteral("50"));
    EXPECT_EQ(dittoed, 1);
    EXPECT_EQ(brand->text(), QStringLiteral("Typed")); // only the focused field
    // The same history outlives the form.
    EXPECT_EQ(HistoryRecord::of<Cigar>(QStringLiteral("FormFieldsTest")).BRAND, QStringLiteral("Padron"));
}

TEST(PictureLineEditTest, KeyInPatternTakesDigitsAndShowsThePattern)
{
    QWidget host;
    auto* phone = new PictureLineEdit(QStringLiteral("K(###) ###-####K"), &host);
    auto* other = new QLineEdit(&host);
    other->move(0, 40);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    phone->showValue(QString());
    phone->setFocus();
    QTest::keyClicks(phone, QStringLiteral("5551234567"));
    // Leaving the field is what brings out the pattern: the ten digits fill the ten # places,
    // giving (555) 123-4567.
    other->setFocus();
    EXPECT_EQ(phone->text(), QStringLiteral("(555) 123-4567"));
    QVariant v;
    QString error;
    ASSERT_TRUE(phone->readValue(&v, &error));
    EXPECT_EQ(v.toString(), QStringLiteral("(555) 123-4567"));
    phone->setText(QStringLiteral("12345678901234"));
    // setText() clears the modified flag of a line edit, so it is set by hand to make the text
    // count as typed. Fourteen digits cannot fit ten places.
    phone->setModified(true);
    EXPECT_FALSE(phone->readValue(&v, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
