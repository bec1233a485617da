// Opens the program's windows one after another on a sample data folder and writes one PNG per
// window: tabacora-screenshots <data folder> <output folder>. Runs the real frame under a real X
// server (scripts/screenshots.sh starts it under Xvfb). Windows registered by the subsystems are
// shot as well, each opened the way the frame opens it, so new windows appear without a change here.
#include "shell/EditOptions.h"
#include "shell/EntrySequence.h"
#include "shell/Main.h"
#include "shell/SubsystemWindows.h"
#include "shell/TBXSplash.h"
#include "runtime/ProcedureWindow.h"
#include "runtime/WindowRegistry.h"
#include "dictionary/Dates.h"
#include "dictionary/Records.h"
#include "dictionary/RelationManager.h"
#include "reference/ReferenceBrowse.h"
#include "runtime/EditInPlace.h"
#include "runtime/HelpWindow.h"
#include "dossier/UpdateCigars.h"
#include "dossier/CigarMultSelect.h"
#include "dossier/BrowseCigars.h"
#include "browsetools/ColumnSorter.h"
#include "humidors/BrowseHumidor.h"
#include "statistics/CollectionStatistics.h"
#include "purchases/BrowsePurchase.h"
#include "purchases/PurchaseLineList.h"
#include "purchases/SelectCigarsForPurchase.h"
#include "purchases/UpdatePurHeader.h"
#include "contacts/BrowseLocations.h"
#include "contacts/UpdateLocations.h"
#include "contacts/ContactTree.h"
#include "contacts/ContactTreeList.h"
#include "contacts/ContactTreeModel.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/CsvImportWindow.h"
#include "runtime/ListExportWindow.h"
#include "dossier/BrowseCigars.h"
#include <QComboBox>
#include <QRadioButton>
#include <QListWidget>
#include <QPushButton>
#include "reportengine/ReportPreview.h"

#include "TextBoxes.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QMessageBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTableView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <memory>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>

using namespace tbx;

namespace {

// The texts on the windows' wood, for the contrast check (tools/ContrastCheck.cpp): one a line,
// "x y width height text" in the picture's pixels; `origin` is the picture's corner on the screen.
void writeTexts(QWidget* root, QPoint origin, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    for (const TextBox& t : textsOnPicture(root)) {
        // The text goes last because it may hold spaces, while the four numbers before it do not.
        // A box at (140, 90) on the screen in a picture whose corner is at (40, 40) is written as
        // 100 50.
        const QRect r = t.box.translated(-origin);
        out << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << ' ' << t.text << '\n';
    }
}

// The shots run as steps on the event loop, each after a pause in which the windows paint.
class Shooter
{
public:
    Shooter(Main& frame, const QString& out) : m_frame(frame), m_out(out) {}

    // Steps added while a step runs come right after it, in the order they were added.
    void then(int pauseMs, std::function<void()> step)
    {
        (m_running ? m_added : m_steps).push_back({pauseMs, std::move(step)});
    }
    // Sets the timer of the first step; the steps themselves run once the event loop does, and
    // each one then leads to the next.
    void run() { next(); }

    // Takes the whole primary screen, for menus and other windows that lie outside the frame's own
    // picture. No text list is written, so the contrast check does not look at these pictures.
    void saveScreen(const QString& name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        save(screen->grabWindow(0).toImage(), name);
    }
    void saveWidget(QWidget* w, const QString& name)
    {
        // A missing window is noted and the run goes on, so one window that did not open does not
        // cost the remaining shots; the exit code tells of it at the end.
        if (!w) {
            std::fprintf(stderr, "no window for %s\n", qPrintable(name));
            m_failed = true;
            return;
        }
        // Through the screen, with its frame, when the window manager draws one; the widget otherwise.
        QScreen* screen = w->screen();
        // The whole window is taken even when w is a widget inside it, and the rectangle includes
        // the window manager's border.
        const QRect r = w->window()->frameGeometry();
        QImage image = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
        QPoint origin = r.topLeft();
        if (image.isNull()) {
            image = w->grab().toImage();
            // The corner has to match the picture: a widget drawn by itself starts at its own top
            // left, not at that of its frame.
            origin = w->mapToGlobal(QPoint(0, 0));
        }
        // Written after the picture and only when that succeeded, so no text list stands without
        // its PNG.
        if (save(image, name))
            writeTexts(w->window(), origin, textsPath(name));
    }
    // A widget drawn by itself (a window's own frame, whatever lies over it on the screen).
    void grabWidget(QWidget* w, const QString& name)
    {
        if (!w) {
            std::fprintf(stderr, "no window for %s\n", qPrintable(name));
            m_failed = true;
            return;
        }
        // Drawn by the widget itself, so the text positions are counted from its own corner on the
        // screen.
        if (save(w->grab().toImage(), name))
            writeTexts(w, w->mapToGlobal(QPoint(0, 0)), textsPath(name));
    }
    // Same folder and base name as the picture, which is how the contrast check pairs the two.
    QString textsPath(const QString& name) const { return QDir(m_out).filePath(name + QStringLiteral(".texts")); }
    bool failed() const { return m_failed; }

private:
    // Both ways of failing, an empty grab and a file that cannot be written, set m_failed and so
    // turn the exit code to 1. The path is printed for a picture that was written.
    bool save(const QImage& image, const QString& name)
    {
        const QString path = QDir(m_out).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            m_failed = true;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    // Takes one step off the queue and waits its pause before running it. An empty queue ends the
    // program's event loop, with 1 if a shot failed.
    void next()
    {
        if (m_steps.empty()) {
            QCoreApplication::exit(m_failed ? 1 : 0);
            return;
        }
        // Moved out before the pop, as the step must outlive its place in the queue until the
        // timer fires.
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        // The pause comes before the step, not after it: it is the time the windows have to react
        // to the step before. The lambda holds this, so the Shooter has to live until the event
        // loop has ended.
        QTimer::singleShot(step.first, [this, fn = std::move(step.second)] {
            m_running = true;
            // The next step is scheduled after this call returns. A step that waited in an event
            // loop of its own would therefore hold up the queue until it came back.
            fn();
            m_running = false;
            // Steps added meanwhile go to the front in their order. With A and B queued, an A that
            // adds X and Y gives X, Y, B.
            m_steps.insert(m_steps.begin(), m_added.begin(), m_added.end());
            m_added.clear();
            next();
        });
    }

    Main& m_frame;
    QString m_out;
    std::deque<std::pair<int, std::function<void()>>> m_steps;
    // Collects what a running step adds, apart from m_steps, so that the additions can be put in
    // front together without reversing their order.
    std::deque<std::pair<int, std::function<void()>>> m_added;
    // True while a step's function runs; then() goes by it to choose between the two queues.
    bool m_running = false;
    bool m_failed = false;
};

// Finds a window by its procedure name among the visible top-level ones, so a hidden or an MDI
// window of the same procedure is not found. Gives null when there is none, which the save
// functions report as a failed shot.
ProcedureWindow* topLevelWindow(const QString& procedure)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProcedureWindow*>(w); p && p->procedure() == procedure && p->isVisible())
            return p;
    return nullptr;
}

// What a shot left on the screen besides the frame (a report's preview, a message) goes before the
// next shot, so it does not cover it.
void closeStrays(Main* frame)
{
    // A module window's report leaves its preview in the frame.
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        if (qobject_cast<ReportPreview*>(sub->widget()))
            sub->close();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == frame || !w->isVisible())
            continue;
        // A message box is answered with Ok instead of being closed, so whoever showed it gets a
        // definite answer.
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->done(QMessageBox::Ok);
        else
            w->close();
    }
}

// Frame-run windows are modal over the frame; the rest open as MDI children.
bool isModal(const QString& procedure)
{
    static const QStringList modal = {QStringLiteral("PrintDossierSummary"), QStringLiteral("PrintHumidorList"),
                                      QStringLiteral("PrintContacts")};
    return modal.contains(procedure);
}

