// The query form on a real list, driven by key and mouse events: each field offers the operators
// its type takes, and two columns under one header are told apart in the field list.
#include "DataFixture.h"
#include "browsetools/QueryBar.h"
#include "browsetools/QueryByExample.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Fixture that puts six known cigars in the database and stacks three objects on them: the list
// model, the query bar over the model, and the form over the bar. The tests drive the form with
// key and mouse events, then check the query the bar applied, the rows left in the model and the
// messages the presenter caught.
class QueryByExampleTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        fileOf<Cigar>().open();
        // The six inserts share one transaction, committed before the model is built and first
        // loaded.
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        // Paired by index with the countries below. Claro is at 1 and 4, Cameroon at 1 and 5, so
        // only cigar 1 has both.
        const char* wrappers[] = {"Maduro", "Claro", "Oscuro", "Maduro", "Claro", "Oscuro"};
        const char* countries[] = {"Ecuador", "Cameroon", "Ecuador", "Mexico", "Ecuador", "Cameroon"};
        for (int i = 0; i < 6; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Brand %1").arg(i);
            c.NAME = QStringLiteral("Name %1").arg(i);
            c.WRAPPERTYPE = QString::fromLatin1(wrappers[i]);
            c.WRAPPER = QString::fromLatin1(countries[i]);
            // Totals run 0, 5, 10, 15, 20, 25. Each is different, so a total alone identifies its
            // cigar in the expected lists.
            c.TOTALSINGLES = i * 5;
            c.RANKING = 50 + i;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);

        // The dossier's columns that matter here: text, two under the header "Wrapper", a number
        // and a date.
        const TableDef& t = Cigar::tableDef();
        model = std::make_unique<BrowseModel>(fileOf<Cigar>());
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Wrapper"), t.fieldIndex("WRAPPERTYPE"), QStringLiteral("s30"), 60);
        model->addColumn(QStringLiteral("Last Smoked"), t.fieldIndex("LASTSMOKED"), QStringLiteral("D2"), 47);
        model->addColumn(QStringLiteral("Total Singles"), t.fieldIndex("TOTALSINGLES"), QStringLiteral("n8"), 52);
        model->addColumn(QStringLiteral("Wrapper"), t.fieldIndex("WRAPPER"), QStringLiteral("s30"), 80);
        model->setOrder(KeyOrder::forKey(t, t.keyIndex("BRANDKEY")));
        // More than the six cigars, so the whole list fits on one screen and the row count can
        // stand for the number of matches.
        model->setVisibleRows(10);
        model->reload();
        bar = std::make_unique<QueryBar>(model.get(), QString());
        // Same order as the model's columns; the field box is expected to list them in this order,
        // after an empty entry.
        bar->setColumns({{QStringLiteral("Brand"), t, "BRAND"},
                         {QStringLiteral("Wrapper"), t, "WRAPPERTYPE"},
                         {QStringLiteral("Last Smoked"), t, "LASTSMOKED"},
                         {QStringLiteral("Total Singles"), t, "TOTALSINGLES"},
                         {QStringLiteral("Wrapper"), t, "WRAPPER"}});
        form = std::make_unique<QueryByExample>(bar.get(), QStringLiteral("TestBrowse"));
        form->show();
        // The tests send keys and check focus, so the window has to be on screen before they
        // start.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // Reverse of the order of creation: the form was given a plain pointer to the bar, and the
        // bar one to the model. All three go before the base class tears down the database.
        form.reset();
        bar.reset();
        model.reset();
        DataTest::TearDown();
    }

    // Picks the field as a user does: into the box, then the arrow keys to the entry.
    void pickField(int row, const QString& label)
    {
        // Home goes to the empty entry at index 0, then one Down for each step: "Brand" at index 1
        // takes one. The asserts here leave only this helper, so a failed pick is reported but the
        // calling test runs on.
        QComboBox* box = form->fieldBox(row);
        box->setFocus(Qt::TabFocusReason);
        const int target = box->findText(label);
        ASSERT_GE(target, 0) << label.toStdString();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < target; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), label);
    }
    QStringList offered(int row) const
    {
        QStringList out;
        for (int i = 0; i < form->operatorBox(row)->count(); ++i)
            out << form->operatorBox(row)->itemText(i);
        return out;
    }
    // Reads each listed record from the file by its rowid, in list order, rather than from the
    // model's cells. A record that cannot be fetched is left out, which makes the result shorter
    // than the list.
    QList<qint64> shownTotals() const
    {
        QList<qint64> out;
        for (int r = 0; r < model->rowCount(); ++r) {
            Cigar c;
            if (fileOf<Cigar>().fetchPosition(model->rowidAt(r), c) == 0)
                out << c.TOTALSINGLES;
        }
        return out;
    }

    std::unique_ptr<BrowseModel> model;
    std::unique_ptr<QueryBar> bar;
    std::unique_ptr<QueryByExample> form;
};

} // namespace

