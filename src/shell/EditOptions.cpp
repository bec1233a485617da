/*
 * Lets the user edit the configuration record on two tabs. init() reads the stored record into
 * CFG, this window's own copy, fills in defaults and shows it; accept() copies the controls back
 * into CFG, validates it, writes it and reloads the configuration. Until that write the changes
 * live only in the controls and CFG, so Cancel just closes the window. init() opens the file and
 * kill() closes it, with m_fileOpen recording whether there is anything to close.
 */
#include "EditOptions.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"
#include "runtime/PictureSpinBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tbx {

namespace {
const QString kStartUpMessage = QStringLiteral(
    "Application will automatically start this module during Initialization!");

// The range is what the arrows reach; a stored value outside it shows as it is, and the record's
// rules judge what is saved.
PictureSpinBox* wholeSpin(QWidget* parent, const char* name, int low, int high, const QString& tip)
{
    auto* s = new PictureSpinBox(QStringLiteral("n3"), parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(low, high);
    s->setSingleStep(1);
    s->setToolTip(tip);
    s->setFixedWidth(70);
    return s;
}

PictureSpinBox* lengthSpin(QWidget* parent, const char* name, const QString& tip)
{
    // Three decimals, as many as the stored length keeps (4.875 is a common size).
    auto* s = new PictureSpinBox(QStringLiteral("n6.3"), parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(2, 20);
    // The arrows go from 6 to 6.25 or 5.75; a length off the quarters, such as 4.875, can be
    // typed.
    s->setSingleStep(0.25);
    s->setToolTip(tip);
    s->setFixedWidth(80);
    return s;
}

QCheckBox* startUpBox(QWidget* parent, const char* name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    // A status tip appears in a status bar while the mouse is over the box, not in a popup beside
    // it.
    c->setStatusTip(kStartUpMessage);
    return c;
}
} // namespace

EditOptions::EditOptions(QWidget* parent) : ProcedureWindow(QStringLiteral("EditOptions"), parent)
{
    setWindowTitle(QStringLiteral("User Preferences"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));
    // Without this a widget placed inside another does not paint the Window brush of its palette,
    // and the picture set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/images/Fog.gif"))));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    // No bottom margin, so the status bar added last sits flush with the lower edge.
    layout->setContentsMargins(10, 10, 10, 0);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("optionsImage"));
    picture->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif")));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    top->addWidget(picture);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("optionsTabs"));
    top->addWidget(m_tabs, 1);
    layout->addLayout(top);
    // The order fixes the tab indexes: Start Up is 0 and Defaults / Maximums is 1. focusSpin()
    // relies on the second.
    buildStartUpTab();
    buildDefaultsTab();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &EditOptions::accept);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("optionsStatus"));
    bar->setSizeGripEnabled(false);
    m_zone2 = new QLabel(bar);
    m_zone2->setObjectName(QStringLiteral("statusZone2"));
    bar->addPermanentWidget(m_zone2);
    layout->addWidget(bar);
    setOwnStatusBar(bar);
}

void EditOptions::buildStartUpTab()
{
    // Made without a parent; addTab() below hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startUpTab"));
    auto* v = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("Modules:"), page);
    auto* g = new QVBoxLayout(group);
    m_openCigar = startUpBox(group, "openCigarWindow", QStringLiteral("Open Cigar Window At Startup"));
    m_openHumidor = startUpBox(group, "openHumidorWindow", QStringLiteral("Open Humidor Winow At Startup"));
    m_openPurchase = startUpBox(group, "openPurchaseWindow", QStringLiteral("Open Purchase Window At Startup"));
    m_openContacts = startUpBox(group, "openContactsWindow", QStringLiteral("Open Contacts Window At Startup"));
    for (QCheckBox* c : {m_openCigar, m_openHumidor, m_openPurchase, m_openContacts})
        g->addWidget(c);
    v->addWidget(group);
    m_showPrice = new QCheckBox(QStringLiteral("Show Price Info"), page);
    m_showPrice->setObjectName(QStringLiteral("showPriceInfo"));
    m_showPrice->setToolTip(QStringLiteral("Check here to display Price Information"));
    v->addWidget(m_showPrice);
    v->addStretch(1);
    m_tabs->addTab(page, QStringLiteral("Start Up"));
}