// A few dozen cigars for the dossier (only where the sample has none): mixed brands, some typed in
// lower case, rankings and dates spread out, so the list shows every column filled.
void addCigarSamples()
{
    // The fields step through their lists at different strides, so neighbouring cigars differ in
    // more than one column: the names go 0, 5, 4, 3, 2, 1 while the brands go 0 to 9.
    FileManager& file = fileOf<Cigar>();
    file.open();
    if (file.countRecords() == 0) {
        const char* const brands[] = {"Arturo Fuente", "Cohiba",          "Davidoff", "Montecristo", "Padron",
                                      "Partagas",      "Romeo y Julieta", "padron",   "Oliva",       "My Father"};
        const char* const names[] = {"Churchill", "Esplendido", "Lancero", "Opus X", "Robusto Especial", "Siglo VI"};
        const char* const countries[] = {"Cuba", "Dominican Republic", "Honduras", "Mexico", "Nicaragua"};
        const char* const shapes[] = {"Robusto", "Churchill", "Corona", "Torpedo", "Panetela", "Lonsdale"};
        const char* const wrappers[] = {"Claro", "Colorado", "Connecticut Shade", "Maduro", "Oscuro"};
        // One transaction for the whole batch instead of one for each cigar. When a record cannot
        // be primed the loop ends and the cigars made so far are still committed.
        db().begin({&Cigar::tableDef()});
        for (int i = 0; i < 36; ++i) {
            Cigar c;
            if (file.primeRecord(c) != 0)
                break;
            c.BRAND = QString::fromLatin1(brands[i % 10]);
            c.NAME = QString::fromLatin1(names[(i * 5) % 6]);
            c.WRAPPERTYPE = QString::fromLatin1(wrappers[(i * 3) % 5]);
            c.ORIGIN = QString::fromLatin1(countries[(i * 7) % 5]);
            c.SIZE_SHAPE = QString::fromLatin1(shapes[i % 6]);
            // Stays within 72 to 98: cigar 5 gets 72 + 55 % 27 = 73.
            c.RANKING = 72 + (i * 11) % 27;
            c.GAUGE = qint16(38 + (i * 3) % 16);
            c.LENGTH = 4.5 + (i % 9) * 0.5;
            // Every fourth cigar has no date, the others go back nine days for each number: cigar
            // 5 was last smoked 45 days ago.
            c.LASTSMOKED = i % 4 ? Clock::today() - i * 9 : 0;
            c.TOTALSINGLES = (i * 7) % 13;
            c.TOTALBOXES = i % 3;
            c.FILLER1 = QString::fromLatin1(countries[i % 5]);
            c.FILLER2 = QString::fromLatin1(countries[(i + 2) % 5]);
            c.BINDER = QString::fromLatin1(countries[(i + 1) % 5]);
            c.WRAPPER = QString::fromLatin1(countries[(i + 3) % 5]);
            file.update(c);
        }
        db().commit();
    }
    file.close();
}

// The reference lists with a few entries each (only where the sample has none), and one more shot
// of the brands list with a new row being typed in place.
void addReferenceSamples()
{
    const std::vector<std::pair<const TableDef*, QStringList>> samples = {
        {&Brand::tableDef(),
         {"Arturo Fuente", "Cohiba", "Davidoff", "Montecristo", "Padron", "Partagas", "Romeo y Julieta"}},
        {&BrandName::tableDef(), {"Churchill", "Esplendido", "Lancero", "Opus X", "Robusto Especial", "Siglo VI"}},
        {&Country::tableDef(), {"Cuba", "Dominican Republic", "Honduras", "Mexico", "Nicaragua"}},
        {&Shape::tableDef(), {"Robusto", "Churchill", "Corona", "Torpedo", "Panetela", "Lonsdale"}},
        {&Wrapper::tableDef(), {"Claro", "Colorado", "Connecticut Shade", "Maduro", "Oscuro"}},
    };
    // Works on the table definitions alone, without the record types: create() makes the right
    // record and the entry goes into its first field. A table added to the list must therefore
    // have its text in field 0.
    for (const auto& [table, entries] : samples) {
        FileManager& file = DataManagers::file(table->id);
        file.open();
        if (file.countRecords() == 0)
            for (const QString& e : entries) {
                std::unique_ptr<Record> r = table->create();
                table->fields[0].set(*r, e);
                file.insert(*r);
            }
        file.close();
    }
}

void shootReferenceEditing(Shooter& shots, Main& frame)
{
    // The steps run long after this function has returned, so they share the window through a
    // holder on the heap. The QPointer in it turns null when the window is deleted, which is why
    // each step tests it again.
    auto opened = std::make_shared<QPointer<ProcedureWindow>>();
    shots.then(300,
               [&frame, opened] { *opened = frame.startWindow(QStringLiteral("BrowseBrands"), Main::Mode::Module); });
    shots.then(600, [opened] {
        if (auto* w = qobject_cast<ReferenceBrowse*>(opened->data())) {
            // Starts a new row in the list and types into the editor of its first column, without
            // ending the edit, so the picture shows the row half entered.
            w->editInPlace()->insertRow();
            if (auto* e = qobject_cast<QLineEdit*>(w->editInPlace()->editor(0)))
                e->setText(QStringLiteral("Bolivar"));
        }
    });
    shots.then(600, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("window-BrowseBrands-inserting")); });
    shots.then(0, [opened] {
        if (auto* w = qobject_cast<ReferenceBrowse*>(opened->data())) {
            // The edit is dropped before the window closes, so the typed brand is not stored.
            w->editInPlace()->end(EditAction::Discard);
            w->closeWindow();
        }
    });
}

// Shops with purchases for the purchase report (only where the sample has none): one shop without
// purchases, runs of equal dates, a line with zero prices, a wide line.
void addPurchaseSamples()
{
    FileManager& shops = fileOf<Location>();
    FileManager& headers = fileOf<PurchaseHeader>();
    FileManager& lines = fileOf<PurchaseLine>();
    FileManager& cigars = fileOf<Cigar>();
    // The counterpart at the end closes them in the opposite order.
    for (FileManager* f : {&shops, &headers, &lines, &cigars})
        f->open();
    if (shops.countRecords() == 0) {
        const struct
        {
            const char *code, *name, *contact, *city, *st, *phone, *internet;
            int purchases;
        } samples[] = {
            {"CASA", "Casa de Montecristo", "Luis Ortega", "Miami", "FL", "(305) 555-0142", "www.casa.example", 3},
            {"SMOKE", "The Smoke Shop", "Ann Bell", "Austin", "TX", "(512) 555-0190", "", 2},
            {"EMPTY", "Corner Humidor Lounge", "", "Denver", "CO", "(303) 555-0111", "", 0},
            {"HAVN", "Havana Leaf Emporium", "Rosa Diaz", "Tampa", "FL", "(813) 555-0177", "www.havanaleaf.example", 2},
        };
        // One cursor over the cigars serves the purchases of all shops, so successive lines take
        // successive cigars. Once rc is no longer 0 the remaining purchases are still made, but
        // without lines.
        Cigar c;
        int rc = cigars.first(0, c);
        // Counts the lines over all shops, not within one purchase; quantities, prices and street
        // numbers are derived from it.
        int n = 0;
        for (const auto& sample : samples) {
            Location loc;
            loc.CODE = QString::fromLatin1(sample.code);
            loc.NAME = QString::fromLatin1(sample.name);
            loc.CONTACT = QString::fromLatin1(sample.contact);
            loc.CITY = QString::fromLatin1(sample.city);
            loc.ST = QString::fromLatin1(sample.st);
            loc.PHONE = QString::fromLatin1(sample.phone);
            loc.INTERNET = QString::fromLatin1(sample.internet);
            loc.ADDRESS1 = QStringLiteral("%1 Ocean Drive").arg(100 + n);
            loc.ZIP = QStringLiteral("33139");
            loc.HOURS = QStringLiteral("Mon-Sat 10-8");
            shops.insert(loc);
            for (int p = 0; p < sample.purchases; ++p) {
                PurchaseHeader pur;
                pur.LOCATION = loc.CODE;
                // The division makes the run of equal dates: purchases 0, 1 and 2 of a shop fall
                // in October, September and September.
                pur.PURCHASDATE = dayNumber(QDate(2025, 10 - (p + 1) / 2, 12));
                headers.insert(pur);
                for (int i = 0; i < 3 && rc == 0; ++i, ++n) {
                    PurchaseLine line;
                    // The purchase's key is read from the header after its insert, so the header
                    // has to be stored before its lines.
                    line.UPI = pur.UPI;
                    line.LOCATION = loc.CODE;
                    line.UCI = c.UCI;
                    line.QTYSINGLES = n % 4 == 3 ? 0 : 1 + n % 6;
                    line.QTYBOXES = n % 3;
                    line.PRICESINGLE = n % 4 == 3 ? 0 : 8.5 + n;
                    line.PRICEBOX = n % 3 ? 180 + 20 * n : 0;
                    lines.insert(line);
                    rc = cigars.next(0, c);
                }
            }
        }
    }
    for (FileManager* f : {&cigars, &lines, &headers, &shops})
        f->close();
}