TEST_F(QueryByExampleTest, EachFieldOffersTheOperatorsItsTypeTakes)
{
    // The order counts as well as the content, since string lists are compared entry by entry.
    const QStringList all = {QStringLiteral("CONTAINS"), QStringLiteral("STARTSWITH"), QStringLiteral("ENDSWITH"),
                             QStringLiteral("EQUALS"),   QStringLiteral("WITHOUT"),    QStringLiteral("SOUNDEX"),
                             QStringLiteral("UNDER"),    QStringLiteral("OVER"),       QStringLiteral("RANGE")};
    const QStringList byValue = {QStringLiteral("EQUALS"), QStringLiteral("UNDER"), QStringLiteral("OVER"),
                                 QStringLiteral("RANGE")};
    EXPECT_EQ(offered(0), all);
    EXPECT_EQ(form->operatorBox(0)->currentText(), QStringLiteral("CONTAINS"));
    struct Case
    {
        const char* field;
        QStringList ops;
        // The operator expected to be current once the field has been picked.
        const char* chosen;
    };
    // The cases run in sequence on the same form row, each starting from the operator the last one
    // left. The row starts on CONTAINS, which a number does not take, so the first case moves it
    // to EQUALS.
    const Case cases[] = {
        {"Total Singles", byValue, "EQUALS"},
        {"Last Smoked", byValue, "EQUALS"},
        {"Brand", all, "EQUALS"}, // a text column keeps the operator already chosen
        {"Total Singles", byValue, "EQUALS"},
    };
    for (const Case& c : cases) {
        pickField(0, QString::fromLatin1(c.field));
        EXPECT_EQ(offered(0), c.ops) << c.field;
        EXPECT_EQ(form->operatorBox(0)->currentText(), QString::fromLatin1(c.chosen)) << c.field;
    }
    // A fresh row on a text column keeps CONTAINS.
    pickField(1, QStringLiteral("Brand"));
    EXPECT_EQ(form->operatorBox(1)->currentText(), QStringLiteral("CONTAINS"));

    // What the number column offers is taken: OK filters and closes, with no message.
    form->operatorBox(0)->setFocus(Qt::TabFocusReason);
    // One Down from EQUALS, the first of the four operators offered for a number.
    QTest::keyClick(form->operatorBox(0), Qt::Key_Down); // UNDER
    ASSERT_EQ(form->operatorBox(0)->currentText(), QStringLiteral("UNDER"));
    QTest::keyClicks(form->valueEdit(0), QStringLiteral("12"));
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().isEmpty()) << presenter().lastText().toStdString();
    // Row 1 of the form has Brand picked but no value, and it adds nothing to the query.
    EXPECT_EQ(bar->appliedQuery(), QStringLiteral("\"Total Singles\" UNDER \"12\""));
    QList<qint64> totals = shownTotals();
    std::sort(totals.begin(), totals.end());
    // The comparison is by number: as text, "5" would sort after "12" and be missing.
    EXPECT_EQ(totals, (QList<qint64>{0, 5, 10}));
}

TEST_F(QueryByExampleTest, TwoColumnsUnderOneHeaderAreToldApart)
{
    QStringList labels;
    for (int i = 0; i < form->fieldBox(0)->count(); ++i)
        labels << form->fieldBox(0)->itemText(i);
    // Only the repeated header gets its field name added; headers that occur once stay plain.
    EXPECT_EQ(labels, (QStringList{QString(), QStringLiteral("Brand"), QStringLiteral("Wrapper (CIG:WRAPPERTYPE)"),
                                   QStringLiteral("Last Smoked"), QStringLiteral("Total Singles"),
                                   QStringLiteral("Wrapper (CIG:WRAPPER)")}));

    // Each filters on its own field: the wrapper type Claro, the wrapper leaf from Cameroon.
    pickField(0, QStringLiteral("Wrapper (CIG:WRAPPERTYPE)"));
    QTest::keyClicks(form->valueEdit(0), QStringLiteral("Claro"));
    pickField(1, QStringLiteral("Wrapper (CIG:WRAPPER)"));
    QTest::keyClicks(form->valueEdit(1), QStringLiteral("Cameroon"));
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().isEmpty()) << presenter().lastText().toStdString();
    // The form's rows must both hold: Claro gives totals 5 and 20, Cameroon 5 and 25, so 5 alone
    // remains.
    EXPECT_EQ(shownTotals(), (QList<qint64>{5}));
}

TEST_F(QueryByExampleTest, ARefusedRowIsNamedByItsNumberAndKeepsTheFormOpen)
{
    pickField(0, QStringLiteral("Brand"));
    QTest::keyClicks(form->valueEdit(0), QStringLiteral("Brand"));
    pickField(1, QStringLiteral("Total Singles"));
    QTest::keyClicks(form->valueEdit(1), QStringLiteral("lots"));
    // Drops earlier messages so that the count below covers only this click.
    presenter().clear();
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    ASSERT_EQ(presenter().shown.size(), 1u);
    const QString message = presenter().lastText();
    // Form rows count from 0 in the code but from 1 in the message, so index 1 is "Row 2".
    EXPECT_TRUE(message.startsWith(QStringLiteral("Row 2: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"lots\""))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("position"))) << message.toStdString();
    EXPECT_TRUE(form->isVisible());
    // The valid first row must not be applied on its own. The row count below could not show that,
    // because all six brands contain "Brand".
    EXPECT_TRUE(bar->appliedQuery().isEmpty());
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_TRUE(form->valueEdit(1)->hasFocus());

    // Put right, the same rows are taken.
    QTest::keyClicks(form->valueEdit(1), QStringLiteral("5")); // replaces the selected text
    presenter().clear();
    QTest::mouseClick(form->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().shown.empty()) << presenter().lastText().toStdString();
    // The first row matches every cigar, so the result rests on the second: a total equal to 5.
    EXPECT_EQ(shownTotals(), (QList<qint64>{5}));
}
