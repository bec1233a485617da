// The texts standing on the wood of the dossier, the cigar form, the humidor window and the cigar
// multi-select read: each one's contrast on the wood under it, measured on the window's picture
// the way the screenshots' check measures it, is at least 4.5:1.
#include "HumidorFixture.h"

#include "../../tools/ContrastMeter.h"
#include "../../tools/TextBoxes.h"
#include "dictionary/RelationManager.h"
#include "dossier/BrowseCigars.h"
#include "dossier/CigarMultSelect.h"
#include "dossier/UpdateCigars.h"
#include "humidors/BrowseHumidor.h"

#include <QTabWidget>

using namespace tbx;
using namespace tbx::test;

namespace {

class TextsOnWoodTest : public HumidorTest
{
protected:
    // Every text on the window's wood, with its contrast, on every page of its tabs.
    void expectReadable(ProcedureWindow* w, const char* name, int least = 3)
    {
        QList<QTabWidget*> tabs = w->findChildren<QTabWidget*>();
        const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
        int texts = 0;
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty())
                tabs.first()->setCurrentIndex(page);
            settleEvents();
            QWidget* host = w->host();
            const QImage picture = host->grab().toImage();
            for (const TextBox& t : textsOnPicture(w)) {
                const contrast::Measure m = contrast::measure(picture,
                                                              t.box.translated(-host->mapToGlobal(QPoint(0, 0))));
                ASSERT_TRUE(m.valid) << name << ": " << t.text.toStdString();
                EXPECT_GE(m.contrast, 4.5) << name << " page " << page << ": " << t.text.toStdString();
                ++texts;
            }
        }
        EXPECT_GE(texts, least) << name;
    }
};

TEST_F(TextsOnWoodTest, EveryTextOnTheWoodHasAContrastOfAtLeastFourAndAHalf)
{
    addStandardCigars();
    addHumidor(QStringLiteral("Cabinet"));
    expectReadable(open(new BrowseCigars), "BrowseCigars");
    expectReadable(open(new BrowseHumidor), "BrowseHumidor", 0); // its titles are on the lists' headers
    expectReadable(open(new CigarMultSelect(QStringLiteral("Cabinet")), SelectRecord), "CigarMultSelect");

    for (int t : {int(T_CIGARS), int(T_Brands), int(T_BrandName), int(T_Countries), int(T_Wrappers), int(T_Shape)})
        DataManagers::relations(t).open();
    Cigar cigar;
    ASSERT_EQ(fileOf<Cigar>().first(0, cigar), 0);
    GLO.ShowPriceInfo = 1;
    expectReadable(open(new UpdateCigars(cigar), ChangeRecord), "UpdateCigars");
    for (ProcedureWindow* w : windows)
        if (w)
            w->closeWindow(RequestCancelled);
    settleEvents();
    for (int t : {int(T_CIGARS), int(T_Brands), int(T_BrandName), int(T_Countries), int(T_Wrappers), int(T_Shape)})
        DataManagers::relations(t).close();
}

} // namespace