// The cigar form on a sample cigar, one shot per tab (prices shown).
void shootCigarForm(Shooter& shots, Main& frame, const QString& out)
{
    // The record lives in a shared holder because the form is given a reference to it and stays
    // open over many steps.
    auto cigar = std::make_shared<Cigar>();
    auto form = std::make_shared<QPointer<UpdateCigars>>();
    shots.then(300, [&frame, cigar, form] {
        FileManager& file = fileOf<Cigar>();
        file.open();
        // Takes the first stored cigar if there is one. Otherwise it makes and stores one with
        // every tab's fields filled, so the form has something to change.
        if (file.first(0, *cigar) != 0) {
            file.primeRecord(*cigar);
            cigar->BRAND = QStringLiteral("Padron");
            cigar->NAME = QStringLiteral("Anniversary");
            cigar->WRAPPERTYPE = QStringLiteral("Maduro");
            cigar->ORIGIN = QStringLiteral("Nicaragua");
            cigar->SIZE_SHAPE = QStringLiteral("Robusto");
            cigar->GAUGE = 50;
            cigar->LENGTH = 5.0;
            cigar->PRICEEACH = 14.5;
            cigar->PRICEBOX = 320;
            cigar->LASTSMOKED = Clock::today();
            cigar->FILLER1 = cigar->BINDER = cigar->WRAPPER = QStringLiteral("Nicaragua");
            cigar->FLAVORS = QStringLiteral("Cocoa, espresso, cedar");
            cigar->BURN = QStringLiteral("Even, firm grey ash");
            cigar->NOTES = QStringLiteral("Box-pressed; best after a year in the humidor.");
            cigar->RANKING = 93;
            cigar->GAUGESTRENGTH = cigar->GAUGECONSTRUCTION = cigar->GAUGEFLAVOR = cigar->GAUGEBURN = 90;
            cigar->GAUGEAROMA = cigar->GAUGEAFTERTASTE = cigar->GAUGEFINISH = 88;
            file.insert(*cigar);
        }
        file.close();
        // Set before the form is created, so the form opens with the prices shown.
        GLO.ShowPriceInfo = 1;
        // The holder is filled only after the form has opened, so the later steps need no other
        // test than whether it is null.
        auto* w = new UpdateCigars(*cigar);
        if (w->openInArea(frame.mdiArea(), ChangeRecord))
            *form = w;
    });
    // The tab is switched in one step and shot in the next, which leaves it time to paint. Tab 0
    // goes into the picture named tab1.
    for (int tab = 0; tab < 4; ++tab) {
        shots.then(500, [form, tab] {
            if (!*form) {
                std::fprintf(stderr, "UpdateCigars did not open\n");
                return;
            }
            (*form)->sheet()->setCurrentIndex(tab);
        });
        // The form's own frame: a window left over by an earlier shot may sit on top of it.
        shots.then(400, [&shots, form, tab] {
            if (*form)
                shots.grabWidget((*form)->host(), QStringLiteral("window-UpdateCigars-tab%1").arg(tab + 1));
        });
    }
    // Closes as cancelled, since the form was opened for a change and nothing was meant to be
    // stored.
    shots.then(0, [form] {
        if (*form)
            (*form)->closeWindow(RequestCancelled);
    });
}

// A resizable window at its minimum size, enlarged and maximised, each shot with the frame around
// it when it is an MDI child: name-minimum, name-enlarged, name-maximised. `host` gives the widget
// that carries the window's place (its MDI frame, or the window itself).
void shootSizes(Shooter& shots, Main& frame, std::function<QWidget*()> host, const QString& name)
{
    // Asks for the widget anew at each shot, as the window may have gone since the last one. An
    // MDI child is shot by way of the frame's window, a window of its own directly.
    auto shoot = [&shots, &frame, host, name](const char* size) {
        QWidget* h = host();
        if (!h)
            return;
        const QString shot = name + QLatin1Char('-') + QLatin1String(size);
        shots.grabWidget(h->isWindow() ? h : frame.window(), shot);
    };
    shots.then(0, [host] {
        if (QWidget* h = host()) {
            // Back to normal first, as a maximised window would not keep the size set below.
            h->showNormal();
            h->move(h->isWindow() ? QPoint(40, 40) : QPoint(0, 0));
            // The larger of the layout's minimum and the explicitly set one, width and height
            // taken separately.
            h->resize(h->minimumSizeHint().expandedTo(h->minimumSize()));
        }
    });
    shots.then(500, [shoot] { shoot("minimum"); });
    shots.then(0, [&frame, host] {
        if (QWidget* h = host()) {
            // An MDI child has the frame's MDI area to grow in, a window of its own a fixed room.
            const QSize room = h->isWindow() ? QSize(1200, 720) : frame.mdiArea()->viewport()->size();
            // Grows by 1.4 but stays 10 pixels short of the room, and does not shrink below its
            // present size. In a room of 1200 x 720 a window of 600 x 400 becomes 840 x 560, one
            // of 1000 x 600 becomes 1190 x 710.
            h->resize((h->size() * 1.4).boundedTo(room - QSize(10, 10)).expandedTo(h->size()));
        }
    });
    shots.then(500, [shoot] { shoot("enlarged"); });
    shots.then(0, [host] {
        // With no window manager to do it, a window of its own takes the screen by hand.
        if (QWidget* h = host()) {
            if (h->isWindow() && h->screen())
                h->setGeometry(h->screen()->availableGeometry());
            else
                h->showMaximized();
        }
    });
    shots.then(600, [shoot] { shoot("maximised"); });
    // Leaves the window unmaximised for whatever is shot after it.
    shots.then(0, [host] {
        if (QWidget* h = host())
            h->showNormal();
    });
}

// The help window on the dossier's page, at its sizes.
void shootHelp(Shooter& shots, Main& frame)
{
    // The window is looked up through instance() at every step instead of being kept, since it may
    // not exist or may have been closed.
    shots.then(300, [] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(QStringLiteral("~BrowseCigars"));
    });
    // Without a help window this is where the run is marked as failed; the steps around it just do
    // nothing.
    shots.then(700, [&shots] { shots.grabWidget(HelpWindow::instance(), QStringLiteral("window-HelpWindow")); });
    shootSizes(
        shots, frame, []() -> QWidget* { return HelpWindow::instance(); }, QStringLiteral("window-HelpWindow"));
    shots.then(0, [] {
        if (HelpWindow* w = HelpWindow::instance())
            w->close();
    });
}

// Three humidors, two of them holding some of the sample cigars, with a negative quantity among
// them (only where the sample has no humidor).
void addHumidorSamples()
{
    FileManager& humidors = fileOf<Humidor>();
    FileManager& lines = fileOf<HumidorLine>();
    FileManager& cigars = fileOf<Cigar>();
    humidors.open();
    lines.open();
    cigars.open();
    if (humidors.countRecords() == 0) {
        for (const char* reference : {"Cabinet (Spanish cedar)", "Travel case", "Walk-in, office"}) {
            Humidor h;
            h.REFERENCE = QString::fromLatin1(reference);
            humidors.insert(h);
        }
        Cigar c;
        int i = 0;
        // Takes at most the first nine cigars: numbers 0 to 5 go to the cabinet and 6 to 8 to the
        // travel case, while the third humidor stays empty. With fewer cigars there are simply
        // fewer lines.
        for (int rc = cigars.first(0, c); rc == 0 && i < 9; rc = cigars.next(0, c), ++i) {
            HumidorLine l;
            // The lines find their humidor by this text, so it must be spelled exactly as in the
            // list of references above.
            l.HUMIDORREF = QString::fromLatin1(i < 6 ? "Cabinet (Spanish cedar)" : "Travel case");
            l.UCI = c.UCI;
            // Cigar 2 is the negative one, with -2 singles beside 2 boxes. The others follow the
            // pattern: cigar 1 gets 7 singles, cigar 3 gets 21 % 13 = 8.
            l.QTYSINGLES = i == 2 ? -2 : (i * 7) % 13;
            l.QTYBOXES = i % 3;
            lines.insert(l);
        }
    }
    cigars.close();
    lines.close();
    humidors.close();
}