void EditOptions::buildDefaultsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("defaultsTab"));
    auto* v = new QVBoxLayout(page);

    auto* maximums = new QGroupBox(QStringLiteral("Maximums:"), page);
    auto* mf = new QFormLayout(maximums);
    // The maximum gauge has no range of its own: the record's rule judges it when OK is pressed.
    m_maxGauge = wholeSpin(maximums, "maxCigarGauge", 0, 999, QString());
    m_maxLength = lengthSpin(maximums, "maxCigarLength", QStringLiteral("Maximum Cigar Length"));
    mf->addRow(QStringLiteral("Max Cigar Gauge:"), m_maxGauge);
    mf->addRow(QStringLiteral("Max Cigar Length:"), m_maxLength);
    v->addWidget(maximums);

    auto* defaults = new QGroupBox(QStringLiteral("Defaults:"), page);
    auto* df = new QFormLayout(defaults);
    m_defaultRank = wholeSpin(defaults, "defaultRank", 1, 100, QStringLiteral("Rank Default when adding a Cigar"));
    m_defaultGauge = wholeSpin(defaults, "defaultGauge", 10, 100, QStringLiteral("Gauge default when adding a Cigar"));
    m_defaultLength = lengthSpin(defaults, "defaultLength", QStringLiteral("Length Default when adding a Cigar"));
    df->addRow(QStringLiteral("Default Rank:"), m_defaultRank);
    df->addRow(QStringLiteral("Default Gauge:"), m_defaultGauge);
    df->addRow(QStringLiteral("Default Length:"), m_defaultLength);
    v->addWidget(defaults);
    v->addStretch(1);
    m_tabs->addTab(page, QStringLiteral("Defaults / Maximums"));
}

// Zone 2 is the only one with a label here, so a caller must be ready for nullptr with any other
// number.
QLabel* EditOptions::statusZone(int zone) const
{
    return zone == 2 ? m_zone2 : nullptr;
}

// Zero means "not set", so it cannot be kept as a choice: a stored DEFAULTRANK of 0 shows as 75,
// and pressing OK stores 75. The values given here all lie within the ranges of their spin boxes
// (45 in 10 to 100, 6 in 2 to 20); keep it so when either side changes.
void EditOptions::fillDefaults(ConfigRecord& cfg)
{
    if (cfg.MAXCIGARGAUGE == 0)
        cfg.MAXCIGARGAUGE = 80;
    if (cfg.MAXCIGARLENGTH == 0)
        cfg.MAXCIGARLENGTH = 12;
    if (cfg.DEFAULTRANK == 0)
        cfg.DEFAULTRANK = 75;
    if (cfg.DEFAULTGAUGE == 0)
        cfg.DEFAULTGAUGE = 45;
    if (cfg.DEFAULTLENGTH == 0)
        cfg.DEFAULTLENGTH = 6;
}

bool EditOptions::init()
{
    RelationManager& rm = relationsOf<ConfigRecord>();
    rm.open();
    // Set as soon as the file is open, so that kill() will close it. The failure branch below
    // closes the file itself and clears the flag, which prevents a second close.
    m_fileOpen = true;
    if (fileOf<ConfigRecord>().first(-1, CFG) != 0) {
        // The record is never created here.
        errors().throwMessage(Msg::InvalidRequest);
        rm.close();
        m_fileOpen = false;
        return false;
    }
    // Filled in before the controls are set, so the user sees the defaults. The stored record does
    // not change until OK is pressed.
    fillDefaults(CFG);
    showRecord();
    m_zone2->setText(QStringLiteral("Set Options then Press ENTER"));
    return true;
}

// The flag makes a repeated call, or one after a failed init(), close nothing.
void EditOptions::kill()
{
    if (m_fileOpen)
        relationsOf<ConfigRecord>().close();
    m_fileOpen = false;
}

