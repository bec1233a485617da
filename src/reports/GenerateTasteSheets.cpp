#include "GenerateTasteSheets.h"
#include "CaptionedFrame.h"
#include "OpenTableSource.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"

namespace tbx {

namespace {

constexpr int kSheetWidth = 7500;
constexpr int kSheetHeight = 4906;

// A frame left for handwriting, its caption set into its top edge.
struct Frame
{
    const char* caption;
    QRect rect;
};

const Frame kFrames[] = {
    {"Reference #", {5969, 63, 1375, 1042}},
    {"Tasting Date", {135, 1010, 3625, 781}},
    {"Tasting Location", {3750, 1010, 3594, 781}},
    {"Cigar Maker / Name", {125, 1792, 7229, 906}},
    // The left column's frames share one bottom edge; their tops mark off the stacked rows.
    {"Wrapper", {125, 2792, 3625, 2063}},
    {"Binder", {125, 3135, 3625, 1719}},
    {"Filler", {125, 3479, 3625, 1375}},
    {"Filler", {125, 3792, 3625, 1063}},
    {"Wrapper Type", {125, 4083, 3625, 771}},
    {"Shape", {125, 4406, 1792, 448}},
    {"Ring", {1896, 4406, 940, 448}},
    {"Length", {2823, 4406, 927, 448}},
    {"Rolled In", {3740, 2792, 3625, 2063}},
    {"Notes:", {3740, 3135, 3625, 1719}},
};

} // namespace

int rebuildTasteSheetWork(int count)
{
    FileManager& file = fileOf<WorkRecord>();
    ErrorManager& em = errors();
    file.open();
    int level = file.useFile();
    if (level == 0 && db().begin({&WorkRecord::tableDef()}) != 0) {
        db().reportError();
        em.setFile(WorkRecord::tableDef().messageName);
        level = int(em.throwMessage(Msg::TransactionCancelled));
    }
    if (level == 0) {
        // Emptying and refilling in one transaction: the sheets of an earlier run never survive,
        // and a failure part way leaves the previous content whole.
        if (!db().exec(QStringLiteral("DELETE FROM ") + file.qualified())) {
            db().reportError();
            em.setFile(WorkRecord::tableDef().messageName);
            level = int(em.throwMessage(Msg::InsertError));
        }
        for (int i = 1; level == 0 && i <= count; ++i) {
            WorkRecord record; // a new record each time: a buffer with a position would be rewritten
            record.WORKSTRING = QString::number(i);
            level = file.insert(record);
        }
        if (level == 0) {
            if (db().commit() != 0) {
                db().reportError();
                em.setFile(WorkRecord::tableDef().messageName);
                level = int(em.throwMessage(Msg::TransactionCancelled));
            }
        } else {
            db().rollback();
        }
    }
    file.close();
    return level;
}

PreparedReport tasteSheets()
{
    auto work = std::make_shared<WorkRecord>();
    PreparedReport job;
    Report& r = job.report;
    r.setProcedure(QStringLiteral("GenerateTasteSheets"));
    r.setTitle(QStringLiteral("Cigar Tasting Sheets"));
    r.setProgressTitle(QStringLiteral("Progress..."));
    r.setDefaultFont(ReportFont(QStringLiteral("Arial"), 10));
    r.setBodyArea(QRect(500, 500, 7490, 9990));

    // Nothing of the record prints: every sheet is the same blank form.
    ReportBand& sheet = r.addBand(QStringLiteral("sheet"), kSheetHeight);
    sheet.setGeometry(QRect(0, 0, kSheetWidth, kSheetHeight));
    sheet.addText(QRect(198, 135, 0, 0), QStringLiteral("Cigar Tasting Sheet"))
        .setFont(ReportFont::bolded(QStringLiteral("Times New Roman"), 48));
    sheet.addHorizontalLine(125, 146, 5844);
    for (const Frame& f : kFrames)
        addCaptionedFrame(sheet, f.rect, QString::fromLatin1(f.caption), r.defaultFont());

    auto source = std::make_unique<OpenTableSource>(fileOf<WorkRecord>(), work, -1);
    job.level = source->openLevel();
    job.source = std::move(source);
    return job;
}

void GenerateTasteSheets(QWidget* caller, std::function<void(int)> done)
{
    runReport(tasteSheets(), caller, std::move(done));
}

} // namespace tbx