// The humidor window editing a quantity in place, then the cigar multi-select it runs, with marks.
void shootHumidors(Shooter& shots, Main& frame, const QString& out)
{
    // The windows' own frames: a window left over by an earlier shot may sit on top of them.
    auto grab = [&shots](ProcedureWindow* w, const char* name) {
        // A missing window is passed on as null on purpose, so that grabWidget reports it and
        // marks the run as failed.
        shots.grabWidget(w ? w->host() : nullptr, QString::fromLatin1(name));
    };
    auto opened = std::make_shared<QPointer<BrowseHumidor>>();
    shots.then(300, [&frame, opened] {
        *opened = qobject_cast<BrowseHumidor*>(frame.startWindow(QStringLiteral("BrowseHumidor"), Main::Mode::Module));
    });
    shots.then(600, [opened] {
        if (BrowseHumidor* w = *opened) {
            w->contentsModel()->setCurrentRow(1);
            // Opens the row's editors in place; the spin box for the singles can be fetched only
            // after that.
            w->contentsEdit()->changeRow(BrowseHumidor::ColSingles);
            if (auto* e = qobject_cast<QSpinBox*>(w->contentsEdit()->editor(BrowseHumidor::ColSingles)))
                e->setValue(24);
        }
    });
    shots.then(600, [grab, opened] { grab(*opened, "window-BrowseHumidor-editing"); });
    shots.then(0, [opened] {
        if (BrowseHumidor* w = *opened) {
            // The open edit is discarded first, so the 24 is not stored, and then the cigar
            // selection is opened as a child of the humidor window.
            w->contentsEdit()->end(EditAction::Discard);
            w->selectContents();
        }
    });
    shots.then(800, [opened] {
        if (BrowseHumidor* w = *opened; w && !w->openChildren().isEmpty())
            if (auto* s = qobject_cast<CigarMultSelect*>(w->openChildren().first())) {
                QTableView* table = s->list()->table();
                table->setFocus();
                for (int i = 0; i < 3; ++i) {
                    // The key goes directly to the table, so it arrives whichever window is
                    // active. sendEvent delivers it before returning, which is why the event may
                    // live on the stack.
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QApplication::sendEvent(table, &down);
                }
            }
    });
    shots.then(600, [grab, opened] {
        BrowseHumidor* w = *opened;
        grab(w && !w->openChildren().isEmpty() ? w->openChildren().first() : nullptr, "window-CigarMultSelect");
    });
    shootSizes(
        shots, frame,
        [opened]() -> QWidget* {
            // The selection is found through its parent's list of open children, and null stands
            // for a selection that has closed or did not open.
            BrowseHumidor* w = *opened;
            return w && !w->openChildren().isEmpty() ? w->openChildren().first()->host() : nullptr;
        },
        QStringLiteral("window-CigarMultSelect"));
    shots.then(0, [opened] {
        if (BrowseHumidor* w = *opened) {
            // The selection is closed in a step before the humidor window, so the parent has no
            // open child when its turn comes.
            for (ProcedureWindow* s : w->openChildren())
                s->closeWindow(RequestCancelled);
        }
    });
    shots.then(300, [opened] {
        if (*opened)
            (*opened)->closeWindow();
    });
}

// The Dossier Summary's preview in the frame as it first opens (a whole page at the frame's height),
// maximised, and at its smallest.
void shootSummaryPreview(Shooter& shots, Main& frame)
{
    auto opened = std::make_shared<QPointer<ProcedureWindow>>();
    // Looks the preview up in the frame at each use, because it is made by the report and not by
    // the call that starts it.
    const auto preview = [&frame] { return frame.findChild<ReportPreview*>(); };
    shots.then(300, [&frame, opened] {
        *opened = frame.startWindow(QStringLiteral("PrintDossierSummary"), Main::Mode::Modal);
    });
    shots.then(1200, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("preview-summary")); });
    shots.then(0, [preview] {
        // The preview's parent is the MDI frame around it, and that is the widget to maximise or
        // resize.
        if (ReportPreview* p = preview())
            p->parentWidget()->showMaximized();
    });
    shots.then(600, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("preview-summary-maximised")); });
    shots.then(0, [preview] {
        if (ReportPreview* p = preview()) {
            p->parentWidget()->showNormal();
            p->parentWidget()->resize(p->parentWidget()->minimumSizeHint());
        }
    });
    shots.then(600, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("preview-summary-minimum")); });
    // The closing is followed by one more picture, which shows the frame as the preview leaves it.
    shots.then(0, [preview] {
        if (ReportPreview* p = preview())
            p->requestClose();
    });
    shots.then(600, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("preview-summary-closed")); });
}

// The dossier while a column's first click has its index built (as on a large collection): the
// busy note along the list's foot, shot before the build's answer is taken.
void shootSortingNote(Shooter& shots, Main& frame)
{
    auto opened = std::make_shared<QPointer<BrowseCigars>>();
    shots.then(300, [&frame, opened] {
        *opened = qobject_cast<BrowseCigars*>(frame.startWindow(QStringLiteral("BrowseCigars"), Main::Mode::Module));
    });
    shots.then(800, [&shots, &frame, opened] {
        BrowseCigars* w = *opened;
        if (!w)
            return;
        // The limit is set to 0 rows so that the few sample cigars are enough for the background
        // build and its note.
        w->tools()->setBackgroundIndexRows(0);
        // Total Singles has no key: a new index is built for it (dropped first, should it exist).
        const std::vector<KeyOrder::Term> terms{{Cigar::tableDef().fieldIndex(QStringLiteral("TOTALSINGLES")), false}};
        // Describes the same order as the sort below, so the index dropped here is the one that
        // sort needs. Left over from an earlier run, it would spare the build and there would be
        // no note to shoot.
        const FileManager::DynamicIndex index = fileOf<Cigar>().dynamicIndex(terms);
        if (index.exists)
            db().exec(QStringLiteral("DROP INDEX \"%1\".\"%2\"").arg(db().schemaOf(Cigar::tableDef()), index.name));
        w->tools()->sortBy(9, false);
        // Pending events are delivered and the window is painted within this step, since the
        // picture is taken right away. Waiting for a later step would let the event loop take the
        // finished build and remove the note.
        QApplication::sendPostedEvents();
        w->repaint();
        shots.saveWidget(&frame, QStringLiteral("window-BrowseCigars-sorting"));
    });
    shots.then(800, [opened] {
        if (*opened)
            (*opened)->closeWindow();
    });
}