// Any non-zero flag shows as ticked, and copyControlsToRecord() turns a ticked box into 1, so a
// stored 5 comes back as 1.
void EditOptions::showRecord()
{
    m_openCigar->setChecked(CFG.OPENCIGARWINDOWATSTARTUP != 0);
    m_openHumidor->setChecked(CFG.OPENHUMIDORWINOWATSTARTUP != 0);
    m_openPurchase->setChecked(CFG.OPENPURCHASEWINDOWATSTARTUP != 0);
    m_openContacts->setChecked(CFG.OPENCONTACTSWINDOWATSTARTUP != 0);
    m_showPrice->setChecked(CFG.SHOWPRICEINFO != 0);
    m_maxGauge->setValue(CFG.MAXCIGARGAUGE);
    m_maxLength->setValue(CFG.MAXCIGARLENGTH);
    m_defaultRank->setValue(CFG.DEFAULTRANK);
    m_defaultGauge->setValue(CFG.DEFAULTGAUGE);
    m_defaultLength->setValue(CFG.DEFAULTLENGTH);
}

// Stops at the first spin box that cannot be read and returns false. CFG may then hold some of the
// new values, which does no harm to the file: accept() writes nothing in that case, and the next
// OK copies every control again.
bool EditOptions::copyControlsToRecord()
{
    CFG.OPENCIGARWINDOWATSTARTUP = m_openCigar->isChecked() ? 1 : 0;
    CFG.OPENHUMIDORWINOWATSTARTUP = m_openHumidor->isChecked() ? 1 : 0;
    CFG.OPENPURCHASEWINDOWATSTARTUP = m_openPurchase->isChecked() ? 1 : 0;
    CFG.OPENCONTACTSWINDOWATSTARTUP = m_openContacts->isChecked() ? 1 : 0;
    CFG.SHOWPRICEINFO = m_showPrice->isChecked() ? 1 : 0;
    // A value still being typed counts as typed; one that does not read is reported where it is.
    for (const auto& [spin, field] : spinFields()) {
        QVariant v;
        QString error;
        if (!spin->readValue(&v, &error)) {
            errors().show(Level::Notify, QStringLiteral("Invalid Entry"), error);
            focusSpin(spin);
            return false;
        }
        // The field is set through the table definition from a QVariant, so one loop serves both
        // the whole numbers and the lengths.
        ConfigRecord::tableDef().fields[field].set(CFG, v);
    }
    return true;
}

// The indexes are looked up by name, so they follow the table definition if its fields are
// reordered. The pairs stand in the order of the page, so the topmost unreadable entry is the one
// reported.
std::vector<std::pair<PictureSpinBox*, int>> EditOptions::spinFields() const
{
    const TableDef& t = ConfigRecord::tableDef();
    return {{m_maxGauge, t.fieldIndex(QStringLiteral("MAXCIGARGAUGE"))},
            {m_maxLength, t.fieldIndex(QStringLiteral("MAXCIGARLENGTH"))},
            {m_defaultRank, t.fieldIndex(QStringLiteral("DEFAULTRANK"))},
            {m_defaultGauge, t.fieldIndex(QStringLiteral("DEFAULTGAUGE"))},
            {m_defaultLength, t.fieldIndex(QStringLiteral("DEFAULTLENGTH"))}};
}

// Every spin box is on tab 1. The tab is brought forward first, so the focused entry is visible
// even if OK was pressed on the Start Up tab.
void EditOptions::focusSpin(PictureSpinBox* spin)
{
    m_tabs->setCurrentIndex(1);
    spin->setFocus();
    spin->selectAll();
}

void EditOptions::accept()
{
    if (!copyControlsToRecord())
        return;
    FileManager& fm = fileOf<ConfigRecord>();
    // The record's rules are checked before anything is written: a refused value keeps the window open.
    int failed = 0;
    // The failed field is numbered from 1 while spinFields() counts from 0: a result of 3 matches
    // the spin box with index 2. A failing field without a spin box moves no focus, but the window
    // still stays open.
    if (fm.validateRecord(CFG, &failed) != 0) {
        for (const auto& [spin, field] : spinFields())
            if (field == failed - 1)
                focusSpin(spin);
        return;
    }
    // A failed write also keeps the window open, with the entries as typed and the loaded
    // configuration not refreshed.
    if (fm.update(CFG) != 0)
        return;
    // Comes after the write, so that the reload finds the values just stored.
    LoadConfiguration();
    closeWindow(RequestCompleted);
}

} // namespace tbx
