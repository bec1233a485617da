// The right-click entries every list shares: export of what it shows, import where allowed.
#include "BrowseModel.h"
#include "BrowseView.h"
#include "CsvImportWindow.h"
#include "ListExportWindow.h"

#include <QMenu>

namespace tbx {

// Builds the entries anew for the menu it is given, so the model and import setup count as they
// stand at this call. A setImportable() made later does not reach a menu already filled.
void BrowseView::addListActions(QMenu* menu)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction* exp = menu->addAction(tr("Export..."));
    exp->setEnabled(m_model != nullptr);
    connect(exp, &QAction::triggered, this, &BrowseView::openExport);
    if (m_import) {
        QAction* imp = menu->addAction(tr("Import..."));
        imp->setEnabled(m_model != nullptr);
        connect(imp, &QAction::triggered, this, &BrowseView::openImport);
    }
}

void BrowseView::setImportable(const CsvImportSetup& setup)
{
    // The shared_ptr takes its deleter here, where CsvImportSetup is complete; the header needs
    // only the forward declaration.
    m_import = std::make_shared<CsvImportSetup>(setup);
}

void BrowseView::setImportable()
{
    setImportable(CsvImportSetup{});
}

void BrowseView::openExport()
{
    if (m_model)
        ListExportWindow::openFor(this);
}

void BrowseView::openImport()
{
    if (!m_model || !m_import)
        return;
    // A copy, so headings filled in below stay out of m_import and are taken from the model's
    // columns again at the next import.
    CsvImportSetup setup = *m_import;
    if (setup.columnHeaders.isEmpty())
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_model->columnField(c) >= 0)
                setup.columnHeaders.insert(m_model->columnField(c), m_model->columnAt(c).header);
    auto* w = new CsvImportWindow(m_model->file(), setup, window());
    w->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, and the model may be gone when the import ends.
    QPointer<BrowseModel> model = m_model;
    connect(w, &CsvImportWindow::imported, this, [model](qint64 stored) {
        if (model && stored > 0)
            model->reload();
    });
    w->open();
}

} // namespace tbx