// Shops with purchases of the sample cigars (only where the sample has no location): one shop
// without purchases, a purchase without lines, a box price too wide for its column and a line
// whose cigar is no longer in the dossier.
void addContactSamples()
{
    FileManager& locations = fileOf<Location>();
    FileManager& purchases = fileOf<PurchaseHeader>();
    FileManager& lines = fileOf<PurchaseLine>();
    FileManager& cigars = fileOf<Cigar>();
    for (FileManager* f : {&locations, &purchases, &lines, &cigars})
        f->open();
    // Decides by the locations alone, so purchases are added only together with the shops made
    // here.
    if (locations.countRecords() == 0) {
        const char* shops[][2] = {{"CASA", "Casa de Montecristo"},
                                  {"CIGI", "Cigar International"},
                                  {"HOME", "Gifts from friends"},
                                  {"NEW", "Tobacconist around the corner"},
                                  {"SMOKE", "Smoke Inn Cigars"}};
        for (const auto& shop : shops) {
            Location l;
            l.CODE = QString::fromLatin1(shop[0]);
            l.NAME = QString::fromLatin1(shop[1]);
            locations.insert(l);
        }
        // Up to twelve cigar keys, as many as the purchases below have lines in total (3 + 2 + 1 +
        // 4 + 0 + 2).
        std::vector<qint32> ucis;
        Cigar c;
        for (int rc = cigars.first(0, c); rc == 0 && ucis.size() < 12; rc = cigars.next(0, c))
            ucis.push_back(c.UCI);
        struct Buy
        {
            const char* shop;
            QDate date;
            int lines;
        };
        const Buy buys[] = {{"CASA", QDate(2026, 11, 28), 3}, {"CASA", QDate(2026, 6, 5), 2},
                            {"CASA", QDate(2025, 12, 24), 1}, {"CIGI", QDate(2026, 9, 14), 4},
                            {"HOME", QDate(2026, 3, 1), 0},   {"SMOKE", QDate(2026, 10, 2), 2}};
        int n = 0;
        for (const Buy& b : buys) {
            PurchaseHeader p;
            p.LOCATION = QString::fromLatin1(b.shop);
            p.PURCHASDATE = dayNumber(b.date);
            purchases.insert(p);
            for (int i = 0; i < b.lines; ++i, ++n) {
                PurchaseLine l;
                l.UPI = p.UPI;
                l.LOCATION = p.LOCATION;
                l.UCI = n == 7 ? 999999 : ucis.empty() ? 0 : ucis[size_t(n) % ucis.size()];
                l.QTYSINGLES = (n * 5) % 11;
                l.PRICESINGLE = l.QTYSINGLES ? 6.5 + n * 1.25 : 0;
                l.QTYBOXES = n % 3;
                l.PRICEBOX = l.QTYBOXES ? (n == 4 ? 1250.0 : 95.0 + n * 20) : 0;
                lines.insert(l);
            }
        }
    }
    for (FileManager* f : {&cigars, &lines, &purchases, &locations})
        f->close();
}

// The contact tree all expanded at its smallest size, enlarged with one shop closed, and maximised.
void shootContactTree(Shooter& shots, Main& frame)
{
    auto opened = std::make_shared<QPointer<ContactTree>>();
    shots.then(300, [&frame, opened] {
        *opened = qobject_cast<ContactTree*>(frame.startWindow(QStringLiteral("ContactTree"), Main::Mode::Module));
        if (ContactTree* w = *opened) {
            // The size is set in the step that opens the window, so the pause before the picture
            // covers both the layout and the expanding.
            w->subWindow()->resize(w->subWindow()->minimumSizeHint());
            w->expandAll();
            w->tree()->selectRow(4);
        }
    });
    shots.then(700, [&shots, opened] { shots.saveWidget(*opened, QStringLiteral("window-ContactTree-minimum")); });
    shots.then(0, [opened] {
        if (ContactTree* w = *opened) {
            w->subWindow()->resize(930, 560);
            // The last shop closed, and the first purchase of the second shop.
            ContactTreeModel* m = w->model();
            // Goes up from the last row, so the first row found at level 1 belongs to the last
            // shop. LEVEL can carry a sign, so its absolute value is compared.
            for (int r = m->size() - 1; r > 0; --r)
                if (std::abs(m->row(r).LEVEL) == 1) {
                    w->contractRow(r);
                    // Contracting may change the rows, so the search stops here and the next one
                    // starts over with the current size.
                    break;
                }
            int shops = 0;
            for (int r = 1; r < m->size(); ++r) {
                // Counts the shops passed so far; the first row at level 2 after the second shop's
                // row is that shop's first purchase. Row 0 takes no part in either search.
                shops += std::abs(m->row(r).LEVEL) == 1 ? 1 : 0;
                if (shops == 2 && std::abs(m->row(r).LEVEL) == 2) {
                    w->contractRow(r);
                    break;
                }
            }
            w->tree()->selectRow(3);
        }
    });
    shots.then(700, [&shots, opened] { shots.saveWidget(*opened, QStringLiteral("window-ContactTree-enlarged")); });
    shots.then(0, [opened] {
        if (ContactTree* w = *opened) {
            w->subWindow()->showMaximized();
            w->tree()->selectRow(7);
        }
    });
    shots.then(700, [&shots, &frame] { shots.saveWidget(&frame, QStringLiteral("window-ContactTree-maximised")); });
    shots.then(300, [opened] {
        if (*opened) {
            (*opened)->subWindow()->showNormal();
            (*opened)->closeWindow();
        }
    });
}

// The statistics window: every page (its sizes are shot with the other windows), and the window
// opened on a dossier filter.
void shootStatistics(Shooter& shots, Main& frame, const QString& out)
{
    // Draws the window by itself and writes the picture without a list of texts, so the contrast
    // check does not cover these pages.
    auto grab = [out](QWidget* w, const QString& name) {
        const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
        if (w && w->grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    };
    auto opened = std::make_shared<QPointer<CollectionStatistics>>();
    shots.then(300, [&frame, opened] {
        // The sample's cigars get prices, so that the humidors' stock has a value.
        FileManager& file = fileOf<Cigar>();
        file.open();
        Cigar c;
        db().begin({&Cigar::tableDef()});
        for (int rc = file.first(0, c); rc == 0; rc = file.next(0, c))
            if (c.PRICEEACH == 0) {
                // The price depends on the cigar's key and lies between 6 and 18: key 10 gives 6 +
                // 1 x 1.5 = 7.5, and a box is twenty times that, 150. A cigar that has a price
                // already keeps both of its prices.
                c.PRICEEACH = 6 + (c.UCI % 9) * 1.5;
                c.PRICEBOX = c.PRICEEACH * 20;
                file.update(c);
            }
        // Committed before the window opens, so the figures it reads include the new prices.
        db().commit();
        file.close();
        *opened = qobject_cast<CollectionStatistics*>(
            frame.startWindow(QStringLiteral("CollectionStatistics"), Main::Mode::Module));
    });
    // Goes by the number of pages, so a page added to the statistics is shot without a change
    // here. The pictures are numbered from 01, with two digits so that they sort in page order.
    for (int p = 0; p < kStatisticsPageCount; ++p) {
        shots.then(100, [opened, p] {
            if (*opened)
                (*opened)->showPage(StatisticsPage(p));
        });
        shots.then(900, [grab, opened, p] {
            if (*opened)
                grab((*opened)->host(),
                     QStringLiteral("window-CollectionStatistics-page%1").arg(p + 1, 2, 10, QLatin1Char('0')));
        });
    }
    shots.then(0, [opened] {
        if (*opened) {
            (*opened)->subWindow()->showNormal();
            (*opened)->closeWindow();
        }
    });
    auto filtered = std::make_shared<QPointer<CollectionStatistics>>();
    // Created directly instead of through startWindow, since the filter is handed to the
    // constructor: the condition with its bound value, and the text that describes it.
    shots.then(300, [&frame, filtered] {
        auto* w = new CollectionStatistics({QStringLiteral("\"ORIGIN\" = ? COLLATE NOCASE"), {QStringLiteral("Cuba")}},
                                           QStringLiteral("Origin = Cuba"));
        // A window that does not open has no one else to delete it, and the holder then stays
        // null.
        if (w->openInArea(frame.mdiArea()))
            *filtered = w;
        else
            delete w;
    });
    shots.then(900, [grab, filtered] {
        if (*filtered)
            grab((*filtered)->host(), QStringLiteral("window-CollectionStatistics-filtered"));
    });
    shots.then(0, [filtered] {
        if (*filtered)
            (*filtered)->closeWindow();
    });
}

} // namespace

// The export and import windows of the dossier list, at their minimum size, enlarged and maximised;
// the import over a spreadsheet's file in Windows-1252 with a few faults, after its check and after
// the import.
void shootCsvWindows(Shooter& shots, Main& frame)
{
    auto dossier = std::make_shared<QPointer<BrowseCigars>>();
    shots.then(300, [&frame, dossier] {
        *dossier = qobject_cast<BrowseCigars*>(frame.startWindow(QStringLiteral("BrowseCigars"), Main::Mode::Module));
        // The export window is opened by the list itself, and the steps below find it among the
        // frame's children.
        if (*dossier)
            (*dossier)->list()->openExport();
    });
    // Each size is set one step and shot the next, once the window has taken it.
    const auto sizes = [&shots](const QString& name, auto find) {
        // The finder is called again in every step, so a window that has closed in the meantime
        // shows up as null.
        shots.then(600, [find] {
            if (QWidget* w = find())
                w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
        });
        shots.then(500, [&shots, name, find] {
            shots.saveWidget(find(), name + QStringLiteral("-minimum"));
            if (QWidget* w = find())
                w->resize(1000, 720);
        });
        shots.then(500, [&shots, name, find] {
            shots.saveWidget(find(), name + QStringLiteral("-enlarged"));
            if (QWidget* w = find())
                w->showMaximized();
        });
        shots.then(700, [&shots, name, find] {
            shots.saveWidget(find(), name + QStringLiteral("-maximised"));
            if (QWidget* w = find())
                w->showNormal();
        });
    };
    // These find the windows by type in the frame's tree, so the functions that open them need not
    // return them.
    const auto exportWindow = [&frame]() -> QWidget* { return frame.findChild<ListExportWindow*>(); };
    const auto importWindow = [&frame]() -> CsvImportWindow* { return frame.findChild<CsvImportWindow*>(); };
    sizes(QStringLiteral("window-ListExport"), exportWindow);
    shots.then(0, [exportWindow, dossier] {
        if (QWidget* w = exportWindow())
            w->close();
        const QString path = QDir::temp().filePath(QStringLiteral("tabacora-spreadsheet.csv"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            // Accents are single bytes here, not UTF-8, and the file is opened without the text
            // flag so the line ends stay as written. The rows hold a quoted field with a line
            // break, doubled quotes, a ranking of 150 and a date in another form than the others.
            // Each hex escape is followed by a letter that is no hex digit, or it would run on
            // into the word.
            f.write("Brand,Name,Origin,Shape,Ranking,Gauge,Length,Last Smoked,Comments\r\n"
                    "Partag\xE1s,Serie D No. 4,Cuba,Robusto,92,50,4.9,2024-03-02,\"Earthy, cedar;\r\nlong finish\"\r\n"
                    "Vegueros,Entretiempos,Cuba,Corona,85,52,4.3,,\r\n"
                    "Padr\xF3n,1964 Anniversary,Nicaragua,Torpedo,150,52,6.0,,too high\r\n"
                    "Oliva,Serie V,Nicaragua,Torpedo,90,54,6.0,03/12/2024,\r\n"
                    "Cohiba,Siglo VI,Cuba,Churchill,95,52,5.9,2023-11-20,\"A \"\"special\"\" one\"\r\n");
            f.close();
        }
        if (*dossier) {
            (*dossier)->list()->openImport();
            // The file is loaded directly, which spares the run a file dialog.
            if (auto* w = qobject_cast<CsvImportWindow*>((*dossier)->window()->findChild<CsvImportWindow*>()))
                w->loadFile(path);
        }
    });
    sizes(QStringLiteral("window-CsvImport"), importWindow);
    shots.then(0, [importWindow] {
        if (CsvImportWindow* w = importWindow()) {
            w->resize(900, 680);
            // Counting from 0, column 8 of the file is Comments, the one heading here that is not
            // named like its field, so it is mapped to NOTES by hand. The entry is found by the
            // field's index kept as its data.
            if (w->mappingBox(8))
                w->mappingBox(8)->setCurrentIndex(w->mappingBox(8)->findData(Cigar::tableDef().fieldIndex("NOTES")));
            w->acceptedOnlyButton()->setChecked(true);
            // The first click leads to the picture of the values, the second one, a step later, to
            // the picture of the finished import.
            w->importButton()->click();
        }
    });
    shots.then(900, [&shots, importWindow] {
        shots.saveWidget(importWindow(), QStringLiteral("window-CsvImport-values"));
        if (CsvImportWindow* w = importWindow())
            w->importButton()->click();
    });
    shots.then(900, [&shots, importWindow] {
        shots.saveWidget(importWindow(), QStringLiteral("window-CsvImport-done"));
        if (CsvImportWindow* w = importWindow())
            w->close();
    });
    // The dossier is closed before the strays, so whatever its windows leave on the screen goes as
    // well.
    shots.then(0, [&frame, dossier] {
        if (*dossier)
            (*dossier)->closeWindow();
        closeStrays(&frame);
    });
}

// The purchase browse, its form and the cigar selection, each at its smallest, enlarged and maximised.
void shootPurchases(Shooter& shots, Main& frame, const QString& out)
{
    // Draws the widget itself, so a window lying over it does not show; no list of texts goes with
    // these pictures.
    auto grab = [out](QWidget* w, const QString& name) {
        const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
        if (w && w->grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    };
    // Three sizes of one window: its minimum, enlarged, and maximised in the frame (or on the screen).
    auto sizes = [&shots, grab, &frame](std::function<ProcedureWindow*()> window, const QString& name) {
        shots.then(400, [window] {
            if (ProcedureWindow* w = window())
                w->host()->resize(w->host()->minimumSizeHint().expandedTo(w->host()->minimumSize()));
        });
        shots.then(500, [window, grab, name] { grab(window() ? window()->host() : nullptr, name + "-minimum"); });
        shots.then(0, [window] {
            // Half as large again in both directions; 600 x 400 becomes 900 x 600.
            if (ProcedureWindow* w = window())
                w->host()->resize(w->host()->size() * 3 / 2);
        });
        shots.then(500, [window, grab, name] { grab(window() ? window()->host() : nullptr, name + "-enlarged"); });
        shots.then(0, [window] {
            if (ProcedureWindow* w = window())
                w->host()->showMaximized();
        });
        shots.then(600, [window, grab, name, &frame] {
            ProcedureWindow* w = window();
            // An MDI child fills the frame when maximised, so the frame is shot. A window of its
            // own is shot through its host.
            grab(w && w->subWindow() ? static_cast<QWidget*>(&frame) : (w ? w->host() : nullptr), name + "-maximised");
        });
        shots.then(0, [window] {
            if (ProcedureWindow* w = window())
                w->host()->showNormal();
        });
    };
    auto browse = std::make_shared<QPointer<BrowsePurchase>>();
    // Follows the first open child from window to window: depth 0 is the browse, 1 the purchase
    // form, 2 the cigar selection opened from the form. A missing link gives null instead of the
    // window above it.
    auto child = [browse](int depth) -> ProcedureWindow* {
        ProcedureWindow* w = *browse;
        for (int i = 0; i < depth && w; ++i)
            w = w->openChildren().isEmpty() ? nullptr : w->openChildren().first();
        return w;
    };
    shots.then(300, [&frame, browse] {
        *browse = qobject_cast<BrowsePurchase*>(
            frame.startWindow(QStringLiteral("BrowsePurchase"), Main::Mode::Module));
        // A shop with purchases and lines (the first in code order may have none).
        if (BrowsePurchase* w = *browse)
            w->chooseLocation(QStringLiteral("CASA"));
    });
    sizes([child] { return child(0); }, QStringLiteral("window-BrowsePurchase"));
    shots.then(300, [browse] {
        if (BrowsePurchase* w = *browse) {
            // The current line is set before the edit starts, so the editor opens on that line.
            w->lines()->model()->setCurrentRow(1);
            w->lines()->changeLine(PurchaseLineList::ColPriceSingle);
        }
    });
    shots.then(500, [grab, browse] { grab(*browse ? (*browse)->host() : nullptr, "window-BrowsePurchase-editing"); });
    shots.then(0, [browse] {
        if (BrowsePurchase* w = *browse) {
            // The price edit is discarded, so nothing is stored, before the purchase form opens
            // over the browse.
            w->lines()->edit()->end(EditAction::Discard);
            w->changePurchase();
        }
    });
    sizes([child] { return child(1); }, QStringLiteral("window-UpdatePurHeader"));
    shots.then(300, [child] {
        // Opens the cigar selection as a child of the form, where child(2) finds it in the next
        // step.
        if (auto* form = qobject_cast<UpdatePurHeader*>(child(1)))
            form->addToPurchase();
    });
    shots.then(800, [child] {
        if (auto* s = qobject_cast<SelectCigarsForPurchase*>(child(2))) {
            QTableView* table = s->list()->table();
            table->setFocus();
            for (int i = 0; i < 2; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(table, &down);
            }
        }
    });
    sizes([child] { return child(2); }, QStringLiteral("window-SelectCigarsForPurchase"));
    // The three windows are closed from the inside out, a step apart, so that none is closed while
    // its child is still open. The selection and the form are cancelled.
    shots.then(0, [child] {
        if (ProcedureWindow* s = child(2))
            s->closeWindow(RequestCancelled);
    });
    shots.then(300, [child] {
        if (ProcedureWindow* f = child(1))
            f->closeWindow(RequestCancelled);
    });
    shots.then(300, [browse] {
        if (*browse)
            (*browse)->closeWindow();
    });
}

// A dozen more shops and contacts beside those of the purchase samples (a code already there is
// left as it is), with long names and addresses among them so the two-line rows show what they cut.
void addLocationSamples()
{
    FileManager& file = fileOf<Location>();
    file.open();
    {
        const struct
        {
            const char *code, *name, *contact, *address1, *address2, *city, *st, *zip, *country, *phone, *internet;
        } rows[] = {
            {"CASA", "Casa de Montecristo", "Luis Ortega", "1200 Brickell Ave", "Suite 4", "Miami", "FL", "33131",
             "USA", "(305) 555-0142", "www.casademontecristo.example"},
            {"SMOKE", "The Smoke Shop on Fifth Avenue and Main", "Ann Lee", "500 Fifth Ave", "", "New York", "NY",
             "10110", "USA", "(212) 555-0199", "smokeshop.example/fifth-avenue/stores/new-york"},
            {"HAVN", "La Casa del Habano", "Yolanda Pérez", "Calle 5ta y 16", "Miramar", "Havana", "", "11300", "Cuba",
             "", "www.lacasadelhabano.example"},
            {"TAMPA", "Ybor City Cigar Factory", "Carlos Ruiz", "1901 N 13th St", "", "Tampa", "FL", "33605", "USA",
             "(813) 555-0111", ""},
            {"DAVI", "Davidoff of Geneva", "Marc Weber", "Rue de Rive 2", "", "Geneva", "", "1204", "Switzerland", "",
             "www.davidoff.example"},
            {"JJFOX", "James J. Fox", "Robert Emery", "19 St James's St", "", "London", "", "SW1A 1ES", "UK", "",
             "www.jjfox.example"},
            {"AUSTN", "Austin Tobacco Shop", "Bo Diaz", "601 Congress Ave", "Unit 2", "Austin", "TX", "78701", "USA",
             "(512) 555-0123", ""},
            {"BOSTN", "Boston Cigar Box", "Jill Moore", "22 Tremont St", "", "Boston", "MA", "02108", "USA",
             "(617) 555-0177", "cigarbox.example"},
            {"CHI", "Chicago Pipe & Cigar", "Wes Park", "700 N Michigan Ave", "", "Chicago", "IL", "60611", "USA",
             "(312) 555-0160", ""},
            {"ONLN", "Online Humidor Direct", "Order desk", "PO Box 42", "", "Denver", "CO", "80202", "USA",
             "(720) 555-0100", "www.humidordirect.example/orders"},
            {"E", "Estelí Factory Outlet", "Nestor", "Carretera Panamericana km 145", "", "Estelí", "", "", "Nicaragua",
             "", ""},
            {"UNCLE", "Uncle Joe", "Joe", "", "", "", "", "", "", "", ""},
        };
        // All rows go in one transaction. It is not tied to an empty table, so it adds to the
        // shops of the earlier samples.
        db().begin({&Location::tableDef()});
        for (const auto& r : rows) {
            Location l;
            // Read as UTF-8 because some names hold accented letters, unlike the plain texts of
            // the other samples.
            l.CODE = QString::fromUtf8(r.code);
            l.NAME = QString::fromUtf8(r.name);
            l.CONTACT = QString::fromUtf8(r.contact);
            l.ADDRESS1 = QString::fromUtf8(r.address1);
            l.ADDRESS2 = QString::fromUtf8(r.address2);
            l.CITY = QString::fromUtf8(r.city);
            l.ST = QString::fromUtf8(r.st);
            l.ZIP = QString::fromUtf8(r.zip);
            l.COUNTRY = QString::fromUtf8(r.country);
            l.PHONE = QString::fromUtf8(r.phone);
            l.INTERNET = QString::fromUtf8(r.internet);
            l.HOURS = QStringLiteral("Mon-Sat 10-7");
            l.NOTES = QStringLiteral("Good walk-in humidor; ask for the aged stock.");
            // CASA, SMOKE and HAVN may be there already from the purchase samples, so an insert
            // that is refused must not end the run.
            file.tryInsert(l);
        }
        db().commit();
    }
    file.close();
}

// The locations browse and the location form, each at its minimum size, enlarged and maximised.
void shootLocations(Shooter& shots, Main& frame, const QString& out)
{
    // Works from the procedure window and draws its host, which is the widget that carries the
    // window's place in the frame.
    auto grab = [out](ProcedureWindow* w, const QString& name) {
        const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
        if (w && w->host()->grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    };
    auto browse = std::make_shared<QPointer<BrowseLocations>>();
    // The form is the browse's first open child, so it is null until runForm has opened it and
    // again after it has closed.
    auto form = [browse]() -> ProcedureWindow* {
        BrowseLocations* w = *browse;
        return w && !w->openChildren().isEmpty() ? w->openChildren().first() : nullptr;
    };
    // The window at a size, then its shot.
    auto sized = [&shots, &frame, grab](std::function<ProcedureWindow*()> window, const QString& name) {
        shots.then(500, [grab, window, name] { grab(window(), name + QStringLiteral("-minimum")); });
        shots.then(0, [window] {
            // Only an MDI child is resized here, as the sizes are set on its frame in the MDI
            // area.
            if (ProcedureWindow* w = window(); w && w->subWindow())
                w->subWindow()->resize(w->subWindow()->size() * 3 / 2);
        });
        shots.then(500, [grab, window, name] { grab(window(), name + QStringLiteral("-enlarged")); });
        shots.then(0, [window] {
            if (ProcedureWindow* w = window(); w && w->subWindow())
                w->subWindow()->showMaximized();
        });
        // Taken through the frame, so the maximised pictures do get a list of texts, unlike those
        // drawn by the helper above.
        shots.then(600, [&shots, &frame, name] { shots.saveWidget(&frame, name + QStringLiteral("-maximised")); });
        shots.then(0, [window] {
            if (ProcedureWindow* w = window(); w && w->subWindow())
                w->subWindow()->showNormal();
        });
    };
    shots.then(300, [&frame, browse] {
        *browse = qobject_cast<BrowseLocations*>(
            frame.startWindow(QStringLiteral("BrowseLocations"), Main::Mode::Module));
        // Sorted by City, so the sort colour stands beside the blue names.
        if (BrowseLocations* w = *browse)
            w->tools()->sortBy(BrowseLocations::ColCity, false);
    });
    sized([browse]() -> ProcedureWindow* { return *browse; }, QStringLiteral("window-BrowseLocations"));
    shots.then(300, [browse] {
        if (BrowseLocations* w = *browse) {
            // The second row is made current first, since the form opens on the current row.
            w->model()->setCurrentRow(1);
            w->runForm(ChangeRecord);
        }
    });
    sized(form, QStringLiteral("window-UpdateLocations"));
    // The second tab is chosen after the three sizes, so those show the first one.
    shots.then(0, [form] {
        if (auto* f = qobject_cast<UpdateLocations*>(form()))
            f->sheet()->setCurrentIndex(1);
    });
    shots.then(500, [grab, form] { grab(form(), QStringLiteral("window-UpdateLocations-notes")); });
    // Cancelled before the browse is closed, so the change is dropped and the browse has no open
    // child left.
    shots.then(0, [form] {
        if (ProcedureWindow* f = form())
            f->closeWindow(RequestCancelled);
    });
    shots.then(300, [browse] {
        if (*browse)
            (*browse)->closeWindow();
    });
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: tabacora-screenshots <data folder> <output folder>\n");
        return 2;
    }
    // Made absolute before the current folder changes below; a relative output folder would
    // otherwise end up inside the data folder.
    const QString out = QDir(args.at(2)).absolutePath();
    QDir().mkpath(out);
    // The data folder becomes the current one before the services start. A folder that cannot be
    // entered ends the program with 2, the same code as wrong arguments, while a failed shot gives
    // 1.
    if (!QDir::setCurrent(args.at(1))) {
        std::fprintf(stderr, "no data folder %s\n", qPrintable(args.at(1)));
        return 2;
    }
    int rc = 0;
    {
        // Created ahead of the samples, which already use the database. The inner block makes the
        // shooter, the frame and the services go, in that order, while the application still
        // exists.
        ProgramServices services;
        // Has to come before the loop over the registry below, which shoots the windows registered
        // by then.
        registerSubsystemWindows();
        addReferenceSamples();
        // Ahead of the humidor and purchase samples, as both take their cigars from the table this
        // fills.
        addCigarSamples();
        addHumidorSamples();
        addPurchaseSamples();
        addContactSamples(); // adds nothing where the purchase samples made shops already
        addLocationSamples();
        // The sample starts with no start-up window, so each window is shot alone.
        GLO.OpenCigarWindowAtStartup = GLO.OpenHumidorWindowAtStartup = 0;
        // Like the line above, this is set before the frame is opened, which is when it would
        // matter.
        GLO.OpenPurchaseWindowAtStartup = GLO.OpenContactsWindowAtStartup = 0;

        Main frame;
        frame.setGeometry(40, 40, 1000, 700);
        Shooter shots(frame, out);
        frame.open();

        // Shot from the screen, so the splash appears together with the frame behind it.
        shots.then(1200, [&] { shots.saveScreen(QStringLiteral("frame-splash")); });
        shots.then(0, [&] {
            if (frame.splash())
                frame.splash()->requestClose();
        });
        shots.then(1500, [&] { shots.saveWidget(&frame, QStringLiteral("frame")); });

        // Each menu of the bar, open.
        const QList<QAction*> menus = frame.menuBar()->actions();
        for (int i = 0; i < menus.size(); ++i) {
            QMenu* menu = menus.at(i)->menu();
            if (!menu)
                continue;
            // The ampersand marks the shortcut letter and is dropped: "&File" gives "menu-file".
            const QString name = QStringLiteral("menu-") + menus.at(i)->text().remove(QLatin1Char('&')).toLower();
            shots.then(300, [&frame, menu, act = menus.at(i)] {
                // Opens the menu without a click. The action is captured by value, because the
                // loop variable has moved on when the step runs.
                frame.menuBar()->setActiveAction(act);
                // The first item highlighted, so its tip shows in the status bar.
                for (QAction* item : menu->actions())
                    if (!item->isSeparator() && item->isEnabled()) {
                        menu->setActiveAction(item);
                        break;
                    }
            });
            // An open menu is a window of its own and may reach beyond the frame, so the whole
            // screen is taken.
            shots.then(500, [&shots, name] { shots.saveScreen(name); });
            shots.then(0, [menu] { menu->close(); });
        }
        // Takes the highlight off the bar, so it does not show in the later pictures of the frame.
        shots.then(200, [&frame] { frame.menuBar()->setActiveAction(nullptr); });

        shots.then(300, [&] { frame.actionFor(QStringLiteral("TBXAbout"))->trigger(); });
        // The window is looked up by name when the shot is due, since the menu action does not
        // return it.
        shots.then(700, [&] { shots.saveWidget(topLevelWindow(QStringLiteral("TBXAbout")), QStringLiteral("about")); });
        shots.then(0, [&] {
            if (auto* w = topLevelWindow(QStringLiteral("TBXAbout")))
                w->closeWindow();
        });

        shots.then(300, [&] { frame.actionFor(QStringLiteral("EditOptions"))->trigger(); });
        shots.then(700, [&] {
            shots.saveWidget(topLevelWindow(QStringLiteral("EditOptions")), QStringLiteral("options-startup"));
            // The first tab is shot before this switch, the second one in the next step, after it
            // has had time to paint.
            if (auto* w = qobject_cast<EditOptions*>(topLevelWindow(QStringLiteral("EditOptions"))))
                w->tabs()->setCurrentIndex(1);
        });
        shots.then(500, [&] {
            shots.saveWidget(topLevelWindow(QStringLiteral("EditOptions")), QStringLiteral("options-defaults"));
            if (auto* w = topLevelWindow(QStringLiteral("EditOptions")))
                w->closeWindow(RequestCancelled);
        });

        // The File menu's password, backup and restore windows.
        auto fileItem = [&frame](const char* name) { return frame.findChild<QAction*>(QLatin1String(name)); };
        shots.then(300, [fileItem] { fileItem("changePassword")->trigger(); });
        shots.then(700, [&] {
            shots.saveWidget(topLevelWindow(QStringLiteral("ChangePassword")), QStringLiteral("change-password"));
            if (auto* w = topLevelWindow(QStringLiteral("ChangePassword")))
                w->closeWindow(RequestCancelled);
        });
        shots.then(300, [fileItem] { fileItem("backup")->trigger(); });
        shots.then(1500, [fileItem] { fileItem("restore")->trigger(); });
        shots.then(700, [&] {
            shots.saveWidget(topLevelWindow(QStringLiteral("RestoreData")), QStringLiteral("restore"));
            if (auto* w = topLevelWindow(QStringLiteral("RestoreData")))
                w->closeWindow(RequestCancelled);
        });

        shootReferenceEditing(shots, frame);

        // Every registered window, alone in the frame or over it.
        for (const QString& name : WindowRegistry::names()) {
            auto opened = std::make_shared<QPointer<ProcedureWindow>>();
            shots.then(300, [&frame, name, opened] {
                *opened = frame.startWindow(name, isModal(name) ? Main::Mode::Modal : Main::Mode::Module);
            });
            shots.then(1000, [&shots, &frame, name, opened] {
                // A window that did not open is reported and skipped; the closing step after this
                // one still clears what it may have left on the screen.
                if (!*opened) {
                    std::fprintf(stderr, "%s did not open\n", qPrintable(name));
                    return;
                }
                // A window over the frame, an MDI child in it, or whatever it put on the screen.
                if ((*opened)->isWindow() && (*opened)->isVisible())
                    shots.saveWidget(*opened, QStringLiteral("window-") + name);
                else if ((*opened)->isVisible())
                    shots.saveWidget(&frame, QStringLiteral("window-") + name);
                else
                    shots.saveScreen(QStringLiteral("window-") + name);
            });
            shots.then(0, [&shots, &frame, name, opened] {
                // Whether a window can be resized is known only once it is open, so its size steps
                // are added from inside a running step and come before the next registered window.
                if (*opened && (*opened)->isResizable() && (*opened)->isVisible())
                    shootSizes(
                        shots, frame, [opened]() -> QWidget* { return *opened ? (*opened)->host() : nullptr; },
                        QStringLiteral("window-") + name);
                // Added after the size steps and therefore run after them; closing the window
                // directly here would leave them nothing to shoot.
                shots.then(0, [&frame, opened] {
                    if (*opened)
                        (*opened)->closeWindow();
                    closeStrays(&frame);
                });
            });
        }
        // The purchase report's preview in the frame maximised, where its lines can be read.
        shots.then(300, [&frame] { frame.startWindow(QStringLiteral("PurchaseTrackingRpt"), Main::Mode::Module); });
        shots.then(1200, [&frame] {
            for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
                if (qobject_cast<ReportPreview*>(sub->widget()))
                    sub->showMaximized();
        });
        shots.then(800, [&shots, &frame] {
            shots.saveWidget(&frame, QStringLiteral("window-PurchaseTrackingRpt-maximised"));
        });
        shots.then(0, [&frame] { closeStrays(&frame); });
        // The shots below follow the registered windows, and each group closes what it opened, so
        // the next one starts on a bare frame.
        shootSummaryPreview(shots, frame);
        shootSortingNote(shots, frame);
        shootHumidors(shots, frame, out);
        shootPurchases(shots, frame, out);
        shootContactTree(shots, frame);
        shootCigarForm(shots, frame, out);
        shootLocations(shots, frame, out);
        shootHelp(shots, frame);
        shootStatistics(shots, frame, out);
        // Comes after the statistics, so the cigars it imports do not show in their figures.
        shootCsvWindows(shots, frame);
        // The last step. With the queue then empty, the shooter ends the event loop.
        shots.then(300, [&] { frame.close(); });

        // Before exec(), as it only sets the first timer; nothing is shot until the event loop
        // runs.
        shots.run();
        rc = app.exec();
        // Closing the last window can end the event loop with 0 before the shooter does, so its
        // failures are asked for separately.
        rc = rc != 0 || shots.failed() ? 1 : 0;
    }
    return rc;
}
